// The standard routines on hand-made blocks: the worked examples, the
// blocks they refuse, and registers that hold anything at all.
#include <gtest/gtest.h>

#include "filtervm/filter_test_util.h"
#include "kaz/filter/filter_programs.h"

namespace vmtest {
namespace {

// A machine with the recognised program of every standard type.
struct StandardMachine : Machine {
  VmProgram programs[StandardFilterCount + 1];
  StandardMachine() {
    for (uint32_t t = 1; t <= StandardFilterCount; ++t) {
      parse(kazlz::StandardFilterCode(t), programs[t]);
      EXPECT_EQ(programs[t].standardType(), t);
    }
  }
  Result run(uint32_t type, const Bytes& block, const Regs& regs) {
    return RunOn(vm, programs[type], block, regs);
  }
};

TEST(StandardFilters, X86CallExamples) {
  StandardMachine m;
  struct Case {
    uint32_t type;
    Bytes block, want;
  };
  const Case cases[] = {
      // 0x10 - (1 + 0x100)
      {X86Call, {0xE8, 0x10, 0, 0, 0}, {0xE8, 0x0F, 0xFF, 0xFF, 0xFF}},
      // -16 + 0x101 >= 0: -16 + 0x1000000
      {X86Call, {0xE8, 0xF0, 0xFF, 0xFF, 0xFF}, {0xE8, 0xF0, 0xFF, 0xFF, 0x00}},
      // -0x102 + 0x101 < 0: kept; 0x1000000 and above: kept
      {X86Call, {0xE8, 0xFE, 0xFE, 0xFF, 0xFF}, {0xE8, 0xFE, 0xFE, 0xFF, 0xFF}},
      {X86Call, {0xE8, 0, 0, 0, 1}, {0xE8, 0, 0, 0, 1}},
      // Jumps only for X86CallJump.
      {X86Call, {0xE9, 0x10, 0, 0, 0}, {0xE9, 0x10, 0, 0, 0}},
      {X86CallJump, {0xE9, 0x10, 0, 0, 0}, {0xE9, 0x0F, 0xFF, 0xFF, 0xFF}},
      // The four bytes after a hit are not searched; a hit in the last four
      // bytes is not taken.
      {X86Call, {0xE8, 0xE8, 0, 0, 0, 0xE8, 0, 0, 0}, {0xE8, 0xE7, 0xFF, 0xFF, 0xFF, 0xE8, 0, 0, 0}},
      {X86CallJump, {0, 0xE9, 0, 0, 0, 0}, {0, 0xE9, 0xFE, 0xFE, 0xFF, 0xFF}},
      {X86CallJump, {0, 0, 0xE9, 0, 0, 0}, {0, 0, 0xE9, 0, 0, 0}},
      // Four bytes or fewer: nothing.
      {X86Call, {0xE8, 0x10, 0, 0}, {0xE8, 0x10, 0, 0}},
  };
  for (const Case& c : cases) {
    Result r = m.run(c.type, c.block, ForBlock((uint32_t)c.block.size(), 0, 0, 0x100));
    EXPECT_EQ(r.position, 0u);
    EXPECT_EQ(r.bytes, c.want) << c.type << " " << c.block.size();
  }
}

// The word-wise scan finds every opcode position the byte-wise rule would,
// at every alignment and near the block's end.
TEST(StandardFilters, X86ScanAtEveryAlignment) {
  StandardMachine m;
  for (uint32_t type : {X86Call, X86CallJump})
    for (uint32_t size = 5; size < 40; ++size)
      for (uint32_t at = 0; at < size; ++at) {
        Bytes block(size, 0x11);
        block[at] = type == X86Call ? 0xE8 : 0xE9;
        Bytes want = block;
        if (at + 4 < size) {
          // An operand below 16 MiB, so that the hit shows.
          block[at + 4] = 0;
          want = block;
          VmStore32(want.data() + at + 1, 0x00111111u - (at + 1));
        }
        Result r = m.run(type, block, ForBlock(size));
        EXPECT_EQ(r.bytes, want) << type << " " << size << " " << at;
      }
}

TEST(StandardFilters, Ia64Bundles) {
  StandardMachine m;
  // Bundle 0: template 0x10 (slots mask 4: slot 2 only); bundle 1: template
  // 0x16 (mask 7: all slots); bundle 2: template 0x0F (no branch slots).
  Bytes block(16 * 3 + 6, 0);
  auto setField = [&](uint32_t bundle, uint32_t bit, uint32_t width, uint32_t v) {
    for (uint32_t k = 0; k < width; ++k) {
      uint32_t p = bundle * 16 * 8 + bit + k;
      block[p / 8] = (uint8_t)((block[p / 8] & ~(1u << (p % 8))) | (((v >> k) & 1) << (p % 8)));
    }
  };
  auto field = [&](const Bytes& b, uint32_t bundle, uint32_t bit, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < width; ++k) {
      uint32_t p = bundle * 16 * 8 + bit + k;
      v |= ((b[p / 8] >> (p % 8)) & 1u) << k;
    }
    return v;
  };
  block[0] = 0x10;
  block[16] = 0x16;
  block[32] = 0x0F;
  for (uint32_t bundle = 0; bundle < 3; ++bundle)
    for (uint32_t s = 0; s < 3; ++s) {
      uint32_t q = 41 * s + 5;
      setField(bundle, q + 37, 4, s == 1 && bundle == 1 ? 4 : 5);  // slot 1 of bundle 1: not a branch
      setField(bundle, q + 13, 20, 0x00001 + s);
    }
  // R6 = 0x20: the first bundle is number 2.
  Result r = m.run(Ia64Branch, block, ForBlock((uint32_t)block.size(), 0, 0, 0x20));
  const Bytes& out = r.bytes;
  auto slot = [&](uint32_t bundle, uint32_t s) { return field(out, bundle, 41 * s + 5 + 13, 20); };
  EXPECT_EQ(slot(0, 0), 1u);                 // not in the mask
  EXPECT_EQ(slot(0, 1), 2u);
  EXPECT_EQ(slot(0, 2), (3u - 2) & 0xFFFFF);  // 3 - 2
  EXPECT_EQ(slot(1, 0), (1u - 3) & 0xFFFFF);  // wraps within 20 bits
  EXPECT_EQ(slot(1, 1), 2u);                 // its opcode field is 4
  EXPECT_EQ(slot(1, 2), 0u);                 // 3 - 3
  EXPECT_EQ(slot(2, 2), 3u);                 // template without branch slots
  // Nothing but the fields changed.
  Bytes masked = out;
  for (uint32_t bundle = 0; bundle < 2; ++bundle)
    for (uint32_t s = 0; s < 3; ++s) {
      uint32_t q = 41 * s + 5;
      for (uint32_t k = 0; k < 20; ++k) {
        uint32_t p = bundle * 128 + q + 13 + k;
        masked[p / 8] = (uint8_t)((masked[p / 8] & ~(1u << (p % 8))) | (block[p / 8] & (1u << (p % 8))));
      }
    }
  EXPECT_EQ(masked, block);
  // A bundle is taken only while pos < N - 21: with N = 37 the second is not.
  r = m.run(Ia64Branch, Bytes(block.begin(), block.begin() + 37), ForBlock(37, 0, 0, 0x20));
  EXPECT_EQ(field(r.bytes, 1, 41 * 0 + 5 + 13, 20), 1u);
}

TEST(StandardFilters, CaseRestore) {
  StandardMachine m;
  Result r = m.run(CaseRestore, {2, 0x61, 2, 2, 0x62}, ForBlock(5));
  EXPECT_EQ(r.bytes, Bytes({0x41, 2, 0x62}));
  EXPECT_EQ(r.position, 5u);

  // A final 2 takes the byte at N, the first byte of the output area, as
  // memory holds it then: the 0x63 placed there before the run ...
  Bytes block = {2, 0x63};
  m.vm.loadMemory(0, block.data(), 2);
  r = m.run(CaseRestore, {2}, ForBlock(1));
  EXPECT_EQ(r.bytes, Bytes({0x43}));
  // ... or, when output came before it, the byte written there.
  r = m.run(CaseRestore, {0x61, 0x62, 2}, ForBlock(3));
  EXPECT_EQ(r.bytes, Bytes({0x61, 0x62, 0x41}));

  // Too large: nothing at all, so the block comes out as it is.
  Bytes big(VmDataFilterLimit, 2);
  r = m.run(CaseRestore, big, ForBlock(VmDataFilterLimit));
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.bytes, big);
}

// Delta, RgbPredict and AudioPredict set the output position before they
// look at the size: a block too large gets position N and nothing else.
TEST(StandardFilters, RefusedDataBlocksStillSetThePosition) {
  StandardMachine m;
  const uint32_t n = VmDataFilterLimit;
  for (uint32_t type : {Delta, RgbPredict, AudioPredict}) {
    Bytes area(n, (uint8_t)(0x30 + type));  // what lies at N..2N before the run
    m.vm.loadMemory(n, area.data(), n);
    Result r = m.run(type, Bytes(n, 1), ForBlock(n, 1, 0));
    EXPECT_EQ(r.position, n) << type;
    EXPECT_EQ(r.bytes, area) << type;
  }
  // The code routines refuse at 0x3C000: the block comes out unchanged.
  Bytes code(VmCodeFilterLimit, 0xE8);
  for (uint32_t type : {X86Call, X86CallJump, Ia64Branch}) {
    Result r = m.run(type, code, ForBlock(VmCodeFilterLimit));
    EXPECT_EQ(r.position, 0u);
    EXPECT_EQ(r.bytes, code) << type;
  }
}

TEST(StandardFilters, DeltaChannels) {
  StandardMachine m;
  // Two channels stored one after the other, each as negated differences.
  Result r = m.run(Delta, {0xFF, 0xFE, 0xF0, 0xF0}, ForBlock(4, 2));
  EXPECT_EQ(r.bytes, Bytes({1, 0x10, 3, 0x20}));
  EXPECT_EQ(r.position, 4u);
  // More channels than bytes: one byte each.
  r = m.run(Delta, {0xFF, 0xFE, 0xFD}, ForBlock(3, 1000));
  EXPECT_EQ(r.bytes, Bytes({1, 2, 3}));
}

// Registers set to anything: every routine keeps to memory (the sanitizer
// builds check each access) and ends.
TEST(StandardFilters, HostileRegisters) {
  StandardMachine m;
  const uint32_t values[] = {0, 1, 2, 3, 5, 21, 22, 0x1DFFF, 0x1E000, 0x3BFFF, 0x3C000, 0x3FFFF,
                             0x7FFFFFFF, 0x80000000u, 0xFFFFFFFDu, 0xFFFFFFFFu};
  std::mt19937 rng(11);
  Bytes block = RandomBytes(rng, 0x3C000);
  for (size_t i = 0; i < block.size(); i += 7) block[i] = (uint8_t)(0xE8 + (i & 1));
  for (uint32_t type = 1; type <= StandardFilterCount; ++type)
    for (int round = 0; round < 24; ++round) {
      Regs regs;
      for (uint32_t& r : regs.r) r = values[rng() % 16];
      // Mostly sizes the routines accept, so that they do their work.
      if (round % 2) regs.r[4] = 1 + rng() % (type <= Ia64Branch ? 0x3BFFF : 0x1DFFF);
      uint32_t size = regs.r[4] < block.size() ? regs.r[4] : (uint32_t)block.size();
      RunOn(m.vm, m.programs[type], Bytes(block.begin(), block.begin() + size), regs);
    }
}

}  // namespace
}  // namespace vmtest
