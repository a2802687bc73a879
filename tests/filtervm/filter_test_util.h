// Running programs the way a filter record runs them: the block at address
// 0, R0..R6 from the record (R3 = global area, R4 = block size, R6 = the
// block's position in the output), and the 64-byte global area.
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decode/filter_vm.h"

namespace vmtest {

typedef std::vector<uint8_t> Bytes;

struct Regs {
  uint32_t r[7];
};

inline Regs ForBlock(uint32_t size, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t position = 0) {
  return Regs{{r0, r1, 0, VmGlobalAddr, size, 0, position}};
}

// The fixed part of the global area: the registers, the block size, the
// output position (0), the bytes written before the block and the use count.
inline Bytes GlobalArea(const Regs& regs, uint64_t written = 0, uint32_t useCount = 0) {
  Bytes g(VmFixedGlobalSize, 0);
  for (int i = 0; i < 7; ++i) VmStore32(g.data() + 4 * i, regs.r[i]);
  VmStore32(g.data() + 0x1C, regs.r[4]);
  VmStore32(g.data() + 0x24, (uint32_t)written);
  VmStore32(g.data() + 0x28, (uint32_t)(written >> 32));
  VmStore32(g.data() + 0x2C, useCount);
  return g;
}

struct Result {
  Bytes bytes;        // the output
  uint32_t position;  // where it lies in memory
  bool completed;     // false: the budget ran out
};

inline Result RunOn(FilterVM& vm, VmProgram& program, const Bytes& block, const Regs& regs) {
  vm.loadMemory(0, block.data(), (uint32_t)block.size());
  Bytes global = GlobalArea(regs, regs.r[6]);
  VmOutput out;
  Result res;
  res.completed = vm.run(program, regs.r, global.data(), (uint32_t)global.size(), out);
  EXPECT_TRUE(out.data >= vm.memory && out.data + out.size <= vm.memory + VmMemorySize);
  res.bytes.assign(out.data, out.data + out.size);
  res.position = (uint32_t)(out.data - vm.memory);
  return res;
}

// A machine ready to parse and run.
struct Machine {
  FilterVM vm;
  Machine() { EXPECT_TRUE(vm.create()); }
  void parse(const Bytes& code, VmProgram& program) {
    ASSERT_TRUE(vm.parseProgram(code.data(), (uint32_t)code.size(), program));
  }
};

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (uint8_t& x : b) x = (uint8_t)rng();
  return b;
}

}  // namespace vmtest
