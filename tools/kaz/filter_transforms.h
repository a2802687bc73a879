// What the archiver does to a block before compressing it, so that a
// standard filter of the installer undoes it: each transform here is the
// exact inverse of its routine (decode/filter_standard_*.cpp), for the
// registers its comment names. The record that attaches the filter sets R4
// to the block size itself; the installer sets R6 to the block's position
// in the output.
//
// Every transform returns false, and writes nothing useful, when the
// routine would refuse the block or could not give the data back; the
// archiver then stores the block unfiltered.
#pragma once
#include <stdint.h>

namespace kazlz {

// X86Call (jumpsToo false) or X86CallJump: the 32-bit operands after the
// call (and jump) opcodes of x86 code, turned from relative into absolute
// addresses so that calls of one routine look alike. position = the block's
// position in the output (the installer's R6). Blocks of 0x3C000 bytes or
// more are refused, and so is a block holding an operand the routine maps
// nothing to (which only happens past 2 GiB of output).
bool EncodeX86(const uint8_t* in, uint32_t size, uint32_t position, bool jumpsToo, uint8_t* out);

// Delta with R0 = channels: records of `channels` bytes, stored channel by
// channel as negated differences from the previous byte of the channel.
bool EncodeDelta(const uint8_t* in, uint32_t size, uint32_t channels, uint8_t* out);

// AudioPredict with R0 = channels (2 for 16-bit mono, 4 for 16-bit stereo):
// each channel's bytes stored as the errors of an adaptive linear predictor.
bool EncodeAudio(const uint8_t* in, uint32_t size, uint32_t channels, uint8_t* out);

// RgbPredict with R0 = stride + 3 and R1 = first: 24-bit pixels, `stride`
// bytes per row (a multiple of 3, at least 3); from byte `first` on, the
// middle byte of every pixel is subtracted from the outer two, then each
// channel is stored as the errors of the image predictor.
bool EncodeRgb(const uint8_t* in, uint32_t size, uint32_t stride, uint32_t first, uint8_t* out);

}  // namespace kazlz
