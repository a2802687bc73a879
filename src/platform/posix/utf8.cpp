// UTF-8, the narrow code page of this platform, one character at a time.
#include "platform/posix/posix_internal.h"

// Decodes one code point from at most avail bytes. *used starts at 1 and grows with each accepted
// continuation byte, so a caller can step past bad input. It stays 0 only when avail is 0.
// Example: E2 82 AC gives 0x02, then 0x82, then 0x20AC, with *used 3.
uint32_t DecodeUtf8(const uint8_t* p, size_t avail, size_t* used) {
  *used = avail > 0 ? 1 : 0;
  if (avail == 0) return Utf8Invalid;
  uint8_t b = p[0];
  if (b < 0x80) return b;
  size_t need;
  uint32_t cp;
  // The second byte's range excludes overlong forms, encoded surrogates and
  // values above 0x10FFFF in one test.
  uint8_t low = 0x80, high = 0xBF;
  // C0, C1, F5 to FF and lone continuation bytes 80 to BF all fall to the final else as invalid.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    // E0 needs A0 or more to reach 0x800. ED stops at 9F to keep out D800 to DFFF.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    // F0 needs 90 or more to reach 0x10000. F4 stops at 8F to stay at or below 0x10FFFF.
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return Utf8Invalid;
  }
  for (size_t i = 1; i <= need; i++) {
    // A truncated sequence is invalid, and *used then covers only the bytes already accepted.
    if (i >= avail) return Utf8Invalid;
    uint8_t c = p[i];
    if (i == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return Utf8Invalid;
    cp = (cp << 6) | (c & 0x3F);
    *used = i + 1;
  }
  return cp;
}

// Gives the same byte count EncodeUtf8 writes for cp.
int Utf8Length(uint32_t cp) {
  return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// out must hold Utf8Length(cp) bytes. The value is not range-checked. Example: 0x20AC writes E2 82
// AC and returns 3.
int EncodeUtf8(uint32_t cp, uint8_t* out) {
  if (cp < 0x80) {
    out[0] = (uint8_t)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (uint8_t)(0xC0 | (cp >> 6));
    out[1] = (uint8_t)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (uint8_t)(0xE0 | (cp >> 12));
    out[1] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (uint8_t)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (uint8_t)(0xF0 | (cp >> 18));
  out[1] = (uint8_t)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (uint8_t)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (uint8_t)(0x80 | (cp & 0x3F));
  return 4;
}
