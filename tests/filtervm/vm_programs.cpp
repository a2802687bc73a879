#include "filtervm/vm_programs.h"

#include <string>

namespace vmasm {
namespace {

// Scratch words of the longer programs, in the stack area far below R7.
const uint32_t Scratch = 0x3F000;

// Labels that must be unique within a program.
struct Labels {
  int next = 0;
  std::string make(const char* stem) { return std::string(stem) + std::to_string(next++); }
};

// x = |x| for a register or memory operand.
void Abs32(Asm& a, Labels& l, Operand x) {
  std::string done = l.make("abs");
  a.test(x, x);
  a.jns(done);
  a.neg(x);
  a.label(done);
}

// R4 = N, R6 = the block's position. R0 = pos, R1 = N - 4, R2 = the byte
// or the stored word, R5 = its offset (pos + R6).
Asm X86Program(bool jumpsToo) {
  Asm a;
  a.cmp(R(4), Imm(VmCodeFilterLimit));
  a.jae("done");
  a.mov(R(1), R(4));
  a.sub(R(1), Imm(4));
  a.jbe("done");  // 4 bytes or fewer
  a.mov(R(0), Imm(0));
  a.label("scan");
  a.cmp(R(0), R(1));
  a.jae("done");
  a.movzx(R(2), Mem(0));
  a.inc(R(0));
  a.cmp(R(2), Imm(0xE8));
  a.jz("hit");
  if (jumpsToo) {
    a.cmp(R(2), Imm(0xE9));
    a.jz("hit");
  }
  a.jmp("scan");
  a.label("hit");
  a.mov(R(2), Mem(0));
  a.mov(R(5), R(0));
  a.add(R(5), R(6));
  a.test(R(2), R(2));
  a.jns("positive");
  a.mov(R(3), R(2));
  a.add(R(3), R(5));
  a.js("next");  // w + offset < 0: kept
  a.add(R(2), Imm(0x1000000));
  a.mov(Mem(0), R(2));
  a.jmp("next");
  a.label("positive");
  a.cmp(R(2), Imm(0x1000000));
  a.jae("next");
  a.sub(R(2), R(5));
  a.mov(Mem(0), R(2));
  a.label("next");
  a.add(R(0), Imm(4));
  a.jmp("scan");
  a.label("done");
  a.ret();
  return a;
}

// R0 = pos, R1 = N - 21, R5 = bundle number, R3 = the slot mask, R2 and R4
// for the fields. The slot masks by template (8 pairs of equal entries)
// are packed 3 bits each into one immediate.
Asm Ia64Program() {
  const uint32_t masks[8] = {4, 6, 0, 7, 4, 0, 4, 0};
  uint32_t packed = 0;
  for (uint32_t i = 0; i < 8; ++i) packed |= masks[i] << (3 * i);
  Asm a;
  Labels l;
  a.cmp(R(4), Imm(VmCodeFilterLimit));
  a.jae("done");
  a.mov(R(1), R(4));
  a.sub(R(1), Imm(21));
  a.jbe("done");
  a.mov(R(5), R(6));
  a.shr(R(5), Imm(4));
  a.mov(R(0), Imm(0));
  a.label("bundle");
  a.cmp(R(0), R(1));
  a.jae("done");
  a.movzx(R(2), Mem(0));
  a.and_(R(2), Imm(0x1F));
  a.sub(R(2), Imm(16));
  a.jb("next");
  a.shr(R(2), Imm(1));
  a.mul(R(2), Imm(3));
  a.mov(R(3), Imm(packed));
  a.shr(R(3), R(2));
  a.and_(R(3), Imm(7));
  for (uint32_t s = 0; s < 3; ++s) {
    std::string skip = l.make("slot");
    uint32_t q = 41 * s + 5, opBit = q + 37, fieldBit = q + 13;
    a.test(R(3), Imm(1u << s));
    a.jz(skip);
    a.mov(R(2), Mem(0, opBit / 8));
    a.shr(R(2), Imm(opBit % 8));
    a.and_(R(2), Imm(15));
    a.cmp(R(2), Imm(5));
    a.jnz(skip);
    a.mov(R(2), Mem(0, fieldBit / 8));
    a.mov(R(4), R(2));
    a.shr(R(4), Imm(fieldBit % 8));
    a.sub(R(4), R(5));
    a.and_(R(4), Imm(0xFFFFF));
    a.shl(R(4), Imm(fieldBit % 8));
    a.and_(R(2), Imm(~(0xFFFFFu << (fieldBit % 8))));
    a.or_(R(2), R(4));
    a.mov(Mem(0, fieldBit / 8), R(2));
    a.label(skip);
  }
  a.label("next");
  a.add(R(0), Imm(16));
  a.inc(R(5));
  a.jmp("bundle");
  a.label("done");
  a.ret();
  return a;
}

// R0 = channels, R1 = source, R2 = channel, R3 = the running byte,
// R5 = destination, R6 = 2N.
Asm DeltaProgram() {
  Asm a;
  a.mov(Abs(VmOutputPosAddr), R(4));
  a.cmp(R(4), Imm(VmDataFilterLimit));
  a.jae("done");
  a.mov(R(6), R(4));
  a.add(R(6), R(4));
  a.mov(R(1), Imm(0));
  a.mov(R(2), Imm(0));
  a.label("channel");
  a.cmp(R(2), R(0));
  a.jae("done");
  a.cmp(R(2), R(4));
  a.jae("done");
  a.mov(R(5), R(4));
  a.add(R(5), R(2));
  a.mov(R(3), Imm(0));
  a.label("byte");
  a.cmp(R(5), R(6));
  a.jae("nextChannel");
  a.subb(R(3), Mem(1));
  a.inc(R(1));
  a.movb(Mem(5), R(3));
  a.add(R(5), R(0));
  a.jb("nextChannel");  // stepped past 4 GiB
  a.jmp("byte");
  a.label("nextChannel");
  a.inc(R(2));
  a.jmp("channel");
  a.label("done");
  a.ret();
  return a;
}

// R0 = W (R0 - 3), R2 = i, R3 = source, R4 = N, R5 = prev; the predictor
// borrows R0 and R3 through the stack. Scratch: +0 the first position of
// the final additions, +4 the channel, +8 the third distance.
Asm RgbProgram() {
  Asm a;
  Labels l;
  a.mov(Abs(VmOutputPosAddr), R(4));
  a.cmp(R(4), Imm(VmDataFilterLimit));
  a.jae("done");
  a.sub(R(0), Imm(3));
  a.mov(Abs(Scratch), R(1));
  a.mov(R(3), Imm(0));
  a.mov(Abs(Scratch + 4), Imm(0));
  a.label("channel");
  a.mov(R(2), Abs(Scratch + 4));
  a.cmp(R(2), Imm(3));
  a.jae("additions");
  a.mov(R(5), Imm(0));
  a.label("pixel");
  a.cmp(R(2), R(4));
  a.jae("nextChannel");
  a.mov(R(6), R(2));
  a.sub(R(6), R(0));  // above = i - W
  a.mov(R(1), R(6));
  a.sub(R(1), Imm(3));
  a.js("left");  // above < 3: the left byte alone
  a.add(R(6), R(4));
  a.movzx(R(1), Mem(6));                  // u
  a.movzx(R(6), Mem(6, 0xFFFFFFFDu));     // ul, 3 bytes before u
  a.push(R(0));
  a.push(R(3));
  a.mov(R(0), R(1));
  a.sub(R(0), R(6));  // u - ul: pa before its magnitude
  a.mov(R(3), R(5));
  a.sub(R(3), R(6));  // prev - ul: pb
  a.mov(Abs(Scratch + 8), R(0));
  a.add(Abs(Scratch + 8), R(3));  // pc
  Abs32(a, l, R(0));
  Abs32(a, l, R(3));
  Abs32(a, l, Abs(Scratch + 8));
  a.cmp(R(0), R(3));
  a.ja("notLeft");
  a.cmp(R(0), Abs(Scratch + 8));
  a.ja("notLeft");
  a.mov(R(6), R(5));
  a.jmp("chosen");
  a.label("notLeft");
  a.cmp(R(3), Abs(Scratch + 8));
  a.ja("chosen");  // ul is in R6 already
  a.mov(R(6), R(1));
  a.label("chosen");
  a.pop(R(3));
  a.pop(R(0));
  a.jmp("predicted");
  a.label("left");
  a.mov(R(6), R(5));
  a.label("predicted");
  a.subb(R(6), Mem(3));
  a.inc(R(3));
  a.mov(R(5), R(6));
  a.mov(R(1), R(2));
  a.add(R(1), R(4));
  a.movb(Mem(1), R(5));
  a.add(R(2), Imm(3));
  a.jmp("pixel");
  a.label("nextChannel");
  a.inc(Abs(Scratch + 4));
  a.jmp("channel");

  a.label("additions");
  a.mov(R(1), Abs(Scratch));
  a.label("add");
  a.cmp(R(1), R(4));
  a.jae("done");
  a.mov(R(6), R(4));
  a.sub(R(6), R(1));
  a.cmp(R(6), Imm(2));
  a.jbe("done");  // i + 2 >= N
  a.mov(R(6), R(1));
  a.add(R(6), R(4));
  a.movzx(R(0), Mem(6, 1));
  a.addb(Mem(6), R(0));
  a.addb(Mem(6, 2), R(0));
  a.add(R(1), Imm(3));
  a.jmp("add");
  a.label("done");
  a.ret();
  return a;
}

// R0 = channels, R2 = i, R3 = source, R4 = N; R1, R5, R6 for the steps.
// The channel's state lives in scratch words.
Asm AudioProgram() {
  enum : uint32_t {
    PrevByte = Scratch, PrevDelta = Scratch + 4, D1 = Scratch + 8, D2 = Scratch + 12, D3 = Scratch + 16,
    K1 = Scratch + 20, K2 = Scratch + 24, K3 = Scratch + 28, Dif = Scratch + 32,  // 7 words
    Count = Scratch + 60, Channel = Scratch + 64,
  };
  Asm a;
  Labels l;
  a.mov(Abs(VmOutputPosAddr), R(4));
  a.cmp(R(4), Imm(VmDataFilterLimit));
  a.jae("done");
  a.mov(R(3), Imm(0));
  a.mov(Abs(Channel), Imm(0));
  a.label("channel");
  a.mov(R(2), Abs(Channel));
  a.cmp(R(2), R(0));
  a.jae("done");
  a.cmp(R(2), R(4));
  a.jae("done");
  a.mov(R(1), Imm(Scratch));
  a.label("clear");
  a.mov(Mem(1), Imm(0));
  a.add(R(1), Imm(4));
  a.cmp(R(1), Imm(Channel));
  a.jb("clear");

  a.label("sample");
  a.cmp(R(2), R(4));
  a.jae("nextChannel");
  a.mov(Abs(D3), Abs(D2));
  a.mov(R(1), Abs(PrevDelta));
  a.sub(R(1), Abs(D1));
  a.mov(Abs(D2), R(1));
  a.mov(Abs(D1), Abs(PrevDelta));
  // predicted = ((8 prevByte + K1 D1 + K2 D2 + K3 D3) >> 3) & 0xFF
  a.mov(R(1), Abs(PrevByte));
  a.shl(R(1), Imm(3));
  for (uint32_t k = 0; k < 3; ++k) {
    a.mov(R(5), Abs(K1 + 4 * k));
    a.mul(R(5), Abs(D1 + 4 * k));
    a.add(R(1), R(5));
  }
  a.shr(R(1), Imm(3));
  a.and_(R(1), Imm(0xFF));
  // out = predicted - x, into D[i]
  a.movzx(R(5), Mem(3));
  a.inc(R(3));
  a.subb(R(1), R(5));
  a.mov(R(6), R(2));
  a.add(R(6), R(4));
  a.movb(Mem(6), R(1));
  a.mov(R(6), R(1));
  a.sub(R(6), Abs(PrevByte));
  a.movsx(R(6), R(6));
  a.mov(Abs(PrevDelta), R(6));
  a.mov(Abs(PrevByte), R(1));
  // e = x as a signed byte * 8; the seven error sums
  a.movsx(R(5), R(5));
  a.shl(R(5), Imm(3));
  a.mov(R(6), R(5));
  Abs32(a, l, R(6));
  a.add(Abs(Dif), R(6));
  for (uint32_t d = 0; d < 3; ++d) {
    a.mov(R(6), R(5));
    a.sub(R(6), Abs(D1 + 4 * d));
    Abs32(a, l, R(6));
    a.add(Abs(Dif + 4 + 8 * d), R(6));
    a.mov(R(6), R(5));
    a.add(R(6), Abs(D1 + 4 * d));
    Abs32(a, l, R(6));
    a.add(Abs(Dif + 8 + 8 * d), R(6));
  }
  // Every 32 bytes, the first included: move one weight.
  a.mov(R(6), Abs(Count));
  a.inc(Abs(Count));
  a.and_(R(6), Imm(31));
  a.jnz("advance");
  a.mov(R(1), Imm(0));
  a.mov(R(6), Abs(Dif));
  for (uint32_t j = 1; j < 7; ++j) {
    std::string keep = l.make("min");
    a.cmp(Abs(Dif + 4 * j), R(6));
    a.jae(keep);
    a.mov(R(6), Abs(Dif + 4 * j));
    a.mov(R(1), Imm(j));
    a.label(keep);
  }
  for (uint32_t j = 0; j < 7; ++j) a.mov(Abs(Dif + 4 * j), Imm(0));
  for (uint32_t k = 0; k < 3; ++k) {
    std::string notDown = l.make("down"), notUp = l.make("up");
    a.cmp(R(1), Imm(2 * k + 1));
    a.jnz(notDown);
    a.cmp(Abs(K1 + 4 * k), Imm((uint32_t)-16));
    a.js("advance");  // K < -16
    a.dec(Abs(K1 + 4 * k));
    a.jmp("advance");
    a.label(notDown);
    a.cmp(R(1), Imm(2 * k + 2));
    a.jnz(notUp);
    a.cmp(Abs(K1 + 4 * k), Imm(16));
    a.jns("advance");  // K >= 16
    a.inc(Abs(K1 + 4 * k));
    a.jmp("advance");
    a.label(notUp);
  }
  a.label("advance");
  a.add(R(2), R(0));
  a.jb("nextChannel");
  a.jmp("sample");
  a.label("nextChannel");
  a.inc(Abs(Channel));
  a.jmp("channel");
  a.label("done");
  a.ret();
  return a;
}

// R0 = source, R1 = destination, R2 = the byte.
Asm CaseProgram() {
  Asm a;
  a.cmp(R(4), Imm(VmDataFilterLimit));
  a.jae("done");
  a.mov(R(0), Imm(0));
  a.mov(R(1), R(4));
  a.label("loop");
  a.cmp(R(0), R(4));
  a.jae("finish");
  a.movzx(R(2), Mem(0));
  a.inc(R(0));
  a.cmp(R(2), Imm(2));
  a.jnz("store");
  a.movzx(R(2), Mem(0));
  a.inc(R(0));
  a.cmp(R(2), Imm(2));
  a.jz("store");
  a.sub(R(2), Imm(32));
  a.label("store");
  a.movb(Mem(1), R(2));
  a.inc(R(1));
  a.jmp("loop");
  a.label("finish");
  a.sub(R(1), R(4));
  a.mov(Abs(VmBlockSizeAddr), R(1));
  a.mov(Abs(VmOutputPosAddr), R(4));
  a.label("done");
  a.ret();
  return a;
}

}  // namespace

Asm ProgramFor(uint32_t type) {
  switch (type) {
    case X86Call: return X86Program(false);
    case X86CallJump: return X86Program(true);
    case Ia64Branch: return Ia64Program();
    case Delta: return DeltaProgram();
    case RgbPredict: return RgbProgram();
    case AudioPredict: return AudioProgram();
    default: return CaseProgram();
  }
}

}  // namespace vmasm
