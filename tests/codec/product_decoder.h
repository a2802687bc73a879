// The installer's own decoder run on a packed buffer through a memory data
// pipe, one decoder for a whole run of entries as extraction uses it.
#pragma once
#include <stdint.h>

#include <vector>

#include "decode/lz_decoder.h"
#include "extract/data_pipe.h"

class ProductDecoder {
 public:
  ProductDecoder() {
    decoder.create(&pipe);
    decoder.initWindow();
  }
  std::vector<uint8_t> decode(const std::vector<uint8_t>& packed, bool solid, size_t size) {
    std::vector<uint8_t> room(size + 1);  // one spare byte shows output beyond the size
    pipe.reset();
    pipe.showProgress = false;
    pipe.setMemoryInput(packed.data(), (int64_t)packed.size());
    pipe.setMemoryOutput(room.data(), (uint32_t)room.size());
    decoder.destSize = (int64_t)size;
    decoder.decodeEntry(29, solid);
    room.resize(room.size() - pipe.memoryRoom);
    return room;
  }

 private:
  DataPipe pipe;
  LzDecoder decoder;
};
