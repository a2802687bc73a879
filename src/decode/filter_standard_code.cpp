// The standard routines for executable code: x86 call (and jump) targets
// and IA-64 branch bundles turned back from the absolute form the archiver
// stored into the relative form of the original code. Both work in place on
// the block at address 0 and refuse blocks of VmCodeFilterLimit bytes or
// more, so every byte they touch lies below the global area.
#include <string.h>

#include "decode/filter_standard.h"
#include "decode/filter_vm.h"

namespace {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// The first position in [pos, end) holding 0xE8 or 0xE9, or end. Eight
// bytes at a time: a byte b is one of the two exactly when
// (b ^ 0xE8) & 0xFE is zero, and the lowest flagged byte of the usual
// zero-byte test is always a true zero (false flags only occur above one).
uint32_t FindCallOrJump(const uint8_t* memory, uint32_t pos, uint32_t end) {
  const uint64_t Ones = 0x0101010101010101ull;
  while (end - pos >= 8) {
    uint64_t v = (Load64(memory + pos) ^ (Ones * 0xE8)) & (Ones * 0xFE);
    uint64_t zero = (v - Ones) & ~v & (Ones * 0x80);
    if (zero) return pos + (uint32_t)(__builtin_ctzll(zero) >> 3);
    pos += 8;
  }
  while (pos < end && (memory[pos] & 0xFE) != 0xE8) ++pos;
  return pos;
}

uint32_t FindCall(const uint8_t* memory, uint32_t pos, uint32_t end) {
  const void* hit = memchr(memory + pos, 0xE8, end - pos);
  return hit ? (uint32_t)((const uint8_t*)hit - memory) : end;
}

// Bit fields of a 16-byte bundle, little-endian: the field at bit p starts
// at bit p % 8 of byte p / 8 and is read from the 32-bit word there.
inline uint32_t BundleField(const uint8_t* bundle, uint32_t bit, uint32_t width) {
  return (VmLoad32(bundle + bit / 8) >> (bit % 8)) & ((1u << width) - 1);
}
inline void SetBundleField(uint8_t* bundle, uint32_t bit, uint32_t width, uint32_t value) {
  uint32_t mask = ((1u << width) - 1) << (bit % 8);
  uint32_t word = VmLoad32(bundle + bit / 8);
  VmStore32(bundle + bit / 8, (word & ~mask) | ((value << (bit % 8)) & mask));
}

// Which of a bundle's three slots may hold a branch, by template - 16.
const uint8_t BundleSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

}  // namespace

// R4 = N, the block size; R6 = the block's position in the output, the base
// of the offsets. A block of 4 bytes or fewer holds no whole call.
void RunX86Call(uint8_t* memory, const uint32_t* R, bool jumpsToo) {
  const uint32_t size = R[4], base = R[6];
  if (size >= VmCodeFilterLimit || size <= 4) return;
  const uint32_t end = size - 4;  // opcodes are looked for below end
  // After a hit pos moves 5 on and may pass end: the finders are only
  // asked about a range that is not empty.
  for (uint32_t pos = 0; pos < end;) {
    pos = jumpsToo ? FindCallOrJump(memory, pos, end) : FindCall(memory, pos, end);
    if (pos >= end) return;
    pos += 1;
    VmStore32(memory + pos, X86StoredToOperand(VmLoad32(memory + pos), pos + base));
    pos += 4;
  }
}

// R4 = N; R6 / 16 = the number of the first bundle in the output.
void RunIa64Branch(uint8_t* memory, const uint32_t* R) {
  const uint32_t size = R[4];
  if (size >= VmCodeFilterLimit || size <= 21) return;
  uint32_t bundleNumber = R[6] >> 4;
  // The last field read (bit 124, 4 bits) uses the word at byte 15 of the
  // bundle: bundles are taken while pos < N - 21 keeps that word in the block.
  for (uint32_t pos = 0; pos < size - 21; pos += 16, ++bundleNumber) {
    uint8_t* bundle = memory + pos;
    int32_t slotsIndex = (int32_t)(bundle[0] & 0x1F) - 16;
    if (slotsIndex < 0) continue;
    uint32_t slots = BundleSlots[slotsIndex];
    for (uint32_t s = 0; s < 3; ++s) {
      if (!(slots & (1u << s))) continue;
      uint32_t q = 41 * s + 5;
      if (BundleField(bundle, q + 37, 4) != 5) continue;
      uint32_t v = BundleField(bundle, q + 13, 20);
      SetBundleField(bundle, q + 13, 20, (v - bundleNumber) & 0xFFFFF);
    }
  }
}
