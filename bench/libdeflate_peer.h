// The second peer of the LZ decoding benchmark: libdeflate packing the same
// bytes as raw deflate at its level 12 and decompressing its own output,
// timed in CPU time of the thread like our side. libdeflate checks no
// checksum on raw deflate, so its figure carries no CRC; ours does.
#pragma once
#if KAZ_HAVE_LIBDEFLATE
#include <libdeflate.h>

#include "bench_util.h"

namespace bench {

struct LibdeflatePeer {
  Bytes packed, room;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~LibdeflatePeer() { libdeflate_free_decompressor(d); }
  bool pack(const Bytes& original) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(12);
    if (!c || !d) return false;
    packed.resize(libdeflate_deflate_compress_bound(c, original.size()));
    size_t n = libdeflate_deflate_compress(c, original.data(), original.size(), packed.data(), packed.size());
    libdeflate_free_compressor(c);
    packed.resize(n);
    return n > 0;
  }
  // Seconds for one decompression; false when the output is not the input.
  bool run(const Bytes& original, double* seconds) {
    room.assign(original.size(), 0);
    size_t n = 0;
    double t = ThreadSeconds();
    libdeflate_result rc =
        libdeflate_deflate_decompress(d, packed.data(), packed.size(), room.data(), room.size(), &n);
    *seconds = ThreadSeconds() - t;
    return rc == LIBDEFLATE_SUCCESS && n == original.size() && room == original;
  }
};

}  // namespace bench
#endif
