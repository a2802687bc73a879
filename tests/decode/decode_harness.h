// Runs the product decoder on a packed buffer through a memory data pipe,
// the way extraction runs it (CRC on).
#pragma once
#include <stdint.h>

#include <vector>

#include "decode/lz_decoder.h"
#include "extract/data_pipe.h"

namespace lztest {

struct Decoded {
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;  // complemented CRC-32 of what the pipe saw
};

class FastDecoder {
 public:
  explicit FastDecoder(size_t capacity = 16u << 20) : room(capacity) {
    decoder.create(&pipe);
    decoder.initWindow();
  }
  Decoded decode(const std::vector<uint8_t>& packed, int version, bool solid, int64_t destSize) {
    pipe.reset();
    pipe.showProgress = false;
    pipe.setMemoryInput(packed.data(), (int64_t)packed.size());
    pipe.setMemoryOutput(room.data(), (uint32_t)room.size());
    decoder.destSize = destSize;
    decoder.decodeEntry(version, solid);
    Decoded d;
    d.bytes.assign(room.begin(), room.begin() + (room.size() - pipe.memoryRoom));
    d.crc = ~pipe.dataCrc;
    return d;
  }
  Decoded decode(const std::vector<uint8_t>& packed, int64_t destSize = INT64_MAX) {
    return decode(packed, 29, false, destSize);
  }
  DataPipe pipe;
  LzDecoder decoder;
  std::vector<uint8_t> room;
};

}  // namespace lztest
