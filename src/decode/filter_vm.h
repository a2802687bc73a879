// The filter machine: a 32-bit register machine with 256 KiB of memory that
// runs the small programs a packed stream attaches to blocks of its output
// (x86 call addresses, sample deltas and the like), so that the decoder can
// undo what the archiver did to the block before compressing it.
//
// A program's bytecode is decoded once, into fixed records whose operands
// already point at the cell that holds their value (a register, or the
// operand's own immediate), so running it does no bit parsing. The seven
// well-known programs are recognised by length and CRC-32 of their bytecode
// and replaced by native routines (filter_standard_*.cpp); those are the
// common case and never go through the interpreter loop.
//
// Safety: every address a program or a routine forms is reduced modulo
// VmMemorySize before use, and the allocation has VmMemorySlack bytes more,
// so a word access at the last address stays inside it. Nothing a program
// holds in its registers, its operands or its bytecode can reach outside
// `memory`; the budget bounds the time of any run.
#pragma once
#include <string.h>

#include "decode/bit_reader.h"
#include "format/filter_record.h"
#include "support/types.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
// Registers are host words that byte-mode operands address by their first
// byte, which is their low byte only on a little-endian host.
#error "the filter machine needs a little-endian host"
#endif

enum : uint32_t {
  VmMemorySize = 0x40000,
  VmMemoryMask = VmMemorySize - 1,
  VmMemorySlack = 4,  // a 32-bit access at VmMemoryMask stays inside the allocation

  // The global area: a 64-byte fixed part, the record's user data, then the
  // program's static data; 8 KiB in all.
  VmGlobalAddr = 0x3C000,
  VmGlobalSize = 0x2000,
  VmFixedGlobalSize = 0x40,
  // The fixed part after R0..R6 (7 words at 0): offsets in the area.
  VmGlobalBlockSize = 0x1C,  // block size in; output size out
  VmGlobalOutputPos = 0x20,  // 0 in; output position out
  VmGlobalFilePos = 0x24,    // the block's position in the entry's output, 64 bits
  VmGlobalUseCount = 0x2C,   // how often the record's filter was named before
  VmBlockSizeAddr = VmGlobalAddr + VmGlobalBlockSize,
  VmOutputPosAddr = VmGlobalAddr + VmGlobalOutputPos,
  VmStackTop = VmMemorySize,              // R7 at the start of a run

  VmBudget = 25000000,  // instructions one run may execute
  // What all interpreted runs of one entry may execute together (decode/
  // filter_hooks.cpp): a start, and more for every byte the entry's data
  // produces. One run may take 25 million instructions, but a record that
  // reruns a program costs 17 bits, so without a bound for the whole entry a
  // few KB of archive could buy minutes of work. Real programs take far
  // less: the costliest interpreted version of a standard routine (audio
  // prediction, tests/filtervm) needs about 80 instructions per byte of a
  // large block and 190 of a tiny one, plus a few thousand to start. The
  // interpreter runs about 200 million instructions a second, so this buys
  // at most about a second of work per MB of output.
  VmEntryAllowance = 1u << 16,
  VmAllowancePerByte = 256,
  // The parsed programs of all definitions together (instructions and
  // static data): bytecode of 32 KiB parses to up to 2.4 MB, and a stream
  // may define 1024 programs. The archiver's programs are the standard
  // ones, a single instruction each.
  VmProgramMemoryLimit = 16u << 20,
  VmMaxCodeSize = FilterMaxCodeSize,  // what a record can carry
  VmInstructionLimit = 40,  // opcodes 0..39 come from bytecode

  // Blocks the standard routines refuse (they do nothing for them).
  VmCodeFilterLimit = 0x3C000,  // X86Call, X86CallJump, Ia64Branch
  VmDataFilterLimit = 0x1E000,  // the others: input and output both fit below the global area
};

static_assert(2 * VmDataFilterLimit <= VmGlobalAddr, "a data filter's output would reach the global area");

enum VmOpcode : uint32_t {
  VmMov = 0, VmCmp, VmAdd, VmSub, VmJz, VmJnz, VmInc, VmDec,
  VmJmp, VmXor, VmAnd, VmOr, VmTest, VmJs, VmJns, VmJb,
  VmJbe, VmJa, VmJae, VmPush, VmPop, VmCall, VmRet, VmNot,
  VmShl, VmShr, VmSar, VmNeg, VmPusha, VmPopa, VmPushf, VmPopf,
  VmMovzx, VmMovsx, VmXchg, VmMul, VmDiv, VmAdc, VmSbb, VmNop,
  VmStdFilter,  // runs a standard routine; never decoded from bytecode
};

enum VmOperandKind : uint32_t { OpReg = 0, OpImm = 1, OpMem = 2, OpNone = 3 };

// The standard routines, by the type their recognised bytecode maps to.
enum StandardFilterType : uint32_t {
  X86Call = 1,
  X86CallJump = 2,
  Ia64Branch = 3,
  RgbPredict = 4,
  AudioPredict = 5,
  Delta = 6,
  CaseRestore = 7,
};

// A recognised bytecode: its length in bytes and its CRC-32.
struct StandardFilterId {
  uint32_t length;
  uint32_t crc;
  uint32_t type;
};
enum : uint32_t { StandardFilterCount = 7 };
// In the order recognition searches them. The archiver makes bytecode that
// matches these rows, so this table is the one both sides read.
extern const StandardFilterId StandardFilters[StandardFilterCount];

struct VmOperand {
  uint32_t kind;       // VmOperandKind
  uint32_t value;      // register number (OpReg, OpMem with register), immediate, or 0
  uint32_t disp;       // displacement of OpMem
  uint32_t* location;  // the register, or this operand's own `value`
};

struct VmInstruction {
  uint32_t opcode;  // VmOpcode; for VmStdFilter op1.value is the type
  bool byteMode;    // operands are bytes instead of words
  VmOperand op1;
  VmOperand op2;
};

struct FilterVM;

// A decoded program. Its operands point into the registers of the FilterVM
// that parsed it, and into its own instruction array (immediates), so it
// runs only on that machine and is never copied; it may be moved, because
// the arrays are separate blocks.
struct VmProgram {
  VmInstruction* instructions = nullptr;  // the last one is always RET
  uint32_t instructionCount = 0;
  uint8_t* staticData = nullptr;
  uint32_t staticSize = 0;
  const FilterVM* owner = nullptr;

  VmProgram() = default;
  ~VmProgram() { release(); }
  VmProgram(const VmProgram&) = delete;
  VmProgram& operator=(const VmProgram&) = delete;

  // The standard type this program was recognised as, or 0.
  uint32_t standardType() const {
    return instructionCount > 0 && instructions[0].opcode == VmStdFilter ? instructions[0].op1.value : 0;
  }
  void release();
  // The memory the program holds.
  size_t footprint() const { return (size_t)instructionCount * sizeof(VmInstruction) + staticSize; }
};

// Where a run's output lies in the machine's memory.
struct VmOutput {
  uint8_t* data;
  uint32_t size;
};

struct FilterVM {
  static constexpr uint32_t CF = 1, ZF = 2, SF = 0x80000000u;  // flags bits

  // VmMemorySize + VmMemorySlack bytes, cleared once on allocation and then
  // kept from run to run; the block to filter is placed at address 0.
  uint8_t* memory = nullptr;
  uint32_t R[8] = {};  // R7 is the stack pointer
  uint32_t flags = 0;
  BitReader parser;    // the bytecode being parsed (its first 32 KiB)

  FilterVM() = default;
  ~FilterVM() { destroy(); }
  FilterVM(const FilterVM&) = delete;
  FilterVM& operator=(const FilterVM&) = delete;

  // Allocates the memory and the parser's buffer; false when there is not
  // enough memory (the caller reports it). Calling it again does nothing.
  bool create();
  void destroy();

  // Builds `program` from `length` bytes of bytecode (1..VmMaxCodeSize;
  // other lengths give a single RET). Bytecode that is not a program still
  // yields one (a single RET, or whatever its bits say); false only when
  // memory runs out, and the program is then empty.
  bool parseProgram(const uint8_t* code, uint32_t length, VmProgram& program);

  // Moves min(size, VmMemorySize - address) bytes to memory + address;
  // nothing when address is beyond memory. The source may overlap memory.
  void loadMemory(uint32_t address, const uint8_t* data, uint32_t size);

  // Runs `program` over the block already placed at address 0: R0..R6 from
  // initRegs, the global area from globalData (at most VmGlobalSize bytes),
  // the program's static data right after it while it fits. Sets `out` from
  // the output size and position the program left in the global area.
  // Returns false when the run failed (budget exhausted); the program is
  // then disabled for every later run. The output is set either way.
  // `budget` (at most VmBudget) is what the caller can still afford; a
  // budget of 0 fails an interpreted program at once. A recognised program
  // runs natively and never fails. `executed` tells what the run took.
  bool run(VmProgram& program, const uint32_t initRegs[7], const uint8_t* globalData, uint32_t globalSize,
           VmOutput& out, uint32_t budget = VmBudget);
  uint32_t executed = 0;  // instructions the last run executed

  // The variable-length number format of filter bytecode and filter records.
  static uint32_t readNumber(BitReader& reader);

 private:
  void readOperand(VmOperand& op, bool byteMode);
  bool execute(VmProgram& program, int32_t budget);
  void runStandard(uint32_t type);
};

inline uint32_t VmLoad32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void VmStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
