// Packed sizes of kaz's -mppm (order 6, 16 MiB) and -m5 against xz -6
// (liblzma's preset 6) on each corpus of bench/make_corpus.sh, each corpus
// packed as one file. -m5 is what kaz a -m5 writes for that file: the
// trial's choice of LZ, PPM or LZ with the text regions through PPM, and
// the filters chosen by content, through the archive writer. Every packed
// stream is decoded again by the installer's decoder and compared before
// its numbers count.
//   m5_bench [corpus folder, default bench/corpus] [MiB per corpus, default all]
// Lines (bytes; ratio = peer/ours, higher is better):
//   RESULT mppm_size_<corpus> ours=<bytes> peer=<xz bytes> ratio=<peer/ours>
//   RESULT m5_size_<corpus> ours=<bytes> peer=<xz bytes> ratio=<peer/ours>
#include <stdio.h>
#include <string.h>

#include "bench_util.h"
#include "decode_check.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/writer/filter_stream.h"
#include "kaz/choice/method_choice.h"
#include "kaz/ppm/ppm_encoder.h"
#include "xz_peer.h"

namespace {

using bench::Bytes;

// -mppm's stream: PPM with this model.
bool PackPpm(const Bytes& data, uint32_t order, uint32_t memoryMb, Bytes& packed) {
  packed.clear();
  PpmEncoder encoder(order, memoryMb, bench::Collect, &packed);
  if (!encoder.usable()) return false;
  encoder.startEntry(false);
  encoder.feed(data.data(), data.size());
  encoder.finishEntry();
  return bench::DecodesTo(packed, data);
}

// -m5's entry for one file, as kaz a writes it (filters on), and its packed data.
bool PackM5(const Bytes& data, const CoderChoice& choice, Bytes& packed) {
  ArchiveWriter writer;
  EntryOptions e;
  e.name = "file";
  e.method = 0x35;
  e.ppmOrder = choice.ppmOrder;
  e.ppmMemoryMb = choice.ppmMemoryMb;
  e.textPpmOrder = choice.textPpmOrder;
  e.textPpmMemoryMb = choice.textPpmMemoryMb;
  writer.beginEntry(e);
  kazlz::FilteredFeeder feeder(writer, data.size(), true);
  const size_t Piece = 1 << 20;  // as kaz reads files
  for (size_t at = 0; at < data.size(); at += Piece)
    feeder.feed(data.data() + at, data.size() - at < Piece ? data.size() - at : Piece);
  feeder.finish();
  if (!writer.endEntry() || !writer.ok()) return false;
  const BlockInfo& entry = writer.blocks().back();
  const uint8_t* start = writer.bytes().data() + entry.offset + entry.headSize;
  packed.assign(start, start + entry.dataSize);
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

    if (!PackPpm(data, 6, 16, packed)) {
      printf("MISMATCH %s -mppm: the decoder does not give the input back\n", corpus);
      return 1;
    }
    size_t mppm = packed.size();
    printf("  -mppm (order 6, 16 MiB): %zu\n", mppm);

    // As kaz a -m5 does for one file: the trial on its first bytes, then
    // the whole file by the coder chosen.
    size_t sample = data.size() < (size_t)ChoiceSampleSize ? data.size() : (size_t)ChoiceSampleSize;
    CoderTrials trials;
    // Filters on, as at -m5; only a whole file is filtered in the trial.
    bool whole = sample == data.size();
    CoderChoice choice = ChooseCoder(trials, data.data(), sample, whole, data.size(), nullptr);
    if (!PackM5(data, choice, packed)) {
      printf("MISMATCH %s -m5: the decoder does not give the input back\n", corpus);
      return 1;
    }
    size_t m5 = packed.size();
    printf("  -m5: trial on %zu bytes: LZ %zu, PPM %zu, LZ with text regions PPM %zu -> %s", choice.sampled,
           choice.lzBytes, choice.ppmBytes, choice.regionBytes,
           choice.ppmOrder ? "PPM" : choice.textPpmOrder ? "regions" : "LZ");
    if (choice.ppmOrder) printf(" (order %u, %u MiB)", choice.ppmOrder, choice.ppmMemoryMb);
    if (choice.textPpmOrder) printf(" (text: order %u, %u MiB)", choice.textPpmOrder, choice.textPpmMemoryMb);
    printf(": %zu\n", m5);
    if (xz) {
      Result("mppm_size", corpus, mppm, xz);
      Result("m5_size", corpus, m5, xz);
    }
    fflush(stdout);
  }
  return any ? 0 : 1;
}
