// The installer's decoder timed from and into memory, as the benchmarks
// run it: one entry, or a corpus cut into entries (non-solid, each with its
// own stream), the output checked against the input.
#pragma once
#include <vector>

#include "bench_util.h"
#include "decode/buffer_decoder.h"

namespace bench {

// One entry's place in the corpus.
struct Span {
  size_t start;
  size_t size;
};

struct TimedDecoder {
  BufferDecoder decoder;
  Bytes room;
  TimedDecoder() { decoder.create(); }
  // Thread seconds for decoding every entry; false when any entry does not
  // give its part of `data` back.
  bool run(const std::vector<Bytes>& packed, const Bytes& data, const std::vector<Span>& files, double* seconds) {
    room.assign(data.size(), 0);
    double t = ThreadSeconds();
    for (size_t i = 0; i < files.size(); ++i) {
      EntryCoding entry;
      entry.size = (int64_t)files[i].size;
      size_t n = 0;
      decoder.decode(packed[i].data(), packed[i].size(), room.data() + files[i].start, files[i].size, &n, entry);
      if (n != files[i].size) return false;
    }
    *seconds = ThreadSeconds() - t;
    return room == data;
  }
  bool run(const Bytes& packed, const Bytes& data, double* seconds) {
    return run(std::vector<Bytes>{packed}, data, std::vector<Span>{{0, data.size()}}, seconds);
  }
};

}  // namespace bench
