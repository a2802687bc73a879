// Feeds arbitrary filter bytecode, registers and blocks to the filter
// machine. The input:
//   byte 0        mode: bits 0..2 = 0 parse and run the bytecode twice
//                 (the second run sees what the first changed: immediates
//                 written, a program disabled); 1..7 run that standard
//                 routine directly. Bit 3: R4 from the input instead of the
//                 block size. Bit 4: set the check byte so the bytecode
//                 parses as a program rather than a single RET.
//   bytes 1..28   R0..R6, little-endian
//   bytes 29..30  the bytecode's length L (at most the rest)
//   then          L bytes of bytecode, and the block (the rest)
// Nothing may touch a byte outside the machine's memory (the sanitizers
// see to that), every run must end (the budget), and the output must lie
// inside memory. Runs get a budget of RunBudget instructions, not the full
// one: every path to the budget's end is reached as well, and a run of the
// full budget would take a second of the fuzzer's time.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decode/filter_standard.h"
#include "decode/filter_vm.h"

namespace {

enum : size_t { HeaderSize = 31 };
const uint32_t RunBudget = 1 << 16;

FilterVM& Machine() {
  static FilterVM vm;
  if (!vm.memory && !vm.create()) __builtin_trap();
  return vm;
}

void CheckOutput(const FilterVM& vm, const VmOutput& out) {
  if (out.data < vm.memory || out.data + out.size > vm.memory + VmMemorySize) __builtin_trap();
}

void RunStandard(FilterVM& vm, uint32_t type, const uint32_t* regs) {
  uint32_t R[8];
  memcpy(R, regs, 7 * sizeof(uint32_t));
  R[7] = VmStackTop;
  switch (type) {
    case X86Call: RunX86Call(vm.memory, R, false); break;
    case X86CallJump: RunX86Call(vm.memory, R, true); break;
    case Ia64Branch: RunIa64Branch(vm.memory, R); break;
    case Delta: RunDelta(vm.memory, R); break;
    case RgbPredict: RunRgbPredict(vm.memory, R); break;
    case AudioPredict: RunAudioPredict(vm.memory, R); break;
    default: RunCaseRestore(vm.memory, R); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HeaderSize) return 0;
  FilterVM& vm = Machine();
  const uint8_t mode = data[0];
  uint32_t regs[7];
  for (int i = 0; i < 7; ++i) regs[i] = VmLoad32(data + 1 + 4 * i);
  size_t rest = size - HeaderSize;
  size_t codeLength = (size_t)(data[29] | data[30] << 8);
  if (codeLength > rest) codeLength = rest;
  const uint8_t* code = data + HeaderSize;
  const uint8_t* block = code + codeLength;
  uint32_t blockSize = (uint32_t)(rest - codeLength);
  if (!(mode & 8)) regs[4] = blockSize;

  // Each input starts from the same memory, so a crash reproduces.
  memset(vm.memory, 0, VmMemorySize + VmMemorySlack);
  vm.loadMemory(0, block, blockSize);

  if (mode & 7) {
    RunStandard(vm, mode & 7, regs);
    return 0;
  }
  if (codeLength == 0) return 0;
  static uint8_t bytecode[VmMaxCodeSize];
  memcpy(bytecode, code, codeLength);
  if (mode & 16) {
    uint8_t x = 0;
    for (size_t i = 1; i < codeLength; ++i) x ^= bytecode[i];
    bytecode[0] = x;
  }
  VmProgram program;
  if (!vm.parseProgram(bytecode, (uint32_t)codeLength, program)) return 0;

  uint8_t global[VmFixedGlobalSize] = {};
  for (int i = 0; i < 7; ++i) VmStore32(global + 4 * i, regs[i]);
  VmStore32(global + 0x1C, regs[4]);
  for (int pass = 0; pass < 2; ++pass) {
    VmOutput out;
    vm.run(program, regs, global, sizeof(global), out, RunBudget);
    CheckOutput(vm, out);
  }
  return 0;
}
