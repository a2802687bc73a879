// Feeds arbitrary bytes to the PPM model as a sequence of blocks: a block
// header, then bytes decoded until -1, the end escape (escape, 2) or a cap;
// the next header follows wherever the model stopped reading, so restarts,
// continuations, escape changes and releases all meet damaged data and the
// state that damaged data left behind. Memory bytes of restarting headers
// are cut to 1..4 MiB to keep runs fast. Any input must decode without a
// fault; what it decodes to does not matter here.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decode/ppm_model.h"

namespace {
const size_t MaxInput = 1 << 20;
const uint32_t MaxBlocks = 8;
const uint32_t MaxBytesPerBlock = 1 << 18;
uint8_t Input[MaxInput];

int32_t Zeros(PpmInput*) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxInput) size = MaxInput;
  memcpy(Input, data, size);
  static PpmModel model;
  model.release();  // every input starts without a model
  model.input.refill = Zeros;
  uint32_t escape = 2;
  size_t pos = 0;
  for (uint32_t block = 0; block < MaxBlocks && pos < size; ++block) {
    if ((Input[pos] & 0x20) && pos + 1 < size) Input[pos + 1] &= 3;
    model.input.next = Input + pos;
    model.input.end = Input + size;
    if (model.startBlock(&escape) == PpmBlockReady) {
      for (uint32_t n = 0; n < MaxBytesPerBlock; ++n) {
        int32_t x = model.decodeByte();
        if (x < 0) break;
        if ((uint32_t)x != escape) continue;
        int32_t command = model.decodeByte();
        if (command < 0 || command == 2) break;
      }
    }
    pos = (size_t)(model.input.next - Input);
  }
  return 0;
}
