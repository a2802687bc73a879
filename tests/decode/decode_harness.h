// Runs the product decoder on a packed buffer through memory input and
// output, with the CRC kept as extraction keeps it.
#pragma once
#include <stdint.h>

#include <vector>

#include "decode/lz_decoder.h"
#include "decode/memory_io.h"

namespace lztest {

struct Decoded {
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;  // complemented CRC-32 of what the pipe saw
  bool memoryFailed = false;  // decodeEntry said memory could not be had
};

class FastDecoder {
 public:
  explicit FastDecoder(size_t capacity = 16u << 20) : room(capacity) {
    decoder.create(&io);
    decoder.initWindow();
  }
  Decoded decode(const std::vector<uint8_t>& packed, int version, bool solid, int64_t destSize) {
    io.setInput(packed.data(), (int64_t)packed.size());
    io.setOutput(room.data(), room.size());
    decoder.destSize = destSize;
    bool enoughMemory = decoder.decodeEntry(version, solid);
    Decoded d;
    d.memoryFailed = !enoughMemory;
    d.bytes.assign(room.begin(), room.begin() + (room.size() - io.outputRoom));
    d.crc = ~io.crc;
    return d;
  }
  Decoded decode(const std::vector<uint8_t>& packed, int64_t destSize = INT64_MAX) {
    return decode(packed, 29, false, destSize);
  }
  MemoryDecodeIo io;
  LzDecoder decoder;
  std::vector<uint8_t> room;
};

}  // namespace lztest
