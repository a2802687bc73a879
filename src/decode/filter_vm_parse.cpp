// Decoding filter bytecode into VmInstruction records, once per filter
// definition: the check byte, recognition of the standard programs, the
// static data, then one instruction at a time until the code's length.
#include "decode/filter_vm.h"

#include "support/crc32.h"
#include "support/memory.h"

const StandardFilterId StandardFilters[StandardFilterCount] = {
    {53, 0xAD576887u, X86Call},     {57, 0x3CD7E57Eu, X86CallJump},  {120, 0x3769893Fu, Ia64Branch},
    {29, 0x0E06077Du, Delta},       {149, 0x1C2C5DC8u, RgbPredict},  {216, 0xBC85E701u, AudioPredict},
    {40, 0x46B9C560u, CaseRestore},
};

namespace {

// Per opcode: how many operands it reads, whether it has a byte mode, and
// whether an immediate operand is a jump target to convert.
enum : uint8_t { ShapeOperands = 3, ShapeByteMode = 4, ShapeJump = 8 };
const uint8_t OpcodeShape[VmInstructionLimit] = {
    2 | ShapeByteMode,  // MOV
    2 | ShapeByteMode,  // CMP
    2 | ShapeByteMode,  // ADD
    2 | ShapeByteMode,  // SUB
    1 | ShapeJump,      // JZ
    1 | ShapeJump,      // JNZ
    1 | ShapeByteMode,  // INC
    1 | ShapeByteMode,  // DEC
    1 | ShapeJump,      // JMP
    2 | ShapeByteMode,  // XOR
    2 | ShapeByteMode,  // AND
    2 | ShapeByteMode,  // OR
    2 | ShapeByteMode,  // TEST
    1 | ShapeJump,      // JS
    1 | ShapeJump,      // JNS
    1 | ShapeJump,      // JB
    1 | ShapeJump,      // JBE
    1 | ShapeJump,      // JA
    1 | ShapeJump,      // JAE
    1,                  // PUSH
    1,                  // POP
    1 | ShapeJump,      // CALL
    0,                  // RET
    1 | ShapeByteMode,  // NOT
    2 | ShapeByteMode,  // SHL
    2 | ShapeByteMode,  // SHR
    2 | ShapeByteMode,  // SAR
    1 | ShapeByteMode,  // NEG
    0,                  // PUSHA
    0,                  // POPA
    0,                  // PUSHF
    0,                  // POPF
    2,                  // MOVZX
    2,                  // MOVSX
    2 | ShapeByteMode,  // XCHG
    2 | ShapeByteMode,  // MUL
    2 | ShapeByteMode,  // DIV
    2 | ShapeByteMode,  // ADC
    2 | ShapeByteMode,  // SBB
    0,                  // NOP
};

// The longest instruction is 6 + 1 + 2 * 41 bits and a peek looks 2 bytes
// further, so an instruction that starts before the end of the code reads
// less than this many bytes past it. They are cleared, so that what such an
// instruction reads does not depend on which program was parsed before.
enum : uint32_t { ParseTailClear = 16 };
static_assert(6 + 1 + 2 * 41 <= (ParseTailClear - 3) * 8, "an instruction could read past the cleared tail");

uint32_t StandardTypeOf(const uint8_t* code, uint32_t length) {
  uint32_t crc = 0;
  bool crcDone = false;
  for (const StandardFilterId& id : StandardFilters) {
    if (id.length != length) continue;
    if (!crcDone) {
      crc = ~Crc32Update(0xFFFFFFFFu, code, length);
      crcDone = true;
    }
    if (id.crc == crc) return id.type;
  }
  return 0;
}

bool CheckByteMatches(const uint8_t* code, uint32_t length) {
  uint8_t x = 0;
  for (uint32_t i = 1; i < length; ++i) x ^= code[i];
  return length > 0 && code[0] == x;
}

VmInstruction Plain(uint32_t opcode) {
  VmInstruction in;
  in.opcode = opcode;
  in.byteMode = false;
  in.op1 = in.op2 = VmOperand{OpNone, 0, 0, nullptr};
  return in;
}

// The instructions while they are parsed: grows by doubling, and reports a
// failed allocation instead of ending the run.
struct InstructionList {
  VmInstruction* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  bool push(const VmInstruction& in) {
    if (count == capacity) {
      uint32_t want = capacity ? capacity * 2 : 64;
      void* block = Reallocate(data, (size_t)want * sizeof(VmInstruction));
      if (!block) return false;
      data = (VmInstruction*)block;
      capacity = want;
    }
    data[count++] = in;
    return true;
  }
};

// A jump's immediate n, read at instruction i, as an instruction index:
// small values are relative to i in three bands, 256 and more absolute.
uint32_t JumpTarget(uint32_t n, uint32_t i) {
  if (n >= 256) return n - 256;
  if (n >= 136) return i + n - 264;
  if (n >= 16) return i + n - 8;
  if (n >= 8) return i + n - 16;
  return i + n;
}

}  // namespace

void VmProgram::release() {
  Release(instructions);
  Release(staticData);
  instructions = nullptr;
  staticData = nullptr;
  instructionCount = staticSize = 0;
  owner = nullptr;
}

uint32_t FilterVM::readNumber(BitReader& reader) {
  uint32_t v = reader.peek16();
  switch (v >> 14) {
    case 0:
      reader.skipBits(6);
      return (v >> 10) & 0xF;
    case 1:
      if ((v & 0x3C00) != 0) {
        reader.skipBits(10);
        return (v >> 6) & 0xFF;
      }
      reader.skipBits(6);
      return 0xFFFFFF00u | reader.readBits(8);
    case 2:
      reader.skipBits(2);
      return reader.readBits(16);
    default: {
      reader.skipBits(2);
      uint32_t high = reader.readBits(16);
      return high << 16 | reader.readBits(16);
    }
  }
}

// Register operands point at their register now; the others are left
// without a location until the instruction array has its final address.
void FilterVM::readOperand(VmOperand& op, bool byteMode) {
  uint32_t v = parser.peek16();
  op.disp = 0;
  op.location = nullptr;
  if (v & 0x8000) {  // 1 rrr
    op.kind = OpReg;
    op.value = (v >> 12) & 7;
    op.location = &R[op.value];
    parser.skipBits(4);
  } else if ((v & 0x4000) == 0) {  // 00: immediate
    op.kind = OpImm;
    if (byteMode) {
      op.value = (v >> 6) & 0xFF;
      parser.skipBits(10);
    } else {
      parser.skipBits(2);
      op.value = readNumber(parser);
    }
  } else if ((v & 0x2000) == 0) {  // 01 0 rrr: [Rr]
    op.kind = OpMem;
    op.value = (v >> 10) & 7;
    op.location = &R[op.value];
    parser.skipBits(6);
  } else if ((v & 0x1000) == 0) {  // 01 1 0 rrr: [Rr + disp]
    op.kind = OpMem;
    op.value = (v >> 9) & 7;
    op.location = &R[op.value];
    parser.skipBits(7);
    op.disp = readNumber(parser);
  } else {  // 01 1 1: [disp]
    op.kind = OpMem;
    op.value = 0;
    parser.skipBits(4);
    op.disp = readNumber(parser);
  }
}

bool FilterVM::parseProgram(const uint8_t* code, uint32_t length, VmProgram& program) {
  program.release();
  if (!parser.buffer) return false;
  program.owner = this;

  // Only the first 32 KiB are kept; parsing still runs to the full length,
  // and everything past what was copied reads as zeros (the reader's bytes
  // beyond its buffer, and the cleared tail within it).
  uint32_t copied = length < (uint32_t)BitReaderBufferSize ? length : (uint32_t)BitReaderBufferSize;
  if (copied > 0) memcpy(parser.buffer, code, copied);
  uint32_t tail = (uint32_t)BitReaderBufferSize - copied;
  memset(parser.buffer + copied, 0, tail < ParseTailClear ? tail : ParseTailClear);
  parser.reset();

  InstructionList list;
  bool ok = true;
  // Records never carry more than VmMaxCodeSize bytes; anything longer (or
  // empty) is no program.
  if (length > VmMaxCodeSize || !CheckByteMatches(code, length)) {
    ok = list.push(Plain(VmRet));
  } else if (uint32_t type = StandardTypeOf(code, length)) {
    // A recognised program counts as 0 bytes long: no static data, nothing
    // parsed; the routine does the work.
    VmInstruction in = Plain(VmStdFilter);
    in.op1.value = type;
    ok = list.push(in) && list.push(Plain(VmRet));
  } else {
    parser.skipBits(8);  // the check byte
    if (parser.readBits(1)) {
      uint32_t wanted = readNumber(parser) + 1;
      // Every byte advances the byte position by one, and reading stops
      // when it reaches the code's length.
      uint32_t room = (uint32_t)parser.bytePos < length ? length - (uint32_t)parser.bytePos : 0;
      uint32_t size = wanted < room ? wanted : room;
      if (size > 0) {
        program.staticData = (uint8_t*)Allocate(size);
        if (!program.staticData) ok = false;
        for (uint32_t i = 0; ok && i < size; ++i) program.staticData[i] = (uint8_t)parser.readBits(8);
        program.staticSize = ok ? size : 0;
      }
    }
    while (ok && (uint32_t)parser.bytePos < length) {
      uint32_t index = list.count;
      uint32_t v = parser.peek16();
      VmInstruction in;
      if (v & 0x8000) {
        in = Plain((v >> 10) - 24);  // 6 bits: 32..63 give 8..39
        parser.skipBits(6);
      } else {
        in = Plain(v >> 12);  // 4 bits: 0..7
        parser.skipBits(4);
      }
      uint8_t shape = OpcodeShape[in.opcode];
      if (shape & ShapeByteMode) in.byteMode = parser.readBits(1) != 0;
      if ((shape & ShapeOperands) >= 1) readOperand(in.op1, in.byteMode);
      if ((shape & ShapeOperands) == 2) readOperand(in.op2, in.byteMode);
      if ((shape & ShapeJump) && in.op1.kind == OpImm) in.op1.value = JumpTarget(in.op1.value, index);
      ok = list.push(in);
    }
    ok = ok && list.push(Plain(VmRet));
  }
  if (!ok) {
    Release(list.data);
    program.release();
    return false;
  }

  // Immediates and register-less memory operands live in the operand's own
  // `value` (0 for memory, so an address is always value + disp).
  for (uint32_t i = 0; i < list.count; ++i) {
    VmInstruction& in = list.data[i];
    if (!in.op1.location) in.op1.location = &in.op1.value;
    if (!in.op2.location) in.op2.location = &in.op2.value;
  }
  program.instructions = list.data;
  program.instructionCount = list.count;
  return true;
}
