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

// One standard routine with the registers a record sets for it: the block
// transform is chosen by type, and r0, r1 go into R0, R1 (0 leaves them
// at 0).
struct FilterSetting {
  uint32_t type = 0;  // X86Call .. CaseRestore of decode/filter_vm.h; 0: no filter
  uint32_t r0 = 0;    // Delta, AudioPredict: channels; RgbPredict: stride + 3
  uint32_t r1 = 0;    // RgbPredict: the first byte of the colour transform
};

// The largest block the routine of `type` takes (it refuses larger ones);
// 0 for routines the archiver has no transform for.
uint32_t FilterBlockLimit(uint32_t type);

// The transform of setting.type for one block: EncodeX86, EncodeDelta,
// EncodeAudio or EncodeRgb below, with their parameters from the setting.
// position = the block's position in the entry's output.
bool EncodeBlock(const FilterSetting& setting, const uint8_t* in, uint32_t size, uint32_t position, uint8_t* out);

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
