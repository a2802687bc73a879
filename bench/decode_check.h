// The benchmarks' check that a packed stream is worth its numbers: the
// installer's decoder, as one non-solid entry, gives the input back.
#pragma once
#include <string.h>

#include "bench_util.h"
#include "decode/buffer_decoder.h"

namespace bench {

inline bool DecodesTo(const Bytes& packed, const Bytes& original) {
  BufferDecoder decoder;
  if (!decoder.create()) return false;
  Bytes room(original.size() + 1);
  EntryCoding entry;
  entry.size = (int64_t)original.size();
  size_t n = 0;
  DecodeResult result = decoder.decode(packed.data(), packed.size(), room.data(), room.size(), &n, entry);
  return result == DecodeEnd && n == original.size() && memcmp(room.data(), original.data(), n) == 0;
}

}  // namespace bench
