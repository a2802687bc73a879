#include "support/crc32.h"
#include "support/byte_order.h"

#include <string.h>

#include <atomic>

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
// module. The first caller builds them; a caller that comes while they are
// being built waits for them. An atomic state rather than a function-local
// static: the compiler's guard for those would pull the C++ runtime's
// locking and terminate handling into the modules.
uint32_t SliceTable[15][256];
std::atomic<int> SliceState{0};  // 0 not built, 1 being built, 2 ready

void BuildSlices() {
  for (int i = 0; i < 256; i++) {
    uint32_t c = Crc32Table[i];
    for (int k = 0; k < 15; k++) {
      c = (c >> 8) ^ Crc32Table[c & 0xFF];
      SliceTable[k][i] = c;
    }
  }
}

const uint32_t (*Slices())[256] {
  if (SliceState.load(std::memory_order_acquire) != 2) {
    int expected = 0;
    if (SliceState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      BuildSlices();
      SliceState.store(2, std::memory_order_release);
    } else {
      while (SliceState.load(std::memory_order_acquire) != 2) {
      }
    }
  }
  return SliceTable;
}

}  // namespace

// Built by the compiler: exists before any code runs.
constexpr ByteTable Crc32Bytes;
const uint32_t (&Crc32Table)[256] = Crc32Bytes.entry;

void Crc32InitTable() { Slices(); }

uint32_t Crc32UpdateBytewise(uint32_t running, const void* data, size_t length) {
  const uint8_t* p = (const uint8_t*)data;
  for (size_t i = 0; i < length; i++) running = Crc32Table[(running ^ p[i]) & 0xFF] ^ (running >> 8);
  return running;
}

uint32_t Crc32UpdatePortable(uint32_t running, const void* data, size_t length) {
  const uint8_t* p = (const uint8_t*)data;
  const uint32_t* t0 = Crc32Table;
  const uint32_t(*t)[256] = Slices();  // t[k] = table for k + 1 zero bytes after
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
  // 2: wide registers, 1: 128-bit, 0: tables only. Every thread that finds
  // it unset works out the same answer, so a plain atomic store will do.
  static std::atomic<int> known{-1};
  int folding = known.load(std::memory_order_relaxed);
  if (folding < 0) {
    folding = Crc32HasWideClmul() ? 2 : Crc32HasClmul() ? 1 : 0;
    known.store(folding, std::memory_order_relaxed);
  }
  if (length >= WideClmulMinLength && folding == 2) return Crc32UpdateWideClmul(running, data, length);
  if (length >= ClmulMinLength && folding >= 1) return Crc32UpdateClmul(running, data, length);
  return Crc32UpdatePortable(running, data, length);
}
