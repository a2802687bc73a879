// Inputs and helpers shared by the compressor tests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "kaz/lz/lz_encoder.h"

namespace codectest {

typedef std::vector<uint8_t> Bytes;

// Deterministic generators, all from one small PRNG.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 11);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

Bytes RandomBytes(uint64_t seed, size_t size);
// Words from a small vocabulary with punctuation and line breaks.
Bytes TextLike(uint64_t seed, size_t size);
// Records of little-endian fields, pointer-like values and zero runs.
Bytes BinaryLike(uint64_t seed, size_t size);
Bytes Concat(const std::vector<Bytes>& parts);

// Collects the sink's bytes.
struct Collector {
  Bytes bytes;
  static void Sink(void* context, const uint8_t* data, size_t size) {
    Bytes& b = static_cast<Collector*>(context)->bytes;
    b.insert(b.end(), data, data + size);
  }
};

struct EntryInput {
  Bytes data;
  bool solid;
};

// Compresses each entry with one encoder, feeding pieces of `piece` bytes
// (0 = whole), and returns the packed stream of every entry.
std::vector<Bytes> CompressEntries(int level, const std::vector<EntryInput>& entries, size_t piece = 0);

}  // namespace codectest
