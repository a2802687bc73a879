// A tiny assembler for filter bytecode, written from the bit layout alone
// (not from the parser), so that programs built with it check the parser
// as well as the machine:
//
//   Asm a;
//   a.mov(R(0), Imm(5));
//   a.label("loop");
//   a.dec(R(0));
//   a.jnz("loop");
//   a.ret();
//   std::vector<uint8_t> code = a.assemble();
//
// Jumps to labels are written as absolute targets (immediate = index + 256);
// jumpRaw() writes any other immediate, to test the relative forms. The code
// is padded to whole bytes with instructions that are never reached (NOPs,
// and one MOV R0, R0 for an odd count of bits), so the parser ends exactly
// at its last byte.
#pragma once
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "decode/filter_vm.h"
#include "kaz/lz/bit_writer.h"

namespace vmasm {

struct Operand {
  uint32_t kind = OpNone;
  uint32_t reg = 0;
  bool hasReg = false;  // OpMem only
  uint32_t value = 0;   // immediate or displacement
  std::string label;    // jump target by name
};

inline Operand R(uint32_t n) {
  Operand o;
  o.kind = OpReg;
  o.reg = n;
  return o;
}
inline Operand Imm(uint32_t v) {
  Operand o;
  o.kind = OpImm;
  o.value = v;
  return o;
}
// [Rn + disp]; a displacement of 0 uses the short form [Rn].
inline Operand Mem(uint32_t n, uint32_t disp = 0) {
  Operand o;
  o.kind = OpMem;
  o.reg = n;
  o.hasReg = true;
  o.value = disp;
  return o;
}
// [address]
inline Operand Abs(uint32_t address) {
  Operand o;
  o.kind = OpMem;
  o.value = address;
  return o;
}

// Writes a number in the variable-length format, in its shortest form.
inline void PutNumber(kazlz::BitWriter& w, uint32_t v) {
  if (v < 16) {
    w.put(0, 2);
    w.put(v, 4);
  } else if (v < 256) {
    w.put(1, 2);
    w.put(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    w.put(1, 2);
    w.put(0, 4);
    w.put(v & 0xFF, 8);
  } else if (v < 0x10000) {
    w.put(2, 2);
    w.put(v, 16);
  } else {
    w.put(3, 2);
    w.put(v >> 16, 16);
    w.put(v & 0xFFFF, 16);
  }
}

class Asm {
 public:
  // Two-operand instructions; the b-suffixed forms are byte mode.
  void mov(Operand a, Operand b) { op(VmMov, false, a, b); }
  void movb(Operand a, Operand b) { op(VmMov, true, a, b); }
  void cmp(Operand a, Operand b) { op(VmCmp, false, a, b); }
  void cmpb(Operand a, Operand b) { op(VmCmp, true, a, b); }
  void add(Operand a, Operand b) { op(VmAdd, false, a, b); }
  void addb(Operand a, Operand b) { op(VmAdd, true, a, b); }
  void sub(Operand a, Operand b) { op(VmSub, false, a, b); }
  void subb(Operand a, Operand b) { op(VmSub, true, a, b); }
  void xor_(Operand a, Operand b) { op(VmXor, false, a, b); }
  void and_(Operand a, Operand b) { op(VmAnd, false, a, b); }
  void or_(Operand a, Operand b) { op(VmOr, false, a, b); }
  void test(Operand a, Operand b) { op(VmTest, false, a, b); }
  void shl(Operand a, Operand b) { op(VmShl, false, a, b); }
  void shr(Operand a, Operand b) { op(VmShr, false, a, b); }
  void sar(Operand a, Operand b) { op(VmSar, false, a, b); }
  void movzx(Operand a, Operand b) { op(VmMovzx, false, a, b); }
  void movsx(Operand a, Operand b) { op(VmMovsx, false, a, b); }
  void xchg(Operand a, Operand b) { op(VmXchg, false, a, b); }
  void mul(Operand a, Operand b) { op(VmMul, false, a, b); }
  void div(Operand a, Operand b) { op(VmDiv, false, a, b); }
  // One-operand instructions.
  void inc(Operand a) { op(VmInc, false, a); }
  void dec(Operand a) { op(VmDec, false, a); }
  void not_(Operand a) { op(VmNot, false, a); }
  void neg(Operand a) { op(VmNeg, false, a); }
  void push(Operand a) { op(VmPush, false, a); }
  void pop(Operand a) { op(VmPop, false, a); }
  void ret() { op(VmRet, false); }
  void nop() { op(VmNop, false); }
  // Jumps and CALL to a label.
  void jmp(const std::string& l) { jump(VmJmp, l); }
  void jz(const std::string& l) { jump(VmJz, l); }
  void jnz(const std::string& l) { jump(VmJnz, l); }
  void js(const std::string& l) { jump(VmJs, l); }
  void jns(const std::string& l) { jump(VmJns, l); }
  void jb(const std::string& l) { jump(VmJb, l); }
  void jbe(const std::string& l) { jump(VmJbe, l); }
  void ja(const std::string& l) { jump(VmJa, l); }
  void jae(const std::string& l) { jump(VmJae, l); }
  void call(const std::string& l) { jump(VmCall, l); }

  // Any instruction, with any operands, in either mode (the mode bit is
  // written only where the opcode has one).
  void op(uint32_t opcode, bool byteMode, Operand a = Operand(), Operand b = Operand()) {
    code.push_back({opcode, byteMode, a, b});
  }
  // A jump kind with an immediate written as it is (no label).
  void jumpRaw(uint32_t opcode, uint32_t immediate) { op(opcode, false, Imm(immediate)); }
  void label(const std::string& name) { labels[name] = (uint32_t)code.size(); }
  uint32_t count() const { return (uint32_t)code.size(); }

  // The bytecode: check byte, static data (if any), the instructions.
  std::vector<uint8_t> assemble(const std::vector<uint8_t>& staticData = {}) const {
    uint32_t padding;
    kazlz::BitWriter w = encode(staticData, padding);
    std::vector<uint8_t> out(1, 0);
    out.insert(out.end(), w.bytes.begin(), w.bytes.end());
    for (size_t i = 1; i < out.size(); ++i) out[0] ^= out[i];
    return out;
  }

  // Instructions the parser makes of assemble()'s output: ours, the
  // padding, and the RET it appends.
  uint32_t parsedCount(const std::vector<uint8_t>& staticData = {}) const {
    uint32_t padding;
    encode(staticData, padding);
    return count() + padding + 1;
  }

 private:
  struct Line {
    uint32_t opcode;
    bool byteMode;
    Operand a, b;
  };
  std::vector<Line> code;
  std::map<std::string, uint32_t> labels;

  kazlz::BitWriter encode(const std::vector<uint8_t>& staticData, uint32_t& padding) const {
    kazlz::BitWriter w;
    if (staticData.empty()) {
      w.put(0, 1);
    } else {
      w.put(1, 1);
      PutNumber(w, (uint32_t)staticData.size() - 1);
      for (uint8_t b : staticData) w.put(b, 8);
    }
    for (const Line& line : code) write(w, line);
    padding = 0;
    if (w.pendingBits() % 2) {
      write(w, {VmMov, false, R(0), R(0)});
      ++padding;
    }
    while (w.pendingBits() != 0) {
      write(w, {VmNop, false, Operand(), Operand()});
      ++padding;
    }
    return w;
  }

  void jump(uint32_t opcode, const std::string& l) {
    Operand t;
    t.kind = OpImm;
    t.label = l;
    op(opcode, false, t);
  }

  static bool HasByteMode(uint32_t opcode) {
    switch (opcode) {
      case VmMov: case VmCmp: case VmAdd: case VmSub: case VmInc: case VmDec: case VmXor:
      case VmAnd: case VmOr: case VmTest: case VmNot: case VmShl: case VmShr: case VmSar:
      case VmNeg: case VmXchg: case VmMul: case VmDiv: case VmAdc: case VmSbb:
        return true;
      default:
        return false;
    }
  }
  static uint32_t OperandCount(uint32_t opcode) {
    switch (opcode) {
      case VmRet: case VmPusha: case VmPopa: case VmPushf: case VmPopf: case VmNop:
        return 0;
      case VmJz: case VmJnz: case VmInc: case VmDec: case VmJmp: case VmJs: case VmJns: case VmJb:
      case VmJbe: case VmJa: case VmJae: case VmPush: case VmPop: case VmCall: case VmNot: case VmNeg:
        return 1;
      default:
        return 2;
    }
  }

  void write(kazlz::BitWriter& w, const Line& line) const {
    if (line.opcode < 8)
      w.put(line.opcode, 4);
    else
      w.put(line.opcode + 24, 6);
    bool byteMode = HasByteMode(line.opcode) && line.byteMode;
    if (HasByteMode(line.opcode)) w.put(byteMode ? 1 : 0, 1);
    uint32_t n = OperandCount(line.opcode);
    if (n >= 1) writeOperand(w, line.a, byteMode);
    if (n >= 2) writeOperand(w, line.b, byteMode);
  }

  void writeOperand(kazlz::BitWriter& w, const Operand& o, bool byteMode) const {
    switch (o.kind) {
      case OpReg:
        w.put(8 | o.reg, 4);
        break;
      case OpImm: {
        uint32_t v = o.value;
        if (!o.label.empty()) {
          auto it = labels.find(o.label);
          v = (it == labels.end() ? 0xFFFFu : it->second) + 256;
        }
        w.put(0, 2);
        if (byteMode)
          w.put(v & 0xFF, 8);
        else
          PutNumber(w, v);
        break;
      }
      case OpMem:
        if (!o.hasReg) {
          w.put(7, 4);  // 01 1 1
          PutNumber(w, o.value);
        } else if (o.value == 0) {
          w.put(2, 3);  // 01 0
          w.put(o.reg, 3);
        } else {
          w.put(6, 4);  // 01 1 0
          w.put(o.reg, 3);
          PutNumber(w, o.value);
        }
        break;
      default:
        break;
    }
  }
};

}  // namespace vmasm
