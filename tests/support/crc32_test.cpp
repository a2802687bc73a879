/*
 * Ties the CRC-32 routines to the standard reflected polynomial. The tests check known check
 * values, the table's contents, and agreement of every available implementation with the bytewise
 * routine at each short length, offset, running value and split point. The carry-less multiply
 * variants join FastWays only when Crc32HasClmul or Crc32HasWideClmul reports support.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/crc32.h"

namespace {

// The usual framing: start from all ones and complement the result, so empty input gives 0.
uint32_t Checksum(const void* data, uint32_t length) { return ~Crc32Update(0xFFFFFFFF, data, length); }

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = (uint8_t)rng();
  return bytes;
}

// Every way of computing, each checked against the byte-wise definition.
struct Way {
  const char* label;
  uint32_t (*update)(uint32_t, const void*, size_t);
};

uint32_t ThroughPublic(uint32_t running, const void* data, size_t length) {
  // Adapts Crc32Update's 32-bit length to the size_t signature that Way expects.
  return Crc32Update(running, data, (uint32_t)length);
}

std::vector<Way> FastWays() {
  std::vector<Way> ways = {{"Crc32Update", ThroughPublic}, {"portable", Crc32UpdatePortable}};
  if (Crc32HasClmul()) ways.push_back({"clmul", Crc32UpdateClmul});
  if (Crc32HasWideClmul()) ways.push_back({"wide clmul", Crc32UpdateWideClmul});
  return ways;
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Checksum("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Checksum("", 0), 0u);
  EXPECT_EQ(Checksum("a", 1), 0xE8B7BE43u);
  std::vector<uint8_t> zeros(1000, 0);
  EXPECT_EQ(Checksum(zeros.data(), 1000), 0x060B1780u) << "1000 zero bytes";
  // Header checks compare the low 16 bits of the complement.
  EXPECT_EQ(Checksum("123456789", 9) & 0xFFFF, 0x3926u);
}

TEST(Crc32, ZeroLengthKeepsTheRunningValue) {
  for (uint32_t running : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    // A zero length with null data must return the running value unchanged on every path.
    EXPECT_EQ(Crc32Update(running, nullptr, 0), running);
    for (const Way& way : FastWays()) EXPECT_EQ(way.update(running, nullptr, 0), running) << way.label;
  }
}

TEST(Crc32, TableFollowsThePolynomialBeforeAnyInitialisation) {
  // The table is checked before Crc32InitTable runs. Entry 128 equals the reflected polynomial
  // 0xEDB88320, and entry 0 is 0.
  EXPECT_EQ(Crc32Table[0], 0u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table[128], 0xEDB88320u);
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
  Crc32InitTable();  // any number of times
  Crc32InitTable();
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Checksum("123456789", 9), 0xCBF43926u);
}

TEST(Crc32, FastWaysEqualTheDefinitionAtEveryLengthAndAlignment) {
  // 364 bytes: an offset up to 32 plus a length up to 300 stays inside.
  std::vector<uint8_t> data = RandomBytes(300 + 64, 1);  // offsets up to 32: every alignment of a 256-bit load
  for (const Way& way : FastWays()) {
    for (size_t offset = 0; offset < 33; offset++) {
      for (size_t length = 0; length <= 300; length++) {
        // Multiplying by an odd constant spreads the lengths over varied 32-bit running values;
        // length 0 starts from 0.
        uint32_t start = (uint32_t)(length * 2654435761u);  // varied running values too
        ASSERT_EQ(way.update(start, data.data() + offset, length),
                  Crc32UpdateBytewise(start, data.data() + offset, length))
            << way.label << " offset " << offset << " length " << length;
      }
    }
  }
}

TEST(Crc32, LargeBuffersGiveTheSameResultHoweverTheyAreSplit) {
  for (size_t size : {(size_t)4096, (size_t)65536 + 7, (size_t)(1 << 20) + 13, (size_t)3 * 1024 * 1024 + 1}) {
    std::vector<uint8_t> data = RandomBytes(size, (uint32_t)size);
    uint32_t expected = Crc32UpdateBytewise(0xFFFFFFFF, data.data(), size);
    for (const Way& way : FastWays()) {
      EXPECT_EQ(way.update(0xFFFFFFFF, data.data(), size), expected) << way.label << " size " << size;
      // Split points near the start, the end, and odd places between.
      for (size_t split : {(size_t)1, (size_t)3, (size_t)15, (size_t)63, (size_t)64, (size_t)65,
                           (size_t)127, size / 3, size / 2 + 5, size - 200, size - 64, size - 1}) {
        uint32_t running = way.update(0xFFFFFFFF, data.data(), split);
        // The second call continues from the first call's running value, with no complement
        // between.
        running = way.update(running, data.data() + split, size - split);
        EXPECT_EQ(running, expected) << way.label << " size " << size << " split at " << split;
      }
    }
  }
}

TEST(Crc32, ManySmallPiecesEqualOneCall) {
  std::vector<uint8_t> data = RandomBytes(10000, 7);
  uint32_t whole = Crc32Update(0xFFFFFFFF, data.data(), (uint32_t)data.size());
  std::mt19937 rng(3);
  size_t at = 0;
  uint32_t running = 0xFFFFFFFF;
  while (at < data.size()) {
    // Pieces are 0 to 699 bytes long, empty ones included, and the last piece is cut to what
    // remains.
    size_t piece = std::min(data.size() - at, (size_t)(rng() % 700));
    running = Crc32Update(running, data.data() + at, (uint32_t)piece);
    at += piece;
  }
  EXPECT_EQ(running, whole);
}

}  // namespace
