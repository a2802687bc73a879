// The installer's own decoder run on a packed buffer through memory input
// and output, one decoder for a whole run of entries as extraction uses it.
#pragma once
#include <stdint.h>

#include <vector>

#include "decode/lz_decoder.h"
#include "decode/memory_io.h"

class ProductDecoder {
 public:
  ProductDecoder() {
    decoder.create(&io);
    decoder.initWindow();
  }
  std::vector<uint8_t> decode(const std::vector<uint8_t>& packed, bool solid, size_t size) {
    std::vector<uint8_t> room(size + 1);  // one spare byte shows output beyond the size
    io.setInput(packed.data(), (int64_t)packed.size());
    io.setOutput(room.data(), room.size());
    decoder.destSize = (int64_t)size;
    decoder.decodeEntry(29, solid);
    room.resize(room.size() - io.outputRoom);
    return room;
  }

  const LzDecoder& lz() const { return decoder; }

 private:
  MemoryDecodeIo io;
  LzDecoder decoder;
};
