// Feeds arbitrary bytes to the LZ decoder as the packed data of one entry.
// Byte 0 chooses the entry's flags, byte 1 its unpacked size:
//   bit 0     solid (continue the state the previous input left)
//   bit 1     version 36 instead of 29
//   bits 2..3 size: 0 the sink's size, 1 byte1 * 64, 2 byte1 * 256,
//             3 the sink's size + byte1 * 64 (more than fits)
// Output goes into a memory sink of 64 KiB: enough for every path, small
// enough that an input of a few matches cannot keep a run busy (solid
// inputs carry the window on, so its wrap is still reached). The decoder
// flushes every sink's worth, so that it notices a passed size or a full
// sink after 64 KiB of decoding rather than a window's 4 MiB. Any input must
// decode without a fault; what it decodes to does not matter here.
#include <stddef.h>
#include <stdint.h>

#include "decode/buffer_decoder.h"

namespace {
const uint32_t SinkSize = 1u << 16;
uint8_t Sink[SinkSize];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static BufferDecoder decoder;
  if (!decoder.lz.state) {
    if (!decoder.create()) return 0;
    decoder.lz.setFlushChunk(SinkSize);
  }
  uint8_t flags = data[0], sizeByte = data[1];
  EntryCoding entry;
  switch ((flags >> 2) & 3) {
    case 0: entry.size = SinkSize; break;
    case 1: entry.size = (int64_t)sizeByte * 64; break;
    case 2: entry.size = (int64_t)sizeByte * 256; break;
    default: entry.size = SinkSize + (int64_t)sizeByte * 64; break;
  }
  entry.solid = (flags & 1) != 0;
  entry.version = (flags & 2) ? 36 : 29;
  decoder.decode(data + 2, size - 2, Sink, SinkSize, nullptr, entry);
  return 0;
}
