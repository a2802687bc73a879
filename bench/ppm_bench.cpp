// PPM on the text corpus of bench/make_corpus.sh, at order 6 with 16 MiB of
// model memory (kaz's PPM encoder, repeats on):
//   - decoding speed against libbz2 decompressing `bzip2 -9` of the same
//     text. Our side: the model's bytes with the escape sequences carried
//     out into a flat output buffer, as the installer's decoder does with
//     its window. Best of several runs each, taking turns, timed in CPU
//     time of the thread;
//   - packed size against xz -6 (liblzma's preset 6, or the xz program
//     when liblzma is missing).
//   ppm_bench [corpus folder, default bench/corpus] [MiB of text, default all]
// Lines:
//   RESULT ppm_decode_text ours=<MB/s> peer=<MB/s> ratio=<ours/peer>
//   RESULT ppm_size_text ours=<original/packed> peer=<original/packed> ratio=<ours/peer>
// MB/s = 10^6 bytes of output per second; higher is better for both.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bench_util.h"
#include "xz_peer.h"
#include "decode/ppm_model.h"
#include "kaz/ppm/ppm_encoder.h"
#if KAZ_HAVE_BZIP2
#include <bzlib.h>
#endif

namespace {

using bench::Bytes;

const int Runs = 5;
const uint32_t Order = 6, MemoryMb = 16;

int32_t NoMoreInput(PpmInput*) { return 0; }

// The model and the escape handling of a PPM block, into `room`.
bool DecodeOurs(const Bytes& packed, Bytes& room, double* seconds) {
  PpmModel model;
  model.input.next = packed.data();
  model.input.end = packed.data() + packed.size();
  model.input.refill = NoMoreInput;
  uint32_t escape = 2;
  uint8_t* out = room.data();
  uint8_t* end = out + room.size();
  double t = bench::ThreadSeconds();
  if (model.startBlock(&escape) != PpmBlockReady) return false;
  for (;;) {
    int32_t x = model.decodeByte();
    if (x < 0) return false;
    if ((uint32_t)x != escape) {
      if (out == end) return false;
      *out++ = (uint8_t)x;
      continue;
    }
    int32_t command = model.decodeByte();
    if (command == 2) break;
    uint32_t distance = 1, length = 1;
    if (command == 4) {
      int32_t b[4];
      for (int32_t& v : b) v = model.decodeByte();
      distance = ((uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | (uint32_t)b[2]) + 2;
      length = (uint32_t)b[3] + 32;
    } else if (command == 5) {
      length = (uint32_t)model.decodeByte() + 4;
    } else {
      if (out == end) return false;
      *out++ = (uint8_t)escape;
      continue;
    }
    if ((size_t)(end - out) < length || (size_t)(out - room.data()) < distance) return false;
    for (uint32_t k = 0; k < length; ++k, ++out) *out = out[-(ptrdiff_t)distance];
  }
  *seconds = bench::ThreadSeconds() - t;
  room.resize((size_t)(out - room.data()));
  return true;
}

#if KAZ_HAVE_BZIP2
struct Bzip2 {
  Bytes packed, room;
  bool pack(const Bytes& original) {
    unsigned int n = (unsigned int)(original.size() + original.size() / 100 + 600);
    packed.resize(n);
    if (BZ2_bzBuffToBuffCompress((char*)packed.data(), &n, (char*)original.data(), (unsigned int)original.size(), 9,
                                 0, 0) != BZ_OK)
      return false;
    packed.resize(n);
    return true;
  }
  bool run(const Bytes& original, double* seconds) {
    room.assign(original.size(), 0);
    unsigned int n = (unsigned int)room.size();
    double t = bench::ThreadSeconds();
    int rc = BZ2_bzBuffToBuffDecompress((char*)room.data(), &n, (char*)packed.data(), (unsigned int)packed.size(), 0, 0);
    *seconds = bench::ThreadSeconds() - t;
    return rc == BZ_OK && n == original.size() && room == original;
  }
};
#endif

}  // namespace

int main(int argc, char** argv) {
  bench::CorpusArgs args = bench::ParseCorpusArgs(argc, argv);
  Bytes data;
  if (!bench::LoadCorpus(args, "text", data)) return 1;
  double mb = data.size() / 1e6;

  Bytes packed;
  PpmEncoderStats stats;
  {
    PpmEncoder encoder(Order, MemoryMb, bench::Collect, &packed);
    double t = bench::ThreadSeconds();
    encoder.startEntry(false);
    encoder.feed(data.data(), data.size());
    encoder.finishEntry();
    t = bench::ThreadSeconds() - t;
    stats = encoder.stats();
    printf("text: %zu bytes; PPM order %u, %u MiB: %zu packed (%.3f bits/byte), encoded at %.1f MB/s\n", data.size(),
           Order, MemoryMb, packed.size(), 8.0 * packed.size() / data.size(), mb / t);
    printf("  %llu bytes by the model, %llu repeats of %llu bytes, %llu runs of %llu bytes, %llu model restarts\n",
           (unsigned long long)stats.literals, (unsigned long long)stats.matches,
           (unsigned long long)stats.matchedBytes, (unsigned long long)stats.runs, (unsigned long long)stats.runBytes,
           (unsigned long long)stats.restarts);
    printf("  model bytes cost %.0f bytes (%.3f bits each), repeats %.0f bytes (%.1f bits each)\n",
           stats.literalPrice / 128.0, stats.literals ? stats.literalPrice / 16.0 / stats.literals : 0.0,
           stats.repeatPrice / 128.0,
           stats.matches + stats.runs ? stats.repeatPrice / 16.0 / (stats.matches + stats.runs) : 0.0);
  }

  double ours = 1e30, seconds;
  Bytes room;
#if KAZ_HAVE_BZIP2
  double peer = 1e30;
  Bzip2 bz;
  if (!bz.pack(data)) {
    printf("bzip2 failed\n");
    return 1;
  }
#endif
  for (int run = 0; run < Runs; ++run) {
    room.assign(data.size(), 0);
    if (!DecodeOurs(packed, room, &seconds) || room != data) {
      printf("MISMATCH: the PPM decoder does not give the input back\n");
      return 1;
    }
    if (seconds < ours) ours = seconds;
#if KAZ_HAVE_BZIP2
    if (!bz.run(data, &seconds)) {
      printf("bzip2 failed\n");
      return 1;
    }
    if (seconds < peer) peer = seconds;
#endif
  }
#if KAZ_HAVE_BZIP2
  printf("decoding: PPM %.1f MB/s; bzip2 -9 (%zu packed) %.1f MB/s\n", mb / ours, bz.packed.size(), mb / peer);
  printf("RESULT ppm_decode_text ours=%.1f peer=%.1f ratio=%.2f\n", mb / ours, mb / peer, peer / ours);
#else
  printf("decoding: PPM %.1f MB/s (no libbz2 to compare with)\n", mb / ours);
#endif

  const char* how = "";
  size_t xz = bench::XzSize(data, &how);
  if (xz) {
    printf("size: PPM %zu, xz -6 %zu (%s): PPM is %.1f%% %s\n", packed.size(), xz, how,
           100.0 * (packed.size() > xz ? packed.size() - xz : xz - packed.size()) / xz,
           packed.size() > xz ? "larger" : "smaller");
    printf("RESULT ppm_size_text ours=%.3f peer=%.3f ratio=%.3f\n", (double)data.size() / packed.size(),
           (double)data.size() / xz, (double)xz / packed.size());
  }
  return 0;
}
