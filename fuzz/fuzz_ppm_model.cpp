// Feeds arbitrary bytes to the PPM model as a sequence of blocks: a block
// header, then bytes decoded until -1, the end escape (escape, 2) or a cap;
// the next header follows wherever the model stopped reading, so restarts,
// continuations, escape changes and releases all meet damaged data and the
// state that damaged data left behind.
// Byte 0: its low four bits all set release the model first (else the
// model of the previous input goes on, as the installer's one model does
// from entry to entry). To keep runs fast: restarting headers always ask
// for 1 MiB (so the block is reused); releases are rare (each costs a fresh
// block of 1 MiB, its mapping and its page faults); at most 128 bytes are
// decoded per input (PPM costs microseconds a byte under the sanitizers
// and the comparison tracing); a block ends a little past the end of the
// input. Any input must decode without a fault; what it decodes to does
// not matter.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decode/ppm_model.h"

namespace {
const size_t MaxInput = 1 << 20;
const uint32_t MaxBlocks = 8;
const uint32_t MaxBytesPerBlock = 1 << 12;
// Bytes of all blocks together: a skewed model turns a few bits into
// thousands of bytes, which tell the fuzzer nothing new (a model that
// goes on from input to input still fills its memory and restarts).
const uint32_t MaxBytesPerInput = 1 << 7;
// Past the end of the input the model reads zeros; a few are enough to
// reach every path, more only make the run slow.
const uint32_t ZerosAfterEnd = 16;
uint8_t Input[MaxInput];
uint32_t zerosRead;

int32_t Zeros(PpmInput*) {
  ++zerosRead;
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (size > MaxInput) size = MaxInput;
  memcpy(Input, data, size);
  static PpmModel model;
  if ((Input[0] & 0x0F) == 0x0F) model.release();
  model.input.refill = Zeros;
  uint32_t escape = 2;
  size_t pos = 1;
  zerosRead = 0;
  uint32_t decoded = 0;
  for (uint32_t block = 0; block < MaxBlocks && pos < size && zerosRead < ZerosAfterEnd && decoded < MaxBytesPerInput;
       ++block) {
    if ((Input[pos] & 0x20) && pos + 1 < size) Input[pos + 1] = 0;
    model.input.next = Input + pos;
    model.input.end = Input + size;
    if (model.startBlock(&escape) == PpmBlockReady) {
      for (uint32_t n = 0; n < MaxBytesPerBlock && zerosRead < ZerosAfterEnd && decoded < MaxBytesPerInput;
           ++n, ++decoded) {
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
