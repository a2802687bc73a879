// UTF-8 and UTF-16, one character at a time: the one codec every layer uses
// (the POSIX code pages, the support library's name decoding, the archiver).
// It lives here, header-only, because the platform layer is the lowest one
// and its POSIX side needs UTF-8 as its narrow code page; as inline code it
// needs no per-platform source and costs nothing in the per-character loops.
//
// The decoder is strict: overlong forms, encoded surrogates and values above
// U+10FFFF are invalid like any other bad byte, so no byte sequence but the
// one shortest form ever turns into a character - in particular nothing but
// the plain bytes becomes '/', '\\' or '.', which path checks rely on. What
// to do with invalid input (replace it, stop) is the caller's rule.
#pragma once
#include "support/types.h"

const uint32_t Utf8Invalid = 0xFFFFFFFFu;
const uint32_t ReplacementCharacter = 0xFFFD;

// One character from at most `avail` bytes. *used receives the bytes it took
// (at least 1 when avail > 0). Invalid input yields Utf8Invalid and consumes
// the longest prefix that could have begun a valid character, so that every
// run of bad bytes maps to replacement characters the way the Windows
// converter maps them. A NUL byte is never a continuation byte: text that is
// NUL-terminated may be decoded with an `avail` of 4 and is never read past
// its terminator.
inline uint32_t DecodeUtf8(const uint8_t* p, size_t avail, size_t* used) {
  *used = avail > 0 ? 1 : 0;
  if (avail == 0) return Utf8Invalid;
  uint8_t b = p[0];
  if (b < 0x80) return b;
  size_t need;
  uint32_t cp;
  // The second byte's range excludes overlong forms, encoded surrogates and
  // values above 0x10FFFF in one test.
  uint8_t low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return Utf8Invalid;  // a continuation byte, C0, C1 or F5..FF
  }
  for (size_t i = 1; i <= need; i++) {
    if (i >= avail) return Utf8Invalid;
    uint8_t c = p[i];
    if (i == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return Utf8Invalid;
    cp = (cp << 6) | (c & 0x3F);
    *used = i + 1;
  }
  return cp;
}

// Bytes of a code point (up to 0x10FFFF) in UTF-8.
inline int Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Encodes a code point (up to 0x10FFFF) into out (4 bytes of room); returns
// the byte count.
inline int EncodeUtf8(uint32_t cp, uint8_t* out) {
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

// One character from at most `avail` UTF-16 units (avail > 0): a surrogate
// pair gives its code point (*used = 2); a surrogate without its partner
// gives ReplacementCharacter (*used = 1).
inline uint32_t DecodeUtf16(const WChar* p, size_t avail, size_t* used) {
  uint32_t u = p[0];
  *used = 1;
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && avail > 1 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
    *used = 2;
    return 0x10000 + ((u - 0xD800) << 10) + (uint32_t)(p[1] - 0xDC00);
  }
  return ReplacementCharacter;
}

// Units of a code point in UTF-16, and its encoding into out (2 units of
// room); returns the unit count.
inline int Utf16Length(uint32_t cp) { return cp >= 0x10000 ? 2 : 1; }
inline int EncodeUtf16(uint32_t cp, WChar* out) {
  if (cp < 0x10000) {
    out[0] = (WChar)cp;
    return 1;
  }
  out[0] = (WChar)(0xD800 + ((cp - 0x10000) >> 10));
  out[1] = (WChar)(0xDC00 + (cp & 0x3FF));
  return 2;
}
