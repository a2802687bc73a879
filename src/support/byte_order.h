// Little- and big-endian words in byte buffers, wherever they are aligned:
// the archive, filter memory and the cipher's blocks are little-endian, the
// SHA-1 message big-endian. memcpy compiles to one load or store.
#pragma once
#include <stdint.h>
#include <string.h>

inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline void Store32LE(uint8_t* p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, 4);
}

inline uint32_t Load32BE(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline uint16_t Load16LE(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

inline void Store16LE(uint8_t* p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
