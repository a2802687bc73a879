// The peer of the decoding benchmarks: zlib -9 packing and inflate of the
// same bytes, timed in CPU time of the thread like our side.
#pragma once
#if KAZ_HAVE_ZLIB
#include <zlib.h>

#include "bench_util.h"

namespace bench {

struct ZlibPeer {
  Bytes packed, room;
  bool pack(const Bytes& original) {
    uLongf bound = compressBound((uLong)original.size());
    packed.resize(bound);
    if (compress2(packed.data(), &bound, original.data(), (uLong)original.size(), 9) != Z_OK) return false;
    packed.resize(bound);
    return true;
  }
  // Seconds for one inflate; false when the output is not the input.
  bool run(const Bytes& original, double* seconds) {
    room.assign(original.size(), 0);
    uLongf n = (uLongf)room.size();
    double t = ThreadSeconds();
    int rc = uncompress(room.data(), &n, packed.data(), (uLong)packed.size());
    *seconds = ThreadSeconds() - t;
    return rc == Z_OK && n == original.size() && room == original;
  }
};

}  // namespace bench
#endif
