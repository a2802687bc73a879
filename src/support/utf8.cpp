// UTF-8 entry names. Decoding stops quietly at the first byte that does not
// begin a valid character (the output keeps what came before); overlong
// forms and encoded surrogates count as such bytes, so a name can never
// smuggle a separator or a dot past the checks that look for them.
#include "platform/plat_utf8.h"
#include "support/code_pages.h"

void Utf8ToWide(const char* src, WChar* dst, size_t capacity) {
  if (capacity == 0) return;
  const uint8_t* s = (const uint8_t*)src;
  size_t used = 0;
  size_t room = capacity - 1;  // units left for text, the terminator aside
  while (*s) {
    size_t taken;
    uint32_t c = DecodeUtf8(s, 4, &taken);  // never reads past the terminator
    if (c == Utf8Invalid || used + Utf16Length(c) > room) break;
    used += EncodeUtf16(c, dst + used);
    s += taken;
  }
  dst[used] = 0;
}
