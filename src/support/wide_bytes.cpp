// UTF-16 text as little-endian byte pairs, independent of the host's order.
#include "support/code_pages.h"

uint8_t* WideToBytesLE(const WChar* src, uint8_t* dst, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; i++) {
    dst[2 * i] = (uint8_t)(src[i] & 0xFF);
    dst[2 * i + 1] = (uint8_t)(src[i] >> 8);
    if (src[i] == 0) break;
  }
  return dst;
}

WChar* BytesLEToWide(const uint8_t* src, WChar* dst, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; i++) {
    dst[i] = (WChar)(src[2 * i] + 256 * src[2 * i + 1]);
    if (dst[i] == 0) break;
  }
  return dst;
}
