#include "support/code_pages.h"

void Utf8ToWide(const char* src, WChar* dst, size_t capacity) {
  if (capacity == 0) return;
  const uint8_t* s = (const uint8_t*)src;
  size_t used = 0;
  size_t room = capacity - 1;  // units left for text, the terminator aside
  while (*s) {
    uint32_t c = *s;
    int extra;
    if (c < 0x80) {
      extra = 0;
    } else if (c >= 0xC0 && c <= 0xDF) {
      extra = 1;
      c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF7) {
      extra = 3;
      c &= 0x07;
    } else {
      break;  // a stray continuation byte or F8..FF
    }
    bool complete = true;
    for (int i = 1; i <= extra; i++) {
      if ((s[i] & 0xC0) != 0x80) {  // also stops at the terminator
        complete = false;
        break;
      }
      c = (c << 6) | (s[i] & 0x3F);
    }
    if (!complete || c > 0x10FFFF) break;
    if (c <= 0xFFFF) {
      if (used + 1 > room) break;
      dst[used++] = (WChar)c;
    } else {
      if (used + 2 > room) break;
      c -= 0x10000;
      dst[used++] = (WChar)(0xD800 + (c >> 10));
      dst[used++] = (WChar)(0xDC00 + (c & 0x3FF));
    }
    s += 1 + extra;
  }
  dst[used] = 0;
}
