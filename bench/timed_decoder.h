// The installer's decoder timed from and into memory, as the benchmarks
// run it: one entry, or a corpus cut into entries (non-solid, each with its
// own stream), the output checked against the input.
#pragma once
#include <vector>

#include "bench_util.h"
#include "decode/lz_decoder.h"
#include "decode/memory_io.h"

namespace bench {

// One entry's place in the corpus.
struct Span {
  size_t start;
  size_t size;
};

struct TimedDecoder {
  MemoryDecodeIo io;
  LzDecoder decoder;
  Bytes room;
  TimedDecoder() {
    decoder.create(&io);
    decoder.initWindow();
  }
  // Thread seconds for decoding every entry; false when any entry does not
  // give its part of `data` back.
  bool run(const std::vector<Bytes>& packed, const Bytes& data, const std::vector<Span>& files, double* seconds) {
    room.assign(data.size(), 0);
    double t = ThreadSeconds();
    for (size_t i = 0; i < files.size(); ++i) {
      io.setInput(packed[i].data(), (int64_t)packed[i].size());
      io.setOutput(room.data() + files[i].start, files[i].size);
      decoder.destSize = (int64_t)files[i].size;
      decoder.decodeEntry(29, false);
      if (io.outputRoom != 0) return false;
    }
    *seconds = ThreadSeconds() - t;
    return room == data;
  }
  bool run(const Bytes& packed, const Bytes& data, double* seconds) {
    return run(std::vector<Bytes>{packed}, data, std::vector<Span>{{0, data.size()}}, seconds);
  }
};

}  // namespace bench
