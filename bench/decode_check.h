// The benchmarks' check that a packed stream is worth its numbers: the
// installer's decoder, as one non-solid entry, gives the input back.
#pragma once
#include <string.h>

#include "bench_util.h"
#include "decode/lz_decoder.h"
#include "decode/memory_io.h"

namespace bench {

inline bool DecodesTo(const Bytes& packed, const Bytes& original) {
  MemoryDecodeIo io;
  LzDecoder decoder;
  decoder.create(&io);
  decoder.initWindow();
  Bytes room(original.size() + 1);
  io.setInput(packed.data(), (int64_t)packed.size());
  io.setOutput(room.data(), room.size());
  decoder.destSize = (int64_t)original.size();
  decoder.decodeEntry(29, false);
  size_t n = room.size() - io.outputRoom;
  return n == original.size() && memcmp(room.data(), original.data(), n) == 0;
}

}  // namespace bench
