// The archiver's side: its standard bytecode is recognised, and each
// forward transform is undone exactly by the routine the installer runs,
// on random blocks and at the edges.
#include <gtest/gtest.h>

#include <cmath>

#include "filtervm/filter_test_util.h"
#include "kaz/filter/filter_programs.h"
#include "kaz/filter/filter_transforms.h"
#include "support/crc32.h"

namespace vmtest {
namespace {

// Checks the archiver's side of the standard filters. First, each standard bytecode must match its
// listed length and CRC-32, and its first byte must equal the XOR of all the bytes after it. Then
// each forward transform (x86, delta, audio, RGB) must be undone exactly by the parsed standard
// program running on the filter machine. The Installer fixture parses every standard type once,
// and each test feeds it generated blocks that stress edge cases, random bytes, and setups the
// encoder must reject by returning false.
TEST(ArchiverFilters, StandardBytecodeHasTheListedLengthCrcAndCheckByte) {
  for (const StandardFilterId& id : StandardFilters) {
    const Bytes& code = kazlz::StandardFilterCode(id.type);
    ASSERT_EQ(code.size(), id.length) << id.type;
    // The CRC is seeded with all ones and the result inverted before comparing with the listed
    // value.
    EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, code.data(), id.length), id.crc) << id.type;
    uint8_t x = 0;
    for (size_t i = 1; i < code.size(); ++i) x ^= code[i];
    EXPECT_EQ(code[0], x) << id.type;
  }
  EXPECT_TRUE(kazlz::StandardFilterCode(0).empty());
  EXPECT_TRUE(kazlz::StandardFilterCode(8).empty());
}

// Runs the installer's routine for `type` over a transformed block.
struct Installer : Machine {
  // Indexed directly by type, so slot 0 is never parsed or used.
  VmProgram programs[StandardFilterCount + 1];
  Installer() {
    for (uint32_t t = 1; t <= StandardFilterCount; ++t) parse(kazlz::StandardFilterCode(t), programs[t]);
  }
  Bytes undo(uint32_t type, const Bytes& stored, const Regs& regs) {
    Result r = RunOn(vm, programs[type], stored, regs);
    EXPECT_TRUE(r.completed);
    return r.bytes;
  }
};

// About one byte in eight becomes 0xE8 or 0xE9 and gets a 32-bit operand written after it; a later
// opcode may overwrite part of an earlier operand.
Bytes CodeLike(std::mt19937& rng, uint32_t size, uint32_t position) {
  Bytes b = RandomBytes(rng, size);
  for (uint32_t i = 0; i < size; ++i) {
    if (rng() % 8) continue;
    b[i] = (uint8_t)(0xE8 + rng() % 2);
    // The operand needs bytes i+1..i+4 inside the block, so an opcode in the last four bytes keeps
    // random bytes after it.
    if (i + 4 >= size) continue;
    // Operands around every edge of the routine's three cases, relative to
    // where this one lies.
    uint32_t offset = i + 1 + position, v;
    switch (rng() % 8) {
      // offset + v is the absolute target, e.g. i = 3 at position 0x100 gives offset 0x104 and v =
      // 0xFFFFFEFC, which sums to 0.
      case 0: v = 0 - offset; break;              // stored as 0
      case 1: v = 0x1000000 - offset; break;      // largest absolute in range + 1
      case 2: v = 0xFFFFFF - offset; break;
      case 3: v = rng() % 0x1000000; break;
      case 4: v = 0x1000000 - rng() % 64; break;
      case 5: v = 0 - rng() % 64; break;
      case 6: v = 0xFF000000u + rng() % 64; break;
      default: v = rng(); break;
    }
    VmStore32(b.data() + i + 1, v);
  }
  return b;
}

TEST(ArchiverFilters, X86RoundTrips) {
  Installer m;
  std::mt19937 rng(21);
  // These include positions just below and above 2 GiB and near the 32-bit wrap, where encoding
  // may fail.
  const uint32_t positions[] = {0, 1, 0x100, 0xFFFFFF, 0x1000000, 0x7FFC0000, 0x80000000u, 0xFFFFFFF0u};
  const uint32_t sizes[] = {0, 1, 4, 5, 6, 9, 100, 4096, VmCodeFilterLimit - 1};
  for (uint32_t type : {X86Call, X86CallJump})
    for (uint32_t position : positions)
      for (uint32_t size : sizes) {
        Bytes original = CodeLike(rng, size, position), stored(size);
        bool ok = kazlz::EncodeX86(original.data(), size, position, type == X86CallJump, stored.data());
        // Below 2 GiB of output every operand has a stored form.
        if (position < 0x80000000u - VmCodeFilterLimit) {
          EXPECT_TRUE(ok) << position << " " << size;
        }
        // Blocks the encoder refused are not compared.
        if (!ok) continue;
        // The position goes in R6, and RunOn also writes it into the global area as the bytes
        // written before the block.
        EXPECT_EQ(m.undo(type, stored, ForBlock(size, 0, 0, position)), original) << position << " " << size;
      }
  Bytes big(VmCodeFilterLimit), out(VmCodeFilterLimit);
  // A block of exactly VmCodeFilterLimit bytes is refused, so the sizes above stop one short.
  EXPECT_FALSE(kazlz::EncodeX86(big.data(), VmCodeFilterLimit, 0, false, out.data()));
}

TEST(ArchiverFilters, DeltaRoundTrips) {
  Installer m;
  std::mt19937 rng(22);
  for (uint32_t channels : {1u, 2u, 3u, 4u, 5u, 16u, 40u})
    for (uint32_t size : {0u, 1u, 2u, 3u, 39u, 40u, 41u, 1000u, (uint32_t)VmDataFilterLimit - 1}) {
      Bytes original = RandomBytes(rng, size), stored(size);
      ASSERT_TRUE(kazlz::EncodeDelta(original.data(), size, channels, stored.data()));
      // The channel count reaches the routine in R0.
      EXPECT_EQ(m.undo(Delta, stored, ForBlock(size, channels)), original) << channels << " " << size;
    }
  Bytes big(VmDataFilterLimit), out(VmDataFilterLimit);
  EXPECT_FALSE(kazlz::EncodeDelta(big.data(), VmDataFilterLimit, 1, out.data()));
  // Zero channels is refused whatever the size.
  EXPECT_FALSE(kazlz::EncodeDelta(big.data(), 10, 0, out.data()));
}

// Smooth 16-bit samples with noise: what the predictor is made for, and it
// must give back noise just as exactly.
Bytes Samples(std::mt19937& rng, uint32_t size, uint32_t channels) {
  Bytes b(size);
  double phase = 0;
  // With an odd size the final byte stays 0, e.g. size 33 leaves b[32] = 0.
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    // Each channel steps at its own rate: with 2 channels, i = 6 is sample 3, channel 1, stepping
    // 0.013.
    phase += 0.01 + (i / 2 % channels) * 0.003;
    int v = (int)(8000 * std::sin(phase)) + (int)(rng() % 64) - 32;
    b[i] = (uint8_t)v;
    b[i + 1] = (uint8_t)(v >> 8);
  }
  return b;
}

TEST(ArchiverFilters, AudioRoundTrips) {
  Installer m;
  std::mt19937 rng(23);
  for (uint32_t channels : {1u, 2u, 4u, 3u, 6u})
    for (uint32_t size : {0u, 1u, 2u, 33u, 64u, 65u, 5000u, (uint32_t)VmDataFilterLimit - 1})
      for (bool noise : {false, true}) {
        Bytes original = noise ? RandomBytes(rng, size) : Samples(rng, size, channels), stored(size);
        ASSERT_TRUE(kazlz::EncodeAudio(original.data(), size, channels, stored.data()));
        EXPECT_EQ(m.undo(AudioPredict, stored, ForBlock(size, channels)), original)
            << channels << " " << size << " " << noise;
      }
  Bytes out(16);
  EXPECT_FALSE(kazlz::EncodeAudio(out.data(), 10, 0, out.data()));
}

// A picture with smooth areas and edges, 24 bits per pixel.
Bytes Picture(std::mt19937& rng, uint32_t size, uint32_t stride) {
  Bytes b(size);
  for (uint32_t i = 0; i < size; ++i) {
    // The x, y and c values are the pixel column, row and colour byte; 16×16 squares alternate by
    // flipping bit 7.
    uint32_t x = i % stride / 3, y = i / stride, c = i % 3;
    b[i] = (uint8_t)((x * 3 + y * 5 + c * 40) ^ ((x / 16 + y / 16) % 2 ? 0x80 : 0) ^ (rng() % 4));
  }
  return b;
}

TEST(ArchiverFilters, RgbRoundTrips) {
  Installer m;
  std::mt19937 rng(24);
  for (uint32_t stride : {3u, 6u, 30u, 3u * 640})
    for (uint32_t size : {0u, 1u, 5u, 6u, 7u, 3000u, (uint32_t)VmDataFilterLimit - 1})
      for (uint32_t first : {0u, 1u, 2u, size - 2, size - 3, size, 0xFFFFFFFFu})
        for (bool noise : {false, true}) {
          Bytes original = noise ? RandomBytes(rng, size) : Picture(rng, size, stride), stored(size);
          ASSERT_TRUE(kazlz::EncodeRgb(original.data(), size, stride, first, stored.data()));
          // The routine gets stride + 3 in R0 and the first value in R1, e.g. stride 6 gives R0 =
          // 9.
          EXPECT_EQ(m.undo(RgbPredict, stored, ForBlock(size, stride + 3, first)), original)
              << stride << " " << size << " " << first;
        }
  // Strides the routine cannot be inverted for.
  Bytes out(16);
  EXPECT_FALSE(kazlz::EncodeRgb(out.data(), 16, 0, 0, out.data()));
  EXPECT_FALSE(kazlz::EncodeRgb(out.data(), 16, 4, 0, out.data()));
}

}  // namespace
}  // namespace vmtest
