// Decoding speed of the installer's LZ decoder against zlib's inflate and
// libdeflate, on the corpora of bench/make_corpus.sh. Our side: the file
// packed by kaz's encoder at level 3, decoded from and into memory with the
// CRC on, as during extraction. The peers: the same file packed by zlib at
// level 9 and inflated by zlib (with its own checksum), and packed by
// libdeflate at level 12 as raw deflate and decompressed by libdeflate (no
// checksum). Best of several runs each, taking turns, timed in CPU time of
// the thread.
//   lz_decode_bench [corpus folder, default bench/corpus] [MiB per corpus, default all]
// Lines: RESULT lz_decode_<corpus> ours=<MB/s> peer=<MB/s> ratio=<ours/peer>
// against zlib, RESULT lz_decode_<corpus>_vs_libdeflate likewise;
// MB/s = 10^6 bytes of output per second; higher is better.
#include <stdio.h>
#include <string.h>

#include <string>

#include "bench_util.h"
#include "kaz/lz/lz_encoder.h"
#include "libdeflate_peer.h"
#include "support/crc32.h"
#include "timed_decoder.h"
#include "zlib_peer.h"

namespace {

using bench::Bytes;

const int Runs = 9;

// The peers' steps, each with its message on failure: packing the corpus,
// and one timed run that keeps the best time.
template <class Peer>
bool PackPeer(Peer& peer, const Bytes& data, const char* name, const char* corpus) {
  if (peer.pack(data)) return true;
  printf("%s failed on %s\n", name, corpus);
  return false;
}

template <class Peer>
bool RunPeer(Peer& peer, const Bytes& data, double* best, const char* name, const char* corpus) {
  double seconds;
  if (!peer.run(data, &seconds)) {
    printf("%s failed on %s\n", name, corpus);
    return false;
  }
  if (seconds < *best) *best = seconds;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bench::CorpusArgs args = bench::ParseCorpusArgs(argc, argv);
  Crc32InitTable();
  bool any = false;
  for (const char* corpus : bench::Corpora) {
    Bytes data;
    if (!bench::LoadCorpus(args, corpus, data)) continue;
    any = true;
    Bytes packed;
    {
      LzEncoder enc(3, bench::Collect, &packed);
      enc.startEntry(false);
      enc.feed(data.data(), data.size());
      enc.finishEntry();
    }
    double mb = data.size() / 1e6;
    double ours = 1e30, seconds;
    bench::TimedDecoder decoder;
#if KAZ_HAVE_ZLIB
    double peer = 1e30;
    bench::ZlibPeer zlib;
    if (!PackPeer(zlib, data, "zlib", corpus)) return 1;
#endif
#if KAZ_HAVE_LIBDEFLATE
    double fast = 1e30;
    bench::LibdeflatePeer libdeflate;
    if (!PackPeer(libdeflate, data, "libdeflate", corpus)) return 1;
#endif
    // They take turns, so that all see the same machine.
    for (int run = 0; run < Runs; ++run) {
      if (!decoder.run(packed, data, &seconds)) {
        printf("MISMATCH %s: the decoder does not give the input back\n", corpus);
        return 1;
      }
      if (seconds < ours) ours = seconds;
#if KAZ_HAVE_ZLIB
      if (!RunPeer(zlib, data, &peer, "zlib", corpus)) return 1;
#endif
#if KAZ_HAVE_LIBDEFLATE
      if (!RunPeer(libdeflate, data, &fast, "libdeflate", corpus)) return 1;
#endif
    }
#if KAZ_HAVE_ZLIB
    printf("%s: %zu bytes; kaz -m3 %zu packed, %.1f MB/s; zlib -9 %zu packed, inflate %.1f MB/s\n", corpus,
           data.size(), packed.size(), mb / ours, zlib.packed.size(), mb / peer);
    printf("RESULT lz_decode_%s ours=%.1f peer=%.1f ratio=%.2f\n", corpus, mb / ours, mb / peer, peer / ours);
#else
    printf("%s: %zu bytes; kaz -m3 %zu packed, %.1f MB/s (no zlib to compare with)\n", corpus, data.size(),
           packed.size(), mb / ours);
#endif
#if KAZ_HAVE_LIBDEFLATE
    printf("%s: libdeflate -12 %zu packed, %.1f MB/s (ours with the CRC-32 of the output, libdeflate without)\n",
           corpus, libdeflate.packed.size(), mb / fast);
    printf("RESULT lz_decode_%s_vs_libdeflate ours=%.1f peer=%.1f ratio=%.2f (MB/s of output; ours includes CRC-32, "
           "the peer's does not)\n",
           corpus, mb / ours, mb / fast, fast / ours);
#endif
    fflush(stdout);
  }
  return any ? 0 : 1;
}
