// The standard routines for data: byte deltas per channel, 24-bit image
// prediction, adaptive 16-bit audio prediction and case restoring. Each
// reads the block at address 0 and writes its result behind it, at address
// N (= R4, the block size); blocks of VmDataFilterLimit bytes or more are
// refused, so input and output both lie below the global area.
//
// Channel counts and widths come from the record's registers and may be
// anything: loops run only over positions inside the block (a channel
// number at or beyond N has no positions), and steps are added so that they
// cannot wrap.
#include <string.h>

#include "decode/filter_standard.h"
#include "decode/filter_vm.h"

namespace {

inline void SetOutputPosition(uint8_t* memory, uint32_t position) {
  VmStore32(memory + VmOutputPosAddr, position);
}

// The position after i in steps of `step`, or false when it reaches end.
inline bool StepWithin(uint32_t& i, uint32_t step, uint32_t end) {
  if (end - i <= step) return false;
  i += step;
  return true;
}

}  // namespace

// R0 = channels. Each channel's bytes were stored as differences from the
// channel's previous byte (negated), one channel after another.
void RunDelta(uint8_t* memory, const uint32_t* R) {
  const uint32_t size = R[4], channels = R[0];
  SetOutputPosition(memory, size);
  if (size >= VmDataFilterLimit || channels == 0) return;
  const uint8_t* src = memory;
  uint8_t* dst = memory + size;
  if (channels == 1) {
    uint8_t p = 0;
    for (uint32_t i = 0; i < size; ++i) dst[i] = p = (uint8_t)(p - src[i]);
    return;
  }
  for (uint32_t ch = 0; ch < channels && ch < size; ++ch) {
    uint8_t p = 0;
    uint32_t i = ch;
    do {
      p = (uint8_t)(p - *src++);
      dst[i] = p;
    } while (StepWithin(i, channels, size));
  }
}

// R0 - 3 = W, the distance to the byte above; R1 = the first byte of the
// pixels' first channel, from which the middle channel is added to the
// outer two. Channels are predicted one after another, each from its left
// neighbour and (past the first row) the bytes above, by whichever of the
// three is nearest to left + above - above-left.
//
// The bytes above are read at N + i - W where i - W >= 3 holds as a signed
// 32-bit value. For a width the record sets sensibly that lies inside the
// output written so far; for any other width the address is taken modulo
// the memory size like every address of the machine, so no width reaches
// outside memory. The final additions run over i = R1, R1 + 3, ... while
// i + 2 < N, with R1 unsigned: every byte they touch is inside the output.
void RunRgbPredict(uint8_t* memory, const uint32_t* R) {
  const uint32_t size = R[4], width = R[0] - 3, first = R[1];
  SetOutputPosition(memory, size);
  if (size >= VmDataFilterLimit) return;
  const uint8_t* src = memory;
  uint8_t* dst = memory + size;
  for (uint32_t ch = 0; ch < 3 && ch < size; ++ch) {
    uint32_t prev = 0;
    for (uint32_t i = ch; i < size; i += 3) {
      uint32_t predicted = prev;
      int32_t above = (int32_t)(i - width);
      if (above >= 3)
        predicted = PaethPredict(prev, memory[(size + (uint32_t)above) & VmMemoryMask],
                                 memory[(size + (uint32_t)above - 3) & VmMemoryMask]);
      prev = (predicted - *src++) & 0xFF;
      dst[i] = (uint8_t)prev;
    }
  }
  if (first >= size) return;
  for (uint32_t i = first; size - i > 2; i += 3) {
    uint8_t g = dst[i + 1];
    dst[i] = (uint8_t)(dst[i] + g);
    dst[i + 2] = (uint8_t)(dst[i + 2] + g);
  }
}

// R0 = channels. Each channel's bytes were stored as the errors of its
// AudioPredictor, one channel after another.
void RunAudioPredict(uint8_t* memory, const uint32_t* R) {
  const uint32_t size = R[4], channels = R[0];
  SetOutputPosition(memory, size);
  if (size >= VmDataFilterLimit || channels == 0) return;
  const uint8_t* src = memory;
  uint8_t* dst = memory + size;
  for (uint32_t ch = 0; ch < channels && ch < size; ++ch) {
    AudioPredictor predictor;
    uint32_t i = ch;
    do {
      uint32_t x = *src++, out = (predictor.predict() - x) & 0xFF;
      dst[i] = (uint8_t)out;
      predictor.learn(out, x);
    } while (StepWithin(i, channels, size));
  }
}

// Byte 2 escapes the next byte: another 2 stands for itself, anything else
// for that byte - 32 (the archiver lowered capitals). Plain runs are copied
// whole. When the last input byte is 2, its partner is the byte at address
// N as memory holds it then. The output size and position go to the global
// area.
void RunCaseRestore(uint8_t* memory, const uint32_t* R) {
  const uint32_t size = R[4];
  if (size >= VmDataFilterLimit) return;
  uint32_t src = 0, dst = size;
  while (src < size) {
    const void* escape = memchr(memory + src, 2, size - src);
    uint32_t run = escape ? (uint32_t)((const uint8_t*)escape - (memory + src)) : size - src;
    memcpy(memory + dst, memory + src, run);  // [src, size) and [dst, ...) never meet: dst >= size
    src += run;
    dst += run;
    if (src >= size) break;
    uint8_t b = memory[src + 1];  // src + 1 <= size
    src += 2;
    memory[dst++] = b == 2 ? b : (uint8_t)(b - 32);
  }
  VmStore32(memory + VmBlockSizeAddr, dst - size);
  VmStore32(memory + VmOutputPosAddr, size);
}
