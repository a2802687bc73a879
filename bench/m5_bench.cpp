// Packed sizes of kaz's -mppm (order 6, 16 MiB) and -m5 (LZ or PPM,
// whichever kaz's trial picks, with the model -m5 takes for the size)
// against xz -6 (liblzma's preset 6) on each corpus of bench/make_corpus.sh,
// each corpus packed as one file. Every packed stream is decoded again by
// the installer's decoder and compared before its numbers count.
//   m5_bench [corpus folder, default bench/corpus] [MiB per corpus, default all]
// Lines (bytes; ratio = peer/ours, higher is better):
//   RESULT mppm_size_<corpus> ours=<bytes> peer=<xz bytes> ratio=<peer/ours>
//   RESULT m5_size_<corpus> ours=<bytes> peer=<xz bytes> ratio=<peer/ours>
#include <stdio.h>
#include <string.h>

#include "bench_util.h"
#include "decode_check.h"
#include "kaz/lz_encoder.h"
#include "kaz/method_choice.h"
#include "kaz/ppm_encoder.h"
#include "xz_peer.h"

namespace {

using bench::Bytes;

// One file's stream: PPM with this model, or LZ at -m5 (order 0).
bool Pack(const Bytes& data, uint32_t order, uint32_t memoryMb, Bytes& packed) {
  packed.clear();
  if (order) {
    PpmEncoder encoder(order, memoryMb, bench::Collect, &packed);
    if (!encoder.usable()) return false;
    encoder.startEntry(false);
    encoder.feed(data.data(), data.size());
    encoder.finishEntry();
  } else {
    LzEncoder encoder(5, bench::Collect, &packed);
    encoder.startEntry(false);
    encoder.feed(data.data(), data.size());
    encoder.finishEntry();
  }
  return bench::DecodesTo(packed, data);
}

void Result(const char* name, const char* corpus, size_t ours, size_t peer) {
  printf("RESULT %s_%s ours=%zu peer=%zu ratio=%.4f (bytes, peer xz -6, ratio peer/ours)\n", name, corpus, ours,
         peer, (double)peer / ours);
}

}  // namespace

int main(int argc, char** argv) {
  bench::CorpusArgs args = bench::ParseCorpusArgs(argc, argv);
  bool any = false;
  for (const char* corpus : bench::Corpora) {
    Bytes data, packed;
    if (!bench::LoadCorpus(args, corpus, data)) continue;
    any = true;
    const char* how = "";
    size_t xz = bench::XzSize(data, &how);
    printf("%s: %zu bytes; xz -6 %zu (%s)\n", corpus, data.size(), xz, how);

    if (!Pack(data, 6, 16, packed)) {
      printf("MISMATCH %s -mppm: the decoder does not give the input back\n", corpus);
      return 1;
    }
    size_t mppm = packed.size();
    printf("  -mppm (order 6, 16 MiB): %zu\n", mppm);

    // As kaz a -m5 does for one file: the trial on its first bytes, then
    // the whole file by the coder chosen.
    size_t sample = data.size() < (size_t)ChoiceSampleSize ? data.size() : (size_t)ChoiceSampleSize;
    CoderTrials trials;
    CoderChoice choice = ChooseCoder(trials, data.data(), sample, false, data.size(), nullptr);
    if (!Pack(data, choice.ppmOrder, choice.ppmMemoryMb, packed)) {
      printf("MISMATCH %s -m5: the decoder does not give the input back\n", corpus);
      return 1;
    }
    size_t m5 = packed.size();
    printf("  -m5: trial on %zu bytes: LZ %zu, PPM %zu, LZ with text regions PPM %zu -> %s", choice.sampled,
           choice.lzBytes, choice.ppmBytes, choice.regionBytes,
           choice.ppmOrder ? "PPM" : choice.textPpmOrder ? "regions" : "LZ");
    if (choice.ppmOrder) printf(" (order %u, %u MiB)", choice.ppmOrder, choice.ppmMemoryMb);
    printf(": %zu\n", m5);
    if (xz) {
      Result("mppm_size", corpus, mppm, xz);
      Result("m5_size", corpus, m5, xz);
    }
    fflush(stdout);
  }
  return any ? 0 : 1;
}
