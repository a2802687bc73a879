// OEM (code page 437) <-> narrow (UTF-8) text. OEM text grows when it turns
// into UTF-8, so that direction is careful about where it writes when the
// caller converts in place.
#include <string.h>
#include "platform/plat_text.h"
#include "platform/posix/posix_internal.h"

static uint32_t OemToCodePoint(uint8_t b) { return b < 0x80 ? b : Oem437High[b - 0x80]; }

int PlatOemToAnsi(const char* src, char* dst, int dstSize) {
  if (dst == nullptr || dstSize <= 0) return 0;
  if (src == nullptr) {
    dst[0] = 0;
    return 0;
  }
  // First pass: how many whole characters fit, and how long they become.
  size_t room = (size_t)dstSize - 1, taken = 0, total = 0;
  while (src[taken] != 0) {
    size_t n = Utf8Length(OemToCodePoint((uint8_t)src[taken]));
    if (total + n > room) break;
    total += n;
    taken++;
  }
  // The source goes to the end of the output area first. Every character
  // then lands at or before the position of the bytes still to be read, so
  // converting forward is safe whether or not src and dst overlap.
  char* from = dst + (total - taken);
  memmove(from, src, taken);
  size_t out = 0;
  for (size_t i = 0; i < taken; i++) {
    uint8_t b = (uint8_t)from[i];
    out += EncodeUtf8(OemToCodePoint(b), (uint8_t*)dst + out);
  }
  dst[out] = 0;
  return (int)out;
}

static uint8_t CodePointToOem(uint32_t cp) {
  if (cp < 0x80) return (uint8_t)cp;
  for (int i = 0; i < 128; i++) {
    if (Oem437High[i] == cp) return (uint8_t)(0x80 + i);
  }
  return '?';
}

int PlatAnsiToOem(const char* src, char* dst, int dstSize) {
  if (dst == nullptr || dstSize <= 0) return 0;
  if (src == nullptr) {
    dst[0] = 0;
    return 0;
  }
  // One byte out per character in: the output never overtakes the input, so
  // the same buffer may be both. The decoder never reads past a terminator.
  const uint8_t* p = (const uint8_t*)src;
  size_t out = 0, room = (size_t)dstSize - 1;
  while (*p != 0 && out < room) {
    size_t used;
    uint32_t cp = DecodeUtf8(p, 4, &used);
    p += used;
    dst[out++] = cp == Utf8Invalid ? '?' : (char)CodePointToOem(cp);
  }
  dst[out] = 0;
  return (int)out;
}

static int EncodeOem(uint32_t cp, uint8_t* out) {
  out[0] = CodePointToOem(cp);
  return 1;
}

// One byte per character, '?' for what code page 437 lacks.
int PlatWideToOem(const WChar* src, int srcLength, char* dst, int capacity) {
  return ConvertFromWide(src, srcLength, dst, capacity, EncodeOem);
}
