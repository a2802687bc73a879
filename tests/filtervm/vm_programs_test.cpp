// Our own VM programs against the native routines: on random blocks and
// parameters, running the program in the interpreter gives what the
// routine gives. Two machines see the same runs in the same order, so
// their memories (which carry over from run to run) stay alike.
#include <gtest/gtest.h>

#include "filtervm/filter_test_util.h"
#include "filtervm/vm_programs.h"
#include "kaz/filter/filter_programs.h"

namespace vmtest {
namespace {

// Block sizes worth trying: the small edges of every routine, then random.
uint32_t PickSize(std::mt19937& rng, int round, uint32_t limit) {
  const uint32_t edges[] = {0, 1, 2, 3, 4, 5, 6, 7, 21, 22, 37, 38};
  if (round < 12) return edges[round];
  if (round == 12) return limit - 1;
  return 1 + rng() % (rng() % 4 ? 2048 : 16384);
}

// Random data with the bytes a routine looks for made common.
Bytes BlockFor(uint32_t type, std::mt19937& rng, uint32_t size) {
  Bytes b = RandomBytes(rng, size);
  for (uint32_t i = 0; i < size; ++i) {
    uint32_t r = rng() % 16;
    if ((type == X86Call || type == X86CallJump) && r < 3) {
      b[i] = (uint8_t)(0xE8 + (r & 1));
      // An operand near the interesting ranges: small, just below 16 MiB,
      // or small negative.
      if (i + 4 < size) {
        uint32_t choice = rng() % 4, v = rng();
        v = choice == 0 ? v % 0x1000 : choice == 1 ? 0xFFFFFF - v % 0x1000 : choice == 2 ? 0 - v % 0x2000 : v;
        VmStore32(b.data() + i + 1, v);
      }
    }
    if (type == CaseRestore && r < 4) b[i] = 2;
    if (type == Ia64Branch && i % 16 == 0) b[i] = (uint8_t)(0x10 + rng() % 16);
  }
  return b;
}

Regs RegsFor(uint32_t type, std::mt19937& rng, uint32_t size) {
  switch (type) {
    case Delta:
    case AudioPredict: {
      const uint32_t channels[] = {1, 2, 3, 4, 7, 16, 300};
      return ForBlock(size, channels[rng() % 7]);
    }
    case RgbPredict: {
      // Widths of every kind: multiples of 3 as images have, others, and
      // ones below 3 that point ahead.
      const uint32_t widths[] = {6, 9, 30, 3 * 97 + 3, 7, 11, 0, 1, 2, 3};
      uint32_t first = rng() % 4 ? rng() % 3 : rng() % 4 ? size - rng() % 4 : 0xFFFFFFFFu;
      return ForBlock(size, widths[rng() % 10], first);
    }
    default: {
      const uint32_t positions[] = {0, 0x100, 0xFFFFFF, 0x7FFFFF00, 0x80000000u, 0xFFFFFFF0u};
      return ForBlock(size, 0, 0, rng() % 2 ? positions[rng() % 6] : (uint32_t)rng());
    }
  }
}

TEST(VmPrograms, MatchTheStandardRoutines) {
  for (uint32_t type = 1; type <= StandardFilterCount; ++type) {
    SCOPED_TRACE(type);
    Machine native, interpreted;
    VmProgram routine, program;
    native.parse(kazlz::StandardFilterCode(type), routine);
    vmasm::Asm a = vmasm::ProgramFor(type);
    Bytes code = a.assemble();
    interpreted.parse(code, program);
    ASSERT_EQ(program.standardType(), 0u);
    ASSERT_EQ(program.instructionCount, a.parsedCount());

    std::mt19937 rng(100 + type);
    uint32_t limit = type <= Ia64Branch ? VmCodeFilterLimit : VmDataFilterLimit;
    for (int round = 0; round < 40; ++round) {
      uint32_t size = PickSize(rng, round, limit);
      Bytes block = BlockFor(type, rng, size);
      Regs regs = RegsFor(type, rng, size);
      Result want = RunOn(native.vm, routine, block, regs);
      Result got = RunOn(interpreted.vm, program, block, regs);
      ASSERT_TRUE(got.completed) << "round " << round << " size " << size;
      EXPECT_EQ(got.position, want.position) << "round " << round;
      ASSERT_EQ(got.bytes, want.bytes) << "round " << round << " size " << size << " r0 " << regs.r[0];
    }
  }
}

}  // namespace
}  // namespace vmtest
