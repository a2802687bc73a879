// The filter machine's parser and interpreter: the number format, check
// byte and recognition, jump targets, every instruction's result and flags,
// the stack, the budget, the output rule, and operands that point anywhere.
#include <gtest/gtest.h>

#include "filtervm/filter_test_util.h"
#include "filtervm/vm_asm.h"
#include "kaz/lz/bit_writer.h"
#include "kaz/filter/filter_programs.h"
#include "support/crc32.h"

namespace vmtest {
namespace {

using namespace vmasm;

// ---- numbers -------------------------------------------------------------

TEST(FilterVm, ReadNumberForms) {
  struct Case {
    uint32_t bits;   // the number's bits, written as they stand
    uint32_t width;  // how many there are
    uint32_t value;
  };
  const Case cases[] = {
      {0x05, 6, 5},                     // 00 0101
      {0x0F, 6, 15},                    // 00 1111
      {0x110, 10, 16},                  // 01 00010000
      {0x1FF, 10, 255},                 // 01 11111111
      {0x1000, 14, 0xFFFFFF00u},        // 01 0000 00000000
      {0x100F, 14, 0xFFFFFF0Fu},        // 01 0000 00001111: the first four bits of x are 0
      {0x10FF, 14, 0xFFFFFFFFu},        // 01 0000 11111111
      {0x2ABCD, 18, 0xABCD},            // 10 + 16 bits
      {0x20000, 18, 0},                 // 10 + 16 zero bits: 0 in its long form
  };
  for (const Case& c : cases) {
    kazlz::BitWriter w;
    w.put(1, 3);  // not byte aligned
    w.put(c.bits, c.width);
    w.put(0x2A, 7);
    w.alignToByte();
    BitReader r;
    r.create();
    memcpy(r.buffer, w.bytes.data(), w.bytes.size());
    r.skipBits(3);
    EXPECT_EQ(FilterVM::readNumber(r), c.value) << std::hex << c.bits;
    EXPECT_EQ(r.bytePos * 8 + r.bitPos, (int32_t)(3 + c.width));
    EXPECT_EQ(r.readBits(7), 0x2Au);
  }
  // 11: two 16-bit halves.
  kazlz::BitWriter w;
  w.put(3, 2);
  w.put(0x1234, 16);
  w.put(0x5678, 16);
  w.alignToByte();
  BitReader r;
  r.create();
  memcpy(r.buffer, w.bytes.data(), w.bytes.size());
  EXPECT_EQ(FilterVM::readNumber(r), 0x12345678u);
  EXPECT_EQ(r.bytePos * 8 + r.bitPos, 34);
}

// ---- parsing -------------------------------------------------------------

TEST(FilterVm, ParsesWhatTheAssemblerWrites) {
  Machine m;
  Asm a;
  a.mov(R(1), Imm(0x12345678));
  a.movb(Mem(2), Imm(0xAB));
  a.add(Mem(3, 0x3C020), R(4));
  a.sub(Abs(0x3C01C), Imm(0xFFFFFF10u));
  a.op(VmPusha, false);
  a.ret();
  Bytes statics = {1, 2, 3, 4, 5};
  VmProgram p;
  m.parse(a.assemble(statics), p);
  ASSERT_EQ(p.instructionCount, a.parsedCount(statics));
  ASSERT_EQ(p.staticSize, 5u);
  EXPECT_EQ(Bytes(p.staticData, p.staticData + 5), statics);
  const VmInstruction* in = p.instructions;
  EXPECT_EQ(in[0].opcode, (uint32_t)VmMov);
  EXPECT_FALSE(in[0].byteMode);
  EXPECT_EQ(in[0].op1.kind, (uint32_t)OpReg);
  EXPECT_EQ(in[0].op1.location, &m.vm.R[1]);
  EXPECT_EQ(in[0].op2.kind, (uint32_t)OpImm);
  EXPECT_EQ(in[0].op2.value, 0x12345678u);
  EXPECT_EQ(in[0].op2.location, &p.instructions[0].op2.value);
  EXPECT_TRUE(in[1].byteMode);
  EXPECT_EQ(in[1].op1.kind, (uint32_t)OpMem);
  EXPECT_EQ(in[1].op1.location, &m.vm.R[2]);
  EXPECT_EQ(in[1].op1.disp, 0u);
  EXPECT_EQ(in[1].op2.value, 0xABu);
  EXPECT_EQ(in[2].op1.location, &m.vm.R[3]);
  EXPECT_EQ(in[2].op1.disp, 0x3C020u);
  EXPECT_EQ(in[3].op1.kind, (uint32_t)OpMem);
  EXPECT_EQ(in[3].op1.value, 0u);
  EXPECT_EQ(in[3].op1.location, &p.instructions[3].op1.value);
  EXPECT_EQ(in[3].op1.disp, 0x3C01Cu);
  EXPECT_EQ(in[3].op2.value, 0xFFFFFF10u);
  EXPECT_EQ(in[4].opcode, (uint32_t)VmPusha);
  EXPECT_EQ(in[4].op1.kind, (uint32_t)OpNone);
  EXPECT_EQ(in[p.instructionCount - 1].opcode, (uint32_t)VmRet);
  EXPECT_EQ(p.standardType(), 0u);
}

TEST(FilterVm, WrongCheckByteGivesASingleRet) {
  Machine m;
  Asm a;
  a.mov(Abs(0x3C01C), Imm(1));
  a.ret();
  Bytes code = a.assemble();
  code[0] ^= 0x40;
  VmProgram p;
  m.parse(code, p);
  ASSERT_EQ(p.instructionCount, 1u);
  EXPECT_EQ(p.instructions[0].opcode, (uint32_t)VmRet);
  // Its runs give the block back unchanged.
  Bytes block = {9, 8, 7, 6};
  Result r = RunOn(m.vm, p, block, ForBlock(4));
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.bytes, block);

  // Empty bytecode, and bytecode longer than a record can carry (its check
  // byte right), are no programs either.
  m.parse({}, p);
  EXPECT_EQ(p.instructionCount, 1u);
  Bytes tooLong(VmMaxCodeSize + 1, 0);
  m.parse(tooLong, p);
  ASSERT_EQ(p.instructionCount, 1u);
  EXPECT_EQ(p.instructions[0].opcode, (uint32_t)VmRet);
}

TEST(FilterVm, StandardBytecodeIsRecognisedOnlyWithItsCheckByte) {
  Machine m;
  for (const StandardFilterId& id : StandardFilters) {
    Bytes code = kazlz::StandardFilterCode(id.type);
    VmProgram p;
    m.parse(code, p);
    EXPECT_EQ(p.standardType(), id.type);
    ASSERT_EQ(p.instructionCount, 2u);
    EXPECT_EQ(p.instructions[1].opcode, (uint32_t)VmRet);
    EXPECT_EQ(p.staticSize, 0u);

    // The same length and CRC-32 with a wrong check byte: the check comes
    // first, so it is a single RET.
    code[0] ^= 1;
    bool tried = false;
    for (uint8_t extra = 0; extra < 8 && !tried; ++extra) {
      Bytes wrong = code;
      wrong[1] ^= extra;
      if (!kazlz::SolveCrc32(wrong, id.length - 6, id.crc, false)) continue;
      uint8_t x = 0;
      for (size_t i = 1; i < wrong.size(); ++i) x ^= wrong[i];
      if (x == wrong[0]) continue;
      ASSERT_EQ(~Crc32Update(0xFFFFFFFFu, wrong.data(), id.length), id.crc);
      m.parse(wrong, p);
      EXPECT_EQ(p.standardType(), 0u);
      ASSERT_EQ(p.instructionCount, 1u);
      EXPECT_EQ(p.instructions[0].opcode, (uint32_t)VmRet);
      tried = true;
    }
    EXPECT_TRUE(tried) << id.type;
  }
}

// A jump at index i: its immediate n names index n - 256 from 256 on, and
// lies relative to i in three bands below.
TEST(FilterVm, JumpTargetConversions) {
  struct Case {
    uint32_t index, n, target;
  };
  const Case cases[] = {
      {10, 8, 2},                 // 8..15: i + n - 16, so 8 is i - 8
      {10, 15, 9},
      {10, 0, 10},                // below 8: i + n
      {10, 7, 17},
      {10, 16, 18},               // 16..135: i + n - 8
      {10, 135, 137},
      {200, 136, 72},             // 136..255: i + n - 264
      {200, 255, 191},
      {10, 256, 0},               // absolute
      {10, 300, 44},
      {3, 8, 0xFFFFFFFBu},        // before the start: a huge index
      {3, 0xFFFFFFFFu, 0xFFFFFEFFu},
  };
  Machine m;
  for (const Case& c : cases) {
    Asm a;
    for (uint32_t i = 0; i < c.index; ++i) a.nop();
    a.jumpRaw(VmJmp, c.n);
    VmProgram p;
    m.parse(a.assemble(), p);
    EXPECT_EQ(p.instructions[c.index].op1.value, c.target) << c.index << " " << c.n;
  }
  // Every jump kind converts, and a register operand is left as it is.
  for (uint32_t op : {VmJz, VmJnz, VmJs, VmJns, VmJb, VmJbe, VmJa, VmJae, VmCall}) {
    Asm a;
    a.nop();
    a.jumpRaw(op, 8);
    a.op(op, false, R(3));
    VmProgram p;
    m.parse(a.assemble(), p);
    EXPECT_EQ(p.instructions[1].op1.value, 0xFFFFFFF9u) << op;  // 1 + 8 - 16
    EXPECT_EQ(p.instructions[2].op1.kind, (uint32_t)OpReg);
    EXPECT_EQ(p.instructions[2].op1.value, 3u);
  }
}

// The parser reads zeros past the copied bytecode whatever the previous
// program left in its buffer, and stops at the code's length.
TEST(FilterVm, ParsingDoesNotDependOnThePreviousProgram) {
  Machine m;
  Asm big;
  for (int i = 0; i < 40; ++i) big.mov(R(i % 7), Imm(0xFFFFFFFFu));
  VmProgram p;
  m.parse(big.assemble(), p);
  // Three bytes whose last instruction runs past the end: MOV with an
  // immediate cut short.
  Bytes small = {0, 0x00, 0x02};  // static bit 0, MOV, word mode, operands from zero bits
  small[0] = small[1] ^ small[2];
  VmProgram q1, q2;
  m.parse(small, q1);
  Machine fresh;
  fresh.parse(small, q2);
  ASSERT_EQ(q1.instructionCount, q2.instructionCount);
  for (uint32_t i = 0; i < q1.instructionCount; ++i) {
    EXPECT_EQ(q1.instructions[i].opcode, q2.instructions[i].opcode);
    EXPECT_EQ(q1.instructions[i].op1.value, q2.instructions[i].op1.value);
    EXPECT_EQ(q1.instructions[i].op2.value, q2.instructions[i].op2.value);
  }
}

// Bytecode of the largest length: only the first 32 KiB are kept; the rest
// reads as zeros, which parse as instructions until the full length.
TEST(FilterVm, LongBytecodeParsesToItsLength) {
  Machine m;
  Bytes code(VmMaxCodeSize, 0xFF);  // all ones: 6-bit NOPs (opcode 39)
  code[1] = 0x7F;                   // no static data, then ones
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); ++i) x ^= code[i];
  code[0] = x;
  VmProgram p;
  m.parse(code, p);
  // About 43 700 NOPs from the bytes kept, then some 12 500 instructions of
  // 21 zero bits (MOV of immediates) up to the full length.
  EXPECT_GT(p.instructionCount, 55000u);
  EXPECT_EQ(p.instructions[0].opcode, (uint32_t)VmNop);
  EXPECT_EQ(p.instructions[p.instructionCount - 2].opcode, (uint32_t)VmMov);
  EXPECT_EQ(p.instructions[p.instructionCount - 1].opcode, (uint32_t)VmRet);
}

// ---- execution -------------------------------------------------------------

// Runs `a` on a 4-byte block of zeros with R0..R6 = regs.
Result RunAsm(Machine& m, const Asm& a, Regs regs = ForBlock(4)) {
  VmProgram p;
  m.parse(a.assemble(), p);
  return RunOn(m.vm, p, Bytes(4, 0), regs);
}

// One instruction on R0 = a, R1 = b with the flags word set to flagsIn;
// afterwards R0, R1 and the flags word (in R2).
struct FlagCase {
  const char* name;
  uint32_t opcode;
  bool byteMode;
  uint32_t a, b, flagsIn;
  uint32_t wantA, wantB, wantFlags;
};

const uint32_t CF = FilterVM::CF, ZF = FilterVM::ZF, SF = FilterVM::SF;
const uint32_t Keep = 0x5A5A0000u;  // a flags word no instruction makes, to see it kept

const FlagCase FlagCases[] = {
    {"mov keeps flags", VmMov, false, 1, 7, Keep, 7, 7, Keep},
    {"mov.b writes the low byte", VmMov, true, 0x11223344, 0xAABBCCDD, Keep, 0x112233DD, 0xAABBCCDD, Keep},
    {"cmp equal", VmCmp, false, 5, 5, Keep, 5, 5, ZF},
    {"cmp below", VmCmp, false, 3, 5, 0, 3, 5, CF | SF},
    {"cmp above", VmCmp, false, 5, 3, ZF, 5, 3, 0},
    {"cmp into the sign", VmCmp, false, 0, 0x80000000u, 0, 0, 0x80000000u, CF | SF},
    {"cmp.b uses the low bytes", VmCmp, true, 0x1234, 0x5634, 0, 0x1234, 0x5634, ZF},
    {"add carry to zero is ZF alone", VmAdd, false, 0xFFFFFFFFu, 1, 0, 0, 1, ZF},
    {"add carry", VmAdd, false, 0xFFFFFFFFu, 2, 0, 1, 2, CF},
    {"add into the sign", VmAdd, false, 0x7FFFFFFF, 1, 0, 0x80000000u, 1, SF},
    {"add.b 0x80 + 0x80 stores 0, ZF clear", VmAdd, true, 0x12345680, 0x80, ZF, 0x12345600, 0x80, 0},
    {"sub", VmSub, false, 5, 3, 0, 2, 3, 0},
    {"sub borrow", VmSub, false, 3, 5, 0, 0xFFFFFFFEu, 5, CF | SF},
    {"sub to zero", VmSub, false, 9, 9, CF, 0, 9, ZF},
    {"inc to zero", VmInc, false, 0xFFFFFFFFu, 0, CF, 0, 0, ZF},
    {"inc into the sign", VmInc, false, 0x7FFFFFFF, 0, 0, 0x80000000u, 0, SF},
    {"inc.b of 0xFF: flags of 0x100", VmInc, true, 0x77FF, 0, ZF, 0x7700, 0, 0},
    {"dec to zero", VmDec, false, 1, 0, 0, 0, 0, ZF},
    {"dec below zero", VmDec, false, 0, 0, 0, 0xFFFFFFFFu, 0, SF},
    {"xor", VmXor, false, 0xF0F0, 0xF0F0, 0, 0, 0xF0F0, ZF},
    {"and", VmAnd, false, 0x80000001u, 0x80000000u, CF, 0x80000000u, 0x80000000u, SF},
    {"or", VmOr, false, 1, 2, ZF, 3, 2, 0},
    {"test keeps A", VmTest, false, 0x80000000u, 0xFFFFFFFFu, 0, 0x80000000u, 0xFFFFFFFFu, SF},
    {"test zero", VmTest, false, 1, 2, 0, 1, 2, ZF},
    {"not keeps flags", VmNot, false, 0x0F0F0F0F, 0, Keep, 0xF0F0F0F0u, 0, Keep},
    {"not.b", VmNot, true, 0x1234, 0, Keep, 0x12CB, 0, Keep},
    {"shl carry from bit 31 of A << (B-1)", VmShl, false, 0x80000001u, 1, 0, 2, 1, CF},
    {"shl by 0: carry from bit 0", VmShl, false, 1, 0, 0, 1, 0, CF},
    {"shl by 32 is by 0", VmShl, false, 3, 32, 0, 3, 32, CF},
    {"shl into the sign", VmShl, false, 1, 31, 0, 0x80000000u, 31, SF},
    {"shl out to zero", VmShl, false, 0xC0000000u, 2, 0, 0, 2, ZF | CF},
    {"shr carry from bit 0 of A >> (B-1)", VmShr, false, 3, 1, 0, 1, 1, CF},
    {"shr by 0: carry from bit 31", VmShr, false, 0x80000000u, 0, 0, 0x80000000u, 0, SF | CF},
    {"shr to zero", VmShr, false, 2, 2, 0, 0, 2, ZF | CF},
    {"sar keeps the sign", VmSar, false, 0x80000000u, 4, 0, 0xF8000000u, 4, SF},
    {"sar carry", VmSar, false, 0x80000008u, 4, 0, 0xF8000000u, 4, SF | CF},
    {"sar.b works on the zero-extended byte", VmSar, true, 0x80, 4, 0, 0x08, 4, 0},
    {"neg zero", VmNeg, false, 0, 0, CF, 0, 0, ZF},
    {"neg one", VmNeg, false, 1, 0, 0, 0xFFFFFFFFu, 0, CF | SF},
    {"neg of the sign", VmNeg, false, 0x80000000u, 0, 0, 0x80000000u, 0, CF | SF},
    {"neg positive result", VmNeg, false, 0xFFFFFFFFu, 0, 0, 1, 0, CF},
    {"movzx", VmMovzx, false, 0xFFFFFFFFu, 0x1280, Keep, 0x80, 0x1280, Keep},
    {"movsx", VmMovsx, false, 0, 0x1280, Keep, 0xFFFFFF80u, 0x1280, Keep},
    {"movsx positive", VmMovsx, false, 0, 0x7F, Keep, 0x7F, 0x7F, Keep},
    {"xchg", VmXchg, false, 1, 2, Keep, 2, 1, Keep},
    {"xchg.b swaps low bytes", VmXchg, true, 0x1101, 0x2202, Keep, 0x1102, 0x2201, Keep},
    {"mul keeps flags, low 32 bits", VmMul, false, 0x10001, 0x10001, Keep, 0x20001, 0x10001, Keep},
    {"mul.b", VmMul, true, 0x10, 0x10, Keep, 0x00, 0x10, Keep},
    {"div", VmDiv, false, 7, 2, Keep, 3, 2, Keep},
    {"div by zero does nothing", VmDiv, false, 7, 0, Keep, 7, 0, Keep},
    {"adc with carry to zero", VmAdc, false, 0xFFFFFFFFu, 0, CF, 0, 0, ZF},
    {"adc r == A with carry in", VmAdc, false, 5, 0xFFFFFFFFu, CF, 5, 0xFFFFFFFFu, CF},
    {"adc plain", VmAdc, false, 1, 1, CF, 3, 1, 0},
    {"adc without carry", VmAdc, false, 1, 1, ZF, 2, 1, 0},
    {"sbb borrow", VmSbb, false, 5, 5, CF, 0xFFFFFFFFu, 5, CF | SF},
    {"sbb plain", VmSbb, false, 5, 0, CF, 4, 0, 0},
    {"sbb to zero", VmSbb, false, 0, 0xFFFFFFFFu, CF, 0, 0xFFFFFFFFu, ZF},
    {"sbb r == A with carry in", VmSbb, false, 5, 0xFFFFFFFFu, CF, 5, 0xFFFFFFFFu, CF},
};

TEST(FilterVm, InstructionResultsAndFlags) {
  Machine m;
  for (const FlagCase& c : FlagCases) {
    Asm a;
    a.push(Imm(c.flagsIn));
    a.op(VmPopf, false);
    a.mov(R(0), Imm(c.a));
    a.mov(R(1), Imm(c.b));
    a.op(c.opcode, c.byteMode, R(0), R(1));
    a.op(VmPushf, false);
    a.pop(R(2));
    a.ret();
    RunAsm(m, a);
    EXPECT_EQ(m.vm.R[0], c.wantA) << c.name;
    EXPECT_EQ(m.vm.R[1], c.wantB) << c.name;
    EXPECT_EQ(m.vm.R[2], c.wantFlags) << c.name;
  }
}

// Each conditional jump against the flag words that decide it.
TEST(FilterVm, ConditionalJumps) {
  struct Case {
    uint32_t opcode, flags;
    bool taken;
  };
  const Case cases[] = {
      {VmJz, ZF, true},        {VmJz, CF | SF, false},  {VmJnz, 0, true},      {VmJnz, ZF, false},
      {VmJs, SF, true},        {VmJs, CF, false},       {VmJns, CF, true},     {VmJns, SF, false},
      {VmJb, CF, true},        {VmJb, ZF, false},       {VmJbe, CF, true},     {VmJbe, ZF, true},
      {VmJbe, SF, false},      {VmJa, SF, true},        {VmJa, CF, false},     {VmJa, ZF, false},
      {VmJae, ZF | SF, true},  {VmJae, CF, false},
  };
  Machine m;
  for (const Case& c : cases) {
    Asm b;
    b.mov(R(0), Imm(0));
    b.push(Imm(c.flags));
    b.op(VmPopf, false);
    switch (c.opcode) {
      case VmJz: b.jz("taken"); break;
      case VmJnz: b.jnz("taken"); break;
      case VmJs: b.js("taken"); break;
      case VmJns: b.jns("taken"); break;
      case VmJb: b.jb("taken"); break;
      case VmJbe: b.jbe("taken"); break;
      case VmJa: b.ja("taken"); break;
      default: b.jae("taken"); break;
    }
    b.ret();
    b.label("taken");
    b.mov(R(0), Imm(1));
    b.ret();
    RunAsm(m, b);
    EXPECT_EQ(m.vm.R[0], c.taken ? 1u : 0u) << c.opcode << " " << c.flags;
  }
}

TEST(FilterVm, TransfersOutsideTheProgramEndIt) {
  Machine m;
  // A jump to index -8 (immediate 8 at index 0) ends the program at once.
  Asm a;
  a.jumpRaw(VmJmp, 8);
  a.mov(R(0), Imm(1));
  a.ret();
  Regs regs = ForBlock(4);
  Result r = RunAsm(m, a, regs);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(m.vm.R[0], 0u);

  // RET with R7 at the top ends it; RET to an index past the end as well.
  Asm b;
  b.mov(R(0), Imm(1));
  b.ret();
  b.mov(R(0), Imm(2));
  RunAsm(m, b);
  EXPECT_EQ(m.vm.R[0], 1u);
  EXPECT_EQ(m.vm.R[7], (uint32_t)VmStackTop);

  Asm c;
  c.push(Imm(1000));
  c.ret();
  c.mov(R(0), Imm(5));
  c.ret();
  r = RunAsm(m, c);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(m.vm.R[0], 0u);
  EXPECT_EQ(m.vm.R[7], (uint32_t)VmStackTop);

  // A register jump to a huge index ends it too.
  Asm d;
  d.mov(R(3), Imm(0xFFFFFFFFu));
  d.op(VmJmp, false, R(3));
  d.mov(R(0), Imm(5));
  d.ret();
  RunAsm(m, d);
  EXPECT_EQ(m.vm.R[0], 0u);
}

TEST(FilterVm, CallAndReturn) {
  Machine m;
  Asm a;
  a.mov(R(0), Imm(0));
  a.call("sub");
  a.add(R(0), Imm(100));
  a.ret();
  a.label("sub");
  a.mov(R(1), R(7));
  a.mov(R(2), Mem(7));  // the return index: 2
  a.add(R(0), Imm(1));
  a.ret();
  RunAsm(m, a);
  EXPECT_EQ(m.vm.R[0], 101u);
  EXPECT_EQ(m.vm.R[1], VmStackTop - 4);
  EXPECT_EQ(m.vm.R[2], 2u);
  EXPECT_EQ(m.vm.R[7], (uint32_t)VmStackTop);
}

// PUSH lowers R7 before it reads its operand; POP stores before it raises
// R7; CALL pushes before it reads its target.
TEST(FilterVm, StackOrderOfSteps) {
  Machine m;
  Asm a;
  a.push(R(7));
  a.pop(R(0));  // the lowered R7
  a.push(Imm(0x1234));
  a.push(Mem(7));  // reads [R7] after lowering: the word below 0x1234, not 0x1234
  a.pop(R(1));
  a.pop(R(2));
  a.push(Imm(77));
  a.pop(R(7));  // R7 = 77, then + 4
  a.mov(R(3), R(7));
  a.mov(R(7), Imm(VmStackTop));
  a.ret();
  Regs regs = ForBlock(4);
  VmProgram p;
  m.parse(a.assemble(), p);
  VmStore32(m.vm.memory + VmStackTop - 8, 0xCAFE);  // what [R7] holds after the second lowering
  Bytes global = GlobalArea(regs);
  VmOutput out;
  EXPECT_TRUE(m.vm.run(p, regs.r, global.data(), (uint32_t)global.size(), out));
  EXPECT_EQ(m.vm.R[0], VmStackTop - 4);
  EXPECT_EQ(m.vm.R[1], 0xCAFEu);
  EXPECT_EQ(m.vm.R[2], 0x1234u);
  EXPECT_EQ(m.vm.R[3], 81u);

  // CALL [R7] jumps to the index it has just pushed: the next instruction.
  Asm c;
  c.mov(R(0), Imm(0));
  c.op(VmCall, false, Mem(7));
  c.inc(R(0));
  c.ret();
  RunAsm(m, c);
  // CALL at 1 pushes 2 and jumps there: INC; RET pops 2: INC again; RET ends.
  EXPECT_EQ(m.vm.R[0], 2u);
}

TEST(FilterVm, PushaPopaAndFlags) {
  Machine m;
  Asm a;
  for (uint32_t i = 0; i < 7; ++i) a.mov(R(i), Imm(0x100 + i));
  a.op(VmPusha, false);
  a.mov(R(6), R(7));
  for (uint32_t i = 0; i < 6; ++i) a.mov(R(i), Imm(0));
  a.mov(R(5), Mem(7, 0));   // R7 - 32 + 0 holds the old R7
  a.mov(R(4), Mem(7, 28));  // R7 - 4 holds R0
  a.xchg(R(5), Abs(0x3F000));
  a.xchg(R(4), Abs(0x3F004));
  a.xchg(R(6), Abs(0x3F008));
  a.op(VmPopa, false);
  a.push(Imm(SF | CF));
  a.op(VmPopf, false);
  a.op(VmPushf, false);
  a.pop(R(0));
  a.ret();
  RunAsm(m, a);
  for (uint32_t i = 1; i < 7; ++i) EXPECT_EQ(m.vm.R[i], 0x100 + i) << i;
  EXPECT_EQ(m.vm.R[0], SF | CF);
  EXPECT_EQ(m.vm.R[7], (uint32_t)VmStackTop);
  EXPECT_EQ(VmLoad32(m.vm.memory + 0x3F000), (uint32_t)VmStackTop);
  EXPECT_EQ(VmLoad32(m.vm.memory + 0x3F004), 0x100u);
  EXPECT_EQ(VmLoad32(m.vm.memory + 0x3F008), VmStackTop - 32);
}

// An immediate that an instruction writes to keeps its new value, in this
// run and the next.
TEST(FilterVm, WritingAnImmediateChangesTheInstruction) {
  Machine m;
  Asm a;
  a.mov(R(0), Imm(10));
  a.add(R(0), Imm(5));
  a.inc(Mem(0, 0));  // a memory operand: no effect on the program
  a.op(VmAdd, false, Imm(1), Imm(1));  // the immediate at index 3 grows by one each run
  a.ret();
  VmProgram p;
  m.parse(a.assemble(), p);
  Regs regs = ForBlock(4);
  RunOn(m.vm, p, Bytes(4, 0), regs);
  EXPECT_EQ(p.instructions[3].op1.value, 2u);
  RunOn(m.vm, p, Bytes(4, 0), regs);
  EXPECT_EQ(p.instructions[3].op1.value, 3u);
}

// The budget: the loop below runs DEC and JNZ R0 times, so the last taken
// jump leaves 25 000 000 - 2 * (R0 - 1) units. 12 500 000 passes;
// one more spends the budget on a taken jump.
TEST(FilterVm, BudgetExhaustedDisablesTheProgram) {
  Machine m;
  Asm a;
  a.label("loop");
  a.dec(R(0));
  a.jnz("loop");
  a.mov(Abs(VmOutputPosAddr), Imm(1));
  a.mov(Abs(VmBlockSizeAddr), Imm(2));
  a.ret();
  VmProgram p;
  m.parse(a.assemble(), p);
  Bytes block = {1, 2, 3, 4};
  Result r = RunOn(m.vm, p, block, ForBlock(4, 12500000));
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.bytes, Bytes({2, 3}));
  EXPECT_EQ(p.instructions[0].opcode, (uint32_t)VmDec);

  r = RunOn(m.vm, p, block, ForBlock(4, 12500001));
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(p.instructions[0].opcode, (uint32_t)VmRet);
  // A failed run's output is what the global area holds: here as set up.
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.bytes, block);
  // Later runs only return.
  r = RunOn(m.vm, p, block, ForBlock(4, 3));
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.bytes, block);
  EXPECT_EQ(m.vm.R[0], 3u);
}

TEST(FilterVm, FailedRunOutputIsWhatTheProgramLeft) {
  Machine m;
  Asm a;
  a.mov(Abs(VmOutputPosAddr), Imm(1));
  a.mov(Abs(VmBlockSizeAddr), Imm(2));
  a.label("forever");
  a.jmp("forever");
  VmProgram p;
  m.parse(a.assemble(), p);
  Result r = RunOn(m.vm, p, Bytes({5, 6, 7, 8}), ForBlock(4));
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.position, 1u);
  EXPECT_EQ(r.bytes, Bytes({6, 7}));
}

TEST(FilterVm, OutputAreaRule) {
  struct Case {
    uint32_t size, position;      // as the program leaves them
    uint32_t wantSize, wantPosition;
  };
  const Case cases[] = {
      {4, 0, 4, 0},
      {0x100, 0x3FEFF, 0x100, 0x3FEFF},  // ends at the last byte
      {0x100, 0x3FF00, 0, 0},            // position + size = 0x40000: empty
      {0x40010, 0x20, 0x10, 0x20},       // both taken modulo 0x40000
      {0x10, 0xFFFC0000u, 0x10, 0},
      {0xFFFFFFFFu, 0, 0x3FFFF, 0},
      {0xFFFFFFFFu, 1, 0, 0},
  };
  Machine m;
  for (const Case& c : cases) {
    Asm a;
    a.mov(Abs(VmBlockSizeAddr), Imm(c.size));
    a.mov(Abs(VmOutputPosAddr), Imm(c.position));
    a.ret();
    VmProgram p;
    m.parse(a.assemble(), p);
    Regs regs = ForBlock(4);
    Bytes global = GlobalArea(regs);
    VmOutput out;
    m.vm.run(p, regs.r, global.data(), (uint32_t)global.size(), out);
    EXPECT_EQ(out.size, c.wantSize) << c.size << " " << c.position;
    if (c.wantSize) {
      EXPECT_EQ(out.data, m.vm.memory + c.wantPosition);
    }
  }
}

// The global area: the record's data at 0x3C000, the static data right
// behind it, both within 8 KiB.
TEST(FilterVm, GlobalAndStaticData) {
  Machine m;
  Asm a;
  a.mov(R(0), Abs(VmGlobalAddr + 0x40));
  a.mov(R(1), Abs(VmGlobalAddr + 0x44));
  a.ret();
  Bytes statics = {0xA1, 0xA2, 0xA3, 0xA4};
  VmProgram p;
  m.parse(a.assemble(statics), p);
  Regs regs = ForBlock(4);
  Bytes global = GlobalArea(regs);
  global.insert(global.end(), {1, 2, 3, 4});  // user data
  VmOutput out;
  m.vm.run(p, regs.r, global.data(), (uint32_t)global.size(), out);
  EXPECT_EQ(m.vm.R[0], 0x04030201u);
  EXPECT_EQ(m.vm.R[1], 0xA4A3A2A1u);

  // Global data of 8190 bytes leaves room for two static bytes.
  Bytes big(VmGlobalSize - 2, 0);
  memcpy(big.data(), global.data(), VmFixedGlobalSize);
  VmStore32(m.vm.memory + VmGlobalAddr + VmGlobalSize, 0x55555555);
  m.vm.run(p, regs.r, big.data(), (uint32_t)big.size(), out);
  EXPECT_EQ(VmLoad32(m.vm.memory + VmGlobalAddr + VmGlobalSize - 2), 0x5555A2A1u);
}

// ---- operands and registers that point anywhere -----------------------------

// Every address wraps modulo 0x40000; a word at the last address uses the
// four bytes of slack. Checked here for each way of forming an address, and
// by the sanitizer builds for going out of bounds.
TEST(FilterVm, AddressesWrapInsideMemory) {
  Machine m;
  Asm a;
  a.mov(R(0), Imm(0xFFFFFFFFu));
  a.mov(Mem(0, 0xFFFFFFFFu), Imm(0x11223344));   // 0xFFFFFFFE & mask = 0x3FFFE
  a.mov(R(1), Mem(0));                           // 0x3FFFF: one byte and the slack
  a.mov(Abs(0x7FFFFFFFu), Imm(0xAABBCCDD));      // 0x3FFFF
  a.movb(Mem(0, 0x40001), Imm(0x99));            // 0x40000 & mask = 0
  a.mov(R(7), Imm(2));
  a.push(Imm(0x5566));                           // R7 = -2: the word at 0x3FFFE
  a.op(VmPusha, false);                          // eight words below that, wrapping
  a.op(VmPopa, false);
  a.op(VmPopf, false);
  a.mov(R(6), R(7));
  a.mov(R(7), Imm(0x3FFFF));
  a.ret();                                       // pops the word at 0x3FFFF: past the end
  Result r = RunAsm(m, a);
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(m.vm.R[1] & 0xFFFFFF, 0x112233u);  // 0x3FFFF and the slack
  EXPECT_EQ(m.vm.memory[0], 0x99);
  EXPECT_EQ(m.vm.R[6], 2u);
  EXPECT_EQ(m.vm.R[7], 0x40003u);
}

// Random instructions over registers and memory operands that hold extreme
// values: the run always ends, and (under the sanitizers) never touches a
// byte outside memory.
TEST(FilterVm, RandomProgramsOnHostileValues) {
  std::mt19937 rng(7);
  const uint32_t extremes[] = {0, 1, 2, 3, 0x3FFFC, 0x3FFFD, 0x3FFFE, 0x3FFFF, 0x40000, 0x7FFFFFFF,
                               0x80000000u, 0xFFFFFFFCu, 0xFFFFFFFEu, 0xFFFFFFFFu};
  auto value = [&]() { return rng() % 3 ? extremes[rng() % 14] : (uint32_t)rng(); };
  auto operand = [&]() {
    switch (rng() % 4) {
      case 0: return R(rng() % 8);
      case 1: return Imm(value());
      case 2: return Mem(rng() % 8, value());
      default: return Abs(value());
    }
  };
  Machine m;
  for (int round = 0; round < 1000; ++round) {
    Asm a;
    const uint32_t last = 8 + 40;  // the index of the final MOV R7
    for (uint32_t r = 0; r < 8; ++r) a.mov(R(r), Imm(value()));
    while (a.count() < last) {
      uint32_t op = rng() % VmInstructionLimit;
      // Transfers go forward only, and no further than the final MOV R7:
      // a return to a small index would loop until the budget ends.
      if (op == VmRet) op = VmNop;
      if (op == VmJmp || op == VmCall || (op >= VmJz && op <= VmJnz) || (op >= VmJs && op <= VmJae))
        a.jumpRaw(op, 256 + (rng() % 4 ? a.count() + 1 + rng() % (last - a.count()) : 0x10000));
      else
        a.op(op, rng() & 1, operand(), operand());
    }
    a.mov(R(7), Imm(VmStackTop));  // the final RET ends the run instead of popping an index
    a.ret();
    VmProgram p;
    m.parse(a.assemble(), p);
    Regs regs = ForBlock(value(), value(), value(), value());
    EXPECT_TRUE(RunOn(m.vm, p, RandomBytes(rng, 64), regs).completed);
  }
}

}  // namespace
}  // namespace vmtest
