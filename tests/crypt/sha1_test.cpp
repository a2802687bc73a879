// SHA-1: the standard vectors in both input modes and every way, fed in
// pieces of awkward sizes; and what the unprotected mode does to the
// caller's bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "crypt/sha1.h"
#include "crypt_test_util.h"

namespace crypttest {
namespace {

typedef std::vector<uint32_t> Digest;

// Feeds `total` bytes of the repeated pattern in pieces of the given sizes
// (cycled). Each piece is a fresh copy: the unprotected mode may overwrite
// what it is handed.
Digest HashPattern(const std::string& pattern, size_t total, const std::vector<size_t>& pieces, bool protect) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  Bytes piece;
  size_t done = 0;
  for (size_t i = 0; done < total; i++) {
    size_t n = pieces[i % pieces.size()];
    if (n > total - done) n = total - done;
    piece.resize(n);
    for (size_t k = 0; k < n; k++) piece[k] = (uint8_t)pattern[(done + k) % pattern.size()];
    Sha1Update(&ctx, piece.data(), n, protect);
    done += n;
  }
  uint32_t digest[5];
  Sha1Final(&ctx, digest, protect);
  return Digest(digest, digest + 5);
}

TEST(Sha1, StandardVectorsInBothModesAndEveryWay) {
  const std::string abc448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  struct Case {
    const char* label;
    std::string pattern;
    size_t total;
    std::vector<size_t> pieces;
    Digest want;
  };
  const Case cases[] = {
      {"abc", "abc", 3, {3}, {0xA9993E36, 0x4706816A, 0xBA3E2571, 0x7850C26C, 0x9CD0D89D}},
      {"empty", "x", 0, {1}, {0xDA39A3EE, 0x5E6B4B0D, 0x3255BFEF, 0x95601890, 0xAFD80709}},
      {"448 bits", abc448, 56, {56}, {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {"448 bits a byte at a time", abc448, 56, {1}, {0x84983E44, 0x1C3BD26E, 0xBAAE4AA1, 0xF95129E5, 0xE54670F1}},
      {"a million 'a' in odd pieces",
       "a",
       1000000,
       {1, 63, 65, 3, 127, 129, 7, 191, 1001, 64, 4095},
       {0x34AA973C, 0xD4C4DAA4, 0xF61EEB2B, 0xDBAD2731, 0x6534016F}},
  };
  FastestPathsAfterwards restore;
  for (Sha1Path path : Sha1Paths()) {
    SelectSha1Path(path);
    for (const Case& c : cases)
      for (bool protect : {true, false})
        EXPECT_EQ(HashPattern(c.pattern, c.total, c.pieces, protect), c.want)
            << c.label << ", protectInput " << protect << ", " << PathName(path);
  }
}

TEST(Sha1, FinalClearsTheContext) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  uint8_t secret[40];
  memset(secret, 's', sizeof secret);
  Sha1Update(&ctx, secret, sizeof secret, true);
  uint32_t digest[5];
  Sha1Final(&ctx, digest, true);
  const uint8_t* bytes = (const uint8_t*)&ctx;
  for (size_t i = 0; i < sizeof ctx; i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// W16..W79 of one block by the textbook schedule.
std::vector<uint32_t> Schedule(const uint8_t* block) {
  std::vector<uint32_t> w(80);
  for (int t = 0; t < 16; t++)
    w[t] = (uint32_t)block[4 * t] << 24 | block[4 * t + 1] << 16 | block[4 * t + 2] << 8 | block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = x << 1 | x >> 31;
  }
  return w;
}

// Only whole blocks of the caller's data that bypass the context's buffer
// are overwritten, and with exactly what the window leaves: W64..W79 as
// little-endian words. The digest stays the standard one.
TEST(Sha1, UnprotectedInputKeepsTheScheduleInBlocksHandedStraightThrough) {
  struct Case {
    size_t buffered;  // bytes in the context before the update
    size_t length;
    std::vector<size_t> overwritten;  // offsets of the overwritten blocks
  };
  const Case cases[] = {
      {0, 63, {}},        {0, 64, {}},        {0, 127, {}},        {0, 128, {64}},
      {0, 256, {64, 128, 192}},                {1, 127, {63}},      {1, 126, {}},
      {63, 65, {1}},      {62, 65, {}},       {62, 66, {2}},       {32, 200, {32, 96}},
  };
  std::mt19937 rng(7);
  FastestPathsAfterwards restore;
  for (Sha1Path path : Sha1Paths()) {
    SelectSha1Path(path);
    for (const Case& c : cases) {
      Bytes prefix(c.buffered), data(c.length);
      for (auto& b : prefix) b = (uint8_t)rng();
      for (auto& b : data) b = (uint8_t)rng();
      Bytes want = data;
      for (size_t at : c.overwritten) {
        std::vector<uint32_t> w = Schedule(data.data() + at);
        for (int i = 0; i < 16; i++)
          for (int b = 0; b < 4; b++) want[at + 4 * i + b] = (uint8_t)(w[64 + i] >> (8 * b));
      }
      Digest digests[2];
      for (bool protect : {true, false}) {
        Sha1Context ctx;
        Sha1Init(&ctx);
        Bytes p = prefix, d = data;
        Sha1Update(&ctx, p.data(), p.size(), protect);
        Sha1Update(&ctx, d.data(), d.size(), protect);
        EXPECT_EQ(d, protect ? data : want)
            << "buffered " << c.buffered << ", length " << c.length << ", protectInput " << protect << ", "
            << PathName(path);
        uint32_t digest[5];
        Sha1Final(&ctx, digest, protect);
        digests[protect].assign(digest, digest + 5);
      }
      EXPECT_EQ(digests[0], digests[1]) << "buffered " << c.buffered << ", length " << c.length;
    }
  }
}

// The instruction way against the plain one, block by block, including
// the bytes it leaves in an unprotected block.
TEST(Sha1, CompressionWaysAgree) {
  if (!ShaNiSupported()) GTEST_SKIP() << "no SHA instructions here";
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; round++) {
    uint32_t state[5];
    for (auto& w : state) w = (uint32_t)rng();
    Bytes block(64);
    for (auto& b : block) b = (uint8_t)rng();
    bool protect = round % 2 == 0;
    uint32_t plainState[5], niState[5];
    memcpy(plainState, state, sizeof state);
    memcpy(niState, state, sizeof state);
    Bytes plainBlock = block, niBlock = block;
    Sha1BlockPlain(plainState, plainBlock.data(), protect);
    Sha1BlockNi(niState, niBlock.data(), protect);
    ASSERT_EQ(Digest(niState, niState + 5), Digest(plainState, plainState + 5)) << "round " << round;
    ASSERT_EQ(niBlock, plainBlock) << "round " << round;
  }
}

}  // namespace
}  // namespace crypttest
