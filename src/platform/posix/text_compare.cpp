// Case-insensitive comparison of narrow (UTF-8) text by folded code points,
// and single-byte upper-casing.
#include <string.h>
#include "platform/plat_text.h"
#include "platform/posix/posix_internal.h"

// Lower-case partner of the letters whose case pairs are one-to-one: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic.
static uint32_t FoldCase(uint32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x130) return 'i';
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

static size_t BoundedLength(const char* s, int length) {
  if (s == nullptr) return 0;
  if (length < 0) return strlen(s);
  size_t n = 0;
  while (n < (size_t)length && s[n] != 0) n++;
  return n;
}

int PlatCompareNoCase(const char* a, int aLength, const char* b, int bLength) {
  size_t na = BoundedLength(a, aLength), nb = BoundedLength(b, bLength);
  const uint8_t* pa = (const uint8_t*)a;
  const uint8_t* pb = (const uint8_t*)b;
  size_t ia = 0, ib = 0;
  while (ia < na && ib < nb) {
    size_t ua, ub;
    uint32_t ca = DecodeUtf8(pa + ia, na - ia, &ua);
    uint32_t cb = DecodeUtf8(pb + ib, nb - ib, &ub);
    // A byte that is not UTF-8 sorts after every character, by its value.
    ca = ca == Utf8Invalid ? 0x110000 + pa[ia] : FoldCase(ca);
    cb = cb == Utf8Invalid ? 0x110000 + pb[ib] : FoldCase(cb);
    if (ca != cb) return ca < cb ? -1 : 1;
    ia += ua;
    ib += ub;
  }
  if (ia < na) return 1;
  if (ib < nb) return -1;
  return 0;
}

// Bytes above 0x7F are pieces of UTF-8 characters and stay as they are.
uint8_t PlatUpperChar(uint8_t c) { return c >= 'a' && c <= 'z' ? (uint8_t)(c - 32) : c; }
