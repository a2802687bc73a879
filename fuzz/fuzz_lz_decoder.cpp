// Feeds arbitrary bytes to the LZ decoder as the packed data of one entry.
// Byte 0 chooses the entry's flags, byte 1 its unpacked size:
//   bit 0     solid (continue the state the previous input left)
//   bit 1     version 36 instead of 29
//   bits 2..3 size: 0 unlimited, 1 byte1 * 64, 2 byte1 * 4096, 3 4 MiB + byte1 * 64
// Output goes into a capped memory sink. Any input must decode without a
// fault; what it decodes to does not matter here.
#include <stddef.h>
#include <stdint.h>

#include "decode/buffer_decoder.h"

namespace {
const uint32_t SinkSize = 8u << 20;
uint8_t Sink[SinkSize];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static BufferDecoder decoder;
  if (!decoder.lz.state && !decoder.create()) return 0;
  uint8_t flags = data[0], sizeByte = data[1];
  EntryCoding entry;
  switch ((flags >> 2) & 3) {
    case 0: entry.size = SinkSize; break;
    case 1: entry.size = (int64_t)sizeByte * 64; break;
    case 2: entry.size = (int64_t)sizeByte * 4096; break;
    default: entry.size = 0x400000 + (int64_t)sizeByte * 64; break;
  }
  entry.solid = (flags & 1) != 0;
  entry.version = (flags & 2) ? 36 : 29;
  decoder.decode(data + 2, size - 2, Sink, SinkSize, nullptr, entry);
  return 0;
}
