// Which standard filter kaz packs a file behind, judged from the file's
// first bytes (its header, and a sample of its data):
//   - x86 code (an executable header for x86, or call opcodes far more
//     often than chance): the call filter, with jumps too for 32-bit code;
//   - 16-bit (and 8-bit) PCM in a WAVE file: the audio predictor over its
//     sample frames;
//   - 24-bit uncompressed bitmaps: the image predictor over their rows;
//   - other binary data made of fixed-width records: the delta filter with
//     the record width whose differences are least random;
//   - anything else: the call filter on those blocks that are dense in
//     calls (code inside other data); text and packed data get none.
// Sound, images and records are filtered only when a trial compression of
// the sample says it pays.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "kaz/filter/filter_transforms.h"

namespace kazlz {

// What to filter of a file and how: the bytes [start, end) go through the
// setting's transform in blocks of blockSize bytes (the last may be
// shorter); the bytes before (a header) and after are stored as they are.
struct FilterPlan {
  FilterSetting setting;   // type 0: the file is not filtered
  uint64_t start = 0;
  uint64_t end = 0;
  uint32_t blockSize = 0;  // whole records (frames, rows) within the routine's limit
  // Only the blocks that LooksLikeX86Block are filtered (files that are
  // not code as a whole).
  bool eachBlock = false;
};

enum : uint32_t {
  FilterSampleSize = 1 << 16,  // the first bytes of a file the choice looks at
  FilterMinFileSize = 256,     // smaller files gain less than a record costs
};

// The plan for a file of fileSize bytes whose first headSize bytes are
// head (all of them, or at least FilterSampleSize).
FilterPlan ChooseFilter(const uint8_t* head, size_t headSize, uint64_t fileSize);

// The x86 part of the choice, on its own: an executable header for x86, or
// call opcodes (E8) at least four times as often as in random bytes.
// Sets *wide for 64-bit code, where jump operands are not worth converting.
bool LooksLikeX86(const uint8_t* data, size_t size, bool* wide);
// The same by call density alone, for one block.
bool LooksLikeX86Block(const uint8_t* data, size_t size);

}  // namespace kazlz
