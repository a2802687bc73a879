// Running filter programs: the machine's memory, the set-up of a run, the
// interpreter loop over pre-decoded instructions, and the output rule.
#include "decode/filter_vm.h"

#include "decode/filter_standard.h"
#include "support/memory.h"

namespace {

// An operand's bytes: its register or immediate cell, or memory at
// (location value + disp) mod VmMemorySize. One pointer serves all three
// kinds, in both widths, because a register's first byte is its low byte.
inline uint8_t* Cell(uint8_t* memory, const VmOperand& op) {
  if (op.kind == OpMem) return memory + ((*op.location + op.disp) & VmMemoryMask);
  return (uint8_t*)op.location;
}
inline uint32_t Get(const uint8_t* cell, bool byteMode) { return byteMode ? *cell : VmLoad32(cell); }
inline void Put(uint8_t* cell, bool byteMode, uint32_t v) {
  if (byteMode)
    *cell = (uint8_t)v;
  else
    VmStore32(cell, v);
}

// Flags from the 32-bit result, also in byte mode.
inline uint32_t ZsFlags(uint32_t r) { return r == 0 ? FilterVM::ZF : (r & FilterVM::SF); }
inline uint32_t SubFlags(uint32_t a, uint32_t r) {
  return r == 0 ? FilterVM::ZF : (r > a ? FilterVM::CF : 0) | (r & FilterVM::SF);
}
inline uint32_t AddFlags(uint32_t a, uint32_t r) {
  return r == 0 ? FilterVM::ZF : (r < a ? FilterVM::CF : 0) | (r & FilterVM::SF);
}

}  // namespace

bool FilterVM::create() {
  if (!memory) {
    memory = (uint8_t*)Allocate(VmMemorySize + VmMemorySlack);
    if (!memory) return false;
    // Cleared once, so that an output area a program never wrote shows
    // zeros rather than earlier heap contents.
    memset(memory, 0, VmMemorySize + VmMemorySlack);
  }
  if (!parser.buffer) parser.create();
  return parser.buffer != nullptr;
}

void FilterVM::destroy() {
  Release(memory);
  memory = nullptr;
  parser.destroy();
}

void FilterVM::loadMemory(uint32_t address, const uint8_t* data, uint32_t size) {
  if (!memory || address > VmMemoryMask) return;
  uint32_t room = VmMemorySize - address;
  if (size > room) size = room;
  if (size > 0 && data != memory + address) memmove(memory + address, data, size);
}

bool FilterVM::run(VmProgram& program, const uint32_t initRegs[7], const uint8_t* globalData, uint32_t globalSize,
                   VmOutput& out, uint32_t budget) {
  out.data = memory;
  out.size = 0;
  // A program of another machine points at that machine's registers.
  if (!memory || program.owner != this || program.instructionCount == 0) return false;

  for (int i = 0; i < 7; ++i) R[i] = initRegs[i];
  R[7] = VmStackTop;
  flags = 0;
  if (globalSize > VmGlobalSize) globalSize = VmGlobalSize;
  loadMemory(VmGlobalAddr, globalData, globalSize);
  // A filter record's run carries the definition's static data only when it
  // is 1..8191 bytes; it never changes, so the run takes it from here. It
  // goes behind the global data as far as the 8 KiB allow.
  uint32_t staticSize = program.staticSize < VmGlobalSize ? program.staticSize : 0;
  if (staticSize > VmGlobalSize - globalSize) staticSize = VmGlobalSize - globalSize;
  loadMemory(VmGlobalAddr + globalSize, program.staticData, staticSize);

  executed = 0;
  if (budget > VmBudget) budget = VmBudget;
  bool completed = (budget > 0 || program.standardType() != 0) && execute(program, (int32_t)budget);
  if (!completed) program.instructions[0].opcode = VmRet;  // every later run only returns

  uint32_t size = VmLoad32(memory + VmBlockSizeAddr) & VmMemoryMask;
  uint32_t position = VmLoad32(memory + VmOutputPosAddr) & VmMemoryMask;
  if (position + size < VmMemorySize) {
    out.data = memory + position;
    out.size = size;
  }
  return completed;
}

void FilterVM::runStandard(uint32_t type) {
  switch (type) {
    case X86Call: RunX86Call(memory, R, false); break;
    case X86CallJump: RunX86Call(memory, R, true); break;
    case Ia64Branch: RunIa64Branch(memory, R); break;
    case Delta: RunDelta(memory, R); break;
    case RgbPredict: RunRgbPredict(memory, R); break;
    case AudioPredict: RunAudioPredict(memory, R); break;
    case CaseRestore: RunCaseRestore(memory, R); break;
    default: break;
  }
}

// One instruction after another until a transfer leaves the program (or a
// RET finds the stack empty): true. Every instruction costs one unit of the
// budget; a taken transfer that stays inside the program fails the run once
// the budget is spent. Everything else falls through to the next index,
// and the RET at the end means no run falls off the array.
//
// Where the order of the steps inside one instruction shows, it is the
// order the instruction's description gives, step by step:
//   PUSH   R7 is lowered first, then the operand is read (so PUSH R7 and
//          PUSH [R7] see the lowered value) and stored.
//   POP    the word at R7 is read and stored into the operand (whose address
//          uses R7 before the increment), then R7 += 4; POP R7 thus leaves
//          the popped value + 4.
//   CALL   R7 is lowered and the return index stored first; the target is
//          read afterwards (CALL [R7] jumps to the index it just pushed).
//   XCHG   both operands' places are fixed before either is written, then
//          A is written before B (when the two overlap, B's bytes win).
//   POPA   all eight words are read from the old R7, R7 last of all.
//   PUSHA  the words are stored before R7 is lowered, so the word for R7
//          is its value before the instruction.
// A byte-mode result goes to the first byte of its place: the low byte of
// a register or of an immediate, whose other bytes stay; flags still come
// from the 32-bit result.
bool FilterVM::execute(VmProgram& program, const int32_t limit) {
  VmInstruction* const code = program.instructions;
  const uint32_t count = program.instructionCount;
  uint8_t* const mem = memory;
  uint32_t* const sp = &R[7];
  int32_t budget = limit;
  uint32_t ip = 0;
  for (;;) {
    VmInstruction& in = code[ip];
    const bool bm = in.byteMode;
    uint32_t next = ip + 1;
    bool transfer = false;
    --budget;
    switch (in.opcode) {
      case VmMov: {
        uint8_t* a = Cell(mem, in.op1);
        Put(a, bm, Get(Cell(mem, in.op2), bm));
        break;
      }
      case VmCmp: {
        uint32_t a = Get(Cell(mem, in.op1), bm);
        flags = SubFlags(a, a - Get(Cell(mem, in.op2), bm));
        break;
      }
      case VmAdd: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t a = Get(pa, bm), r = a + Get(Cell(mem, in.op2), bm);
        flags = AddFlags(a, r);
        Put(pa, bm, r);
        break;
      }
      case VmSub: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t a = Get(pa, bm), r = a - Get(Cell(mem, in.op2), bm);
        flags = SubFlags(a, r);
        Put(pa, bm, r);
        break;
      }
      case VmInc:
      case VmDec: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t r = Get(pa, bm) + (in.opcode == VmInc ? 1u : 0xFFFFFFFFu);
        flags = ZsFlags(r);
        Put(pa, bm, r);
        break;
      }
      case VmXor:
      case VmAnd:
      case VmOr: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t a = Get(pa, bm), b = Get(Cell(mem, in.op2), bm);
        uint32_t r = in.opcode == VmXor ? a ^ b : in.opcode == VmAnd ? a & b : a | b;
        flags = ZsFlags(r);
        Put(pa, bm, r);
        break;
      }
      case VmTest:
        flags = ZsFlags(Get(Cell(mem, in.op1), bm) & Get(Cell(mem, in.op2), bm));
        break;
      case VmJmp: transfer = true; break;
      case VmJz: transfer = (flags & ZF) != 0; break;
      case VmJnz: transfer = (flags & ZF) == 0; break;
      case VmJs: transfer = (flags & SF) != 0; break;
      case VmJns: transfer = (flags & SF) == 0; break;
      case VmJb: transfer = (flags & CF) != 0; break;
      case VmJbe: transfer = (flags & (CF | ZF)) != 0; break;
      case VmJa: transfer = (flags & (CF | ZF)) == 0; break;
      case VmJae: transfer = (flags & CF) == 0; break;
      case VmPush:
        *sp -= 4;
        VmStore32(mem + (*sp & VmMemoryMask), VmLoad32(Cell(mem, in.op1)));
        break;
      case VmPop:
        VmStore32(Cell(mem, in.op1), VmLoad32(mem + (*sp & VmMemoryMask)));
        *sp += 4;
        break;
      case VmCall:
        *sp -= 4;
        VmStore32(mem + (*sp & VmMemoryMask), ip + 1);
        transfer = true;
        break;
      case VmRet:
        if (*sp >= VmStackTop) {
          executed = (uint32_t)(limit - budget);
          return true;
        }
        next = VmLoad32(mem + *sp);
        *sp += 4;
        transfer = true;
        break;
      case VmNot: {
        uint8_t* pa = Cell(mem, in.op1);
        Put(pa, bm, ~Get(pa, bm));
        break;
      }
      case VmShl:
      case VmShr:
      case VmSar: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t a = Get(pa, bm), b = Get(Cell(mem, in.op2), bm);
        uint32_t n = b & 31, m = (b - 1) & 31, r, carry;
        if (in.opcode == VmShl) {
          r = a << n;
          carry = (a << m) >> 31;
        } else if (in.opcode == VmShr) {
          r = a >> n;
          carry = (a >> m) & 1;
        } else {
          r = (uint32_t)((int32_t)a >> n);
          carry = (a >> m) & 1;  // bit m of a, the same for either shift as m < 32
        }
        flags = ZsFlags(r) | (carry ? CF : 0);
        Put(pa, bm, r);
        break;
      }
      case VmNeg: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t r = 0 - Get(pa, bm);
        flags = r == 0 ? ZF : CF | (r & SF);
        Put(pa, bm, r);
        break;
      }
      case VmPusha:
        for (uint32_t i = 0; i < 8; ++i) VmStore32(mem + ((*sp - 4 * (i + 1)) & VmMemoryMask), R[i]);
        *sp -= 32;
        break;
      case VmPopa: {
        uint32_t top = *sp;
        for (uint32_t i = 0; i < 8; ++i) R[7 - i] = VmLoad32(mem + ((top + 4 * i) & VmMemoryMask));
        break;
      }
      case VmPushf:
        *sp -= 4;
        VmStore32(mem + (*sp & VmMemoryMask), flags);
        break;
      case VmPopf:
        flags = VmLoad32(mem + (*sp & VmMemoryMask));
        *sp += 4;
        break;
      case VmMovzx: {
        uint8_t* pa = Cell(mem, in.op1);
        VmStore32(pa, *Cell(mem, in.op2));
        break;
      }
      case VmMovsx: {
        uint8_t* pa = Cell(mem, in.op1);
        VmStore32(pa, (uint32_t)(int32_t)(int8_t)*Cell(mem, in.op2));
        break;
      }
      case VmXchg: {
        uint8_t* pa = Cell(mem, in.op1);
        uint8_t* pb = Cell(mem, in.op2);
        uint32_t a = Get(pa, bm), b = Get(pb, bm);
        Put(pa, bm, b);
        Put(pb, bm, a);
        break;
      }
      case VmMul: {
        uint8_t* pa = Cell(mem, in.op1);
        Put(pa, bm, Get(pa, bm) * Get(Cell(mem, in.op2), bm));
        break;
      }
      case VmDiv: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t b = Get(Cell(mem, in.op2), bm);
        if (b != 0) Put(pa, bm, Get(pa, bm) / b);
        break;
      }
      case VmAdc: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t a = Get(pa, bm), cy = flags & CF, r = a + Get(Cell(mem, in.op2), bm) + cy;
        flags = r == 0 ? ZF : ((r < a || (r == a && cy)) ? CF : 0) | (r & SF);
        Put(pa, bm, r);
        break;
      }
      case VmSbb: {
        uint8_t* pa = Cell(mem, in.op1);
        uint32_t a = Get(pa, bm), cy = flags & CF, r = a - Get(Cell(mem, in.op2), bm) - cy;
        flags = r == 0 ? ZF : ((r > a || (r == a && cy)) ? CF : 0) | (r & SF);
        Put(pa, bm, r);
        break;
      }
      case VmStdFilter: runStandard(in.op1.value); break;
      default: break;  // NOP
    }
    if (transfer) {
      // Jumps and CALL read their target now (after CALL's push); RET has it.
      if (in.opcode != VmRet) next = VmLoad32(Cell(mem, in.op1));
      // Straight-line code past a spent budget runs on to the next transfer,
      // so a run can take at most the program's length more than its limit.
      if (next >= count || budget <= 0) {
        executed = (uint32_t)(limit - budget);
        return next >= count;
      }
    }
    ip = next;
  }
}
