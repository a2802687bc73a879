#include "support/crc32.h"

#include <string.h>

namespace {

constexpr uint32_t Crc32Byte(uint32_t c) {
  for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  return c;
}

struct ByteTable {
  uint32_t entry[256];
  constexpr ByteTable() : entry() {
    for (uint32_t i = 0; i < 256; i++) entry[i] = Crc32Byte(i);
  }
};

// Further tables for slicing by 16: slice[k][b] is the effect of byte b
// followed by k + 1 zero bytes. 15 KiB that only the table-driven path
// needs, so they are built on first use instead of taking room in every
// module; a function-local static makes that first use safe from any
// thread.
struct SliceTables {
  uint32_t slice[15][256];
};

const SliceTables& Slices() {
  static const SliceTables tables = [] {
    SliceTables t;
    for (int i = 0; i < 256; i++) {
      uint32_t c = Crc32Table[i];
      for (int k = 0; k < 15; k++) {
        c = (c >> 8) ^ Crc32Table[c & 0xFF];
        t.slice[k][i] = c;
      }
    }
    return t;
  }();
  return tables;
}

}  // namespace

// Built by the compiler: exists before any code runs.
constexpr ByteTable Crc32Bytes;
const uint32_t (&Crc32Table)[256] = Crc32Bytes.entry;

void Crc32InitTable() { Slices(); }

static inline uint32_t Load32LE(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

uint32_t Crc32UpdateBytewise(uint32_t running, const void* data, size_t length) {
  const uint8_t* p = (const uint8_t*)data;
  for (size_t i = 0; i < length; i++) running = Crc32Table[(running ^ p[i]) & 0xFF] ^ (running >> 8);
  return running;
}

uint32_t Crc32UpdatePortable(uint32_t running, const void* data, size_t length) {
  const uint8_t* p = (const uint8_t*)data;
  const uint32_t* t0 = Crc32Table;
  const uint32_t(*t)[256] = Slices().slice;  // t[k] = table for k + 1 zero bytes after
  uint32_t c = running;

  while (length > 0 && ((uintptr_t)p & 7) != 0) {
    c = t0[(c ^ *p++) & 0xFF] ^ (c >> 8);
    length--;
  }
  while (length >= 16) {
    uint32_t a = c ^ Load32LE(p);
    uint32_t b = Load32LE(p + 4);
    uint32_t d = Load32LE(p + 8);
    uint32_t e = Load32LE(p + 12);
    c = t[14][a & 0xFF] ^ t[13][(a >> 8) & 0xFF] ^ t[12][(a >> 16) & 0xFF] ^ t[11][a >> 24] ^
        t[10][b & 0xFF] ^ t[9][(b >> 8) & 0xFF] ^ t[8][(b >> 16) & 0xFF] ^ t[7][b >> 24] ^
        t[6][d & 0xFF] ^ t[5][(d >> 8) & 0xFF] ^ t[4][(d >> 16) & 0xFF] ^ t[3][d >> 24] ^
        t[2][e & 0xFF] ^ t[1][(e >> 8) & 0xFF] ^ t[0][(e >> 16) & 0xFF] ^ t0[e >> 24];
    p += 16;
    length -= 16;
  }
  if (length >= 8) {
    uint32_t a = c ^ Load32LE(p);
    uint32_t b = Load32LE(p + 4);
    c = t[6][a & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][(a >> 16) & 0xFF] ^ t[3][a >> 24] ^
        t[2][b & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][(b >> 16) & 0xFF] ^ t0[b >> 24];
    p += 8;
    length -= 8;
  }
  while (length > 0) {
    c = t0[(c ^ *p++) & 0xFF] ^ (c >> 8);
    length--;
  }
  return c;
}

// Below these lengths the folding set-up costs more than it saves.
enum { ClmulMinLength = 128, WideClmulMinLength = 512 };

uint32_t Crc32Update(uint32_t running, const void* data, uint32_t length) {
  // 2: wide registers, 1: 128-bit, 0: tables only; decided once.
  static const int folding = Crc32HasWideClmul() ? 2 : Crc32HasClmul() ? 1 : 0;
  if (length >= WideClmulMinLength && folding == 2) return Crc32UpdateWideClmul(running, data, length);
  if (length >= ClmulMinLength && folding >= 1) return Crc32UpdateClmul(running, data, length);
  return Crc32UpdatePortable(running, data, length);
}
