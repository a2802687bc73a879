// The standard routines: native versions of the seven well-known filter
// programs (filter_standard_code.cpp for executable code,
// filter_standard_data.cpp for data). Each works on the machine's memory
// with the registers as the run set them (N = R4, the block size), and
// reads and writes no byte outside memory whatever the registers hold.
//
// The per-value rules below are shared with the archiver, whose forward
// transforms must be their exact inverses.
#pragma once
#include "support/types.h"

void RunX86Call(uint8_t* memory, const uint32_t* R, bool jumpsToo);
void RunIa64Branch(uint8_t* memory, const uint32_t* R);
void RunDelta(uint8_t* memory, const uint32_t* R);
void RunRgbPredict(uint8_t* memory, const uint32_t* R);
void RunAudioPredict(uint8_t* memory, const uint32_t* R);
void RunCaseRestore(uint8_t* memory, const uint32_t* R);

// x86 code addresses are taken within a 16 MiB image.
enum : uint32_t { X86AddressRange = 0x1000000 };

// The word stored after a call (or jump) opcode, turned back into the
// instruction's relative operand. offset = the word's position in the block
// + the block's position in the output. A negative word w with
// w + offset >= 0 (as signed 32-bit values) gets X86AddressRange added; a
// word in 0..X86AddressRange - 1 gets offset subtracted; every other word
// is kept.
inline uint32_t X86StoredToOperand(uint32_t stored, uint32_t offset) {
  if (stored & 0x80000000u) return ((stored + offset) & 0x80000000u) == 0 ? stored + X86AddressRange : stored;
  return stored < X86AddressRange ? stored - offset : stored;
}

// The image predictor: of left, above and above-left, the one nearest to
// left + above - above-left (left first, then above, on ties).
inline uint32_t PaethPredict(uint32_t left, uint32_t above, uint32_t aboveLeft) {
  int32_t l = (int32_t)left, u = (int32_t)above, ul = (int32_t)aboveLeft, guess = l + u - ul;
  int32_t pa = guess - l, pb = guess - u, pc = guess - ul;
  if (pa < 0) pa = -pa;
  if (pb < 0) pb = -pb;
  if (pc < 0) pc = -pc;
  // Selects rather than branches: on photographs the choice is close to random.
  uint32_t other = pb <= pc ? above : aboveLeft;
  return pa <= pb && pa <= pc ? left : other;
}

// One audio channel's predictor: a linear prediction from the last three
// deltas, whose weights move every 32 bytes (the first included) towards the
// one that would have made the smallest errors.
struct AudioPredictor {
  uint32_t prevByte = 0;
  int32_t prevDelta = 0;
  int32_t d1 = 0, d2 = 0, d3 = 0;
  int32_t k1 = 0, k2 = 0, k3 = 0;
  uint32_t dif[7] = {};
  uint32_t count = 0;  // bytes learnt

  // The prediction of the next byte; call once before each learn().
  uint32_t predict() {
    d3 = d2;
    d2 = prevDelta - d1;
    d1 = prevDelta;
    // Bits 3..10 of the sum are the same whichever way a negative sum
    // shifts, so the unsigned shift gives the byte.
    uint32_t sum = 8 * prevByte + (uint32_t)(k1 * d1 + k2 * d2 + k3 * d3);
    return (sum >> 3) & 0xFF;
  }
  // out: the byte that came out; stored: the prediction error kept for it.
  void learn(uint32_t out, uint32_t stored) {
    prevDelta = (int8_t)(uint8_t)(out - prevByte);
    prevByte = out;
    int32_t e = (int8_t)(uint8_t)stored * 8;
    dif[0] += Magnitude(e);
    dif[1] += Magnitude(e - d1);
    dif[2] += Magnitude(e + d1);
    dif[3] += Magnitude(e - d2);
    dif[4] += Magnitude(e + d2);
    dif[5] += Magnitude(e - d3);
    dif[6] += Magnitude(e + d3);
    if ((count++ & 31) == 0) adapt();
  }

 private:
  static uint32_t Magnitude(int32_t v) { return (uint32_t)(v < 0 ? -v : v); }
  void adapt() {
    uint32_t best = 0;
    for (uint32_t j = 1; j < 7; ++j)
      if (dif[j] < dif[best]) best = j;
    for (uint32_t j = 0; j < 7; ++j) dif[j] = 0;
    // K ranges over -17..16.
    switch (best) {
      case 1: if (k1 >= -16) --k1; break;
      case 2: if (k1 < 16) ++k1; break;
      case 3: if (k2 >= -16) --k2; break;
      case 4: if (k2 < 16) ++k2; break;
      case 5: if (k3 >= -16) --k3; break;
      case 6: if (k3 < 16) ++k3; break;
      default: break;
    }
  }
};
