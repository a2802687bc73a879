// Compression by kaz's LZ encoder at -m1, -m3 and -m5 against the gzip and
// xz programs on the same corpus files (bench/make_corpus.sh), each timed in
// the same run. Every packed stream is decoded again by the installer's
// decoder and compared before its numbers count.
//   lz_encode_bench [corpus folder, default bench/corpus] [MiB per corpus, default all]
// Speed lines: MB/s (10^6 bytes of input per second, best of three runs at
// -m1..-m3 and for gzip -6), peer gzip -6.
// Size lines: packed bytes, peer gzip -9, ratio = peer/ours (higher is better).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bench_util.h"
#include "decode_check.h"
#include "kaz/lz/lz_encoder.h"

namespace {

using bench::Bytes;

struct Peer {
  double seconds;
  size_t bytes;
};

// Runs a compressor program on the file, output to a scratch file.
Peer RunProgram(const std::string& command, const std::string& file, const std::string& scratch) {
  std::string line = command + " -c '" + file + "' > '" + scratch + "'";
  double t = bench::WallSeconds();
  if (system(line.c_str()) != 0) {
    fprintf(stderr, "failed: %s\n", line.c_str());
    exit(1);
  }
  Peer p{bench::WallSeconds() - t, 0};
  Bytes packed;
  bench::ReadFile(scratch, (size_t)1 << 31, packed);
  p.bytes = packed.size();
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  bench::CorpusArgs args = bench::ParseCorpusArgs(argc, argv);
  std::string scratch = args.dir + "/.lz_encode_bench.tmp";
  bool any = false;
  for (const char* corpus : bench::Corpora) {
    Bytes data;
    if (!bench::LoadCorpus(args, corpus, data)) continue;
    any = true;
    std::string file = bench::CorpusPath(args, corpus);
    if (data.size() == args.cap) {  // cut: let the peers see the same bytes
      file = scratch + ".in";
      FILE* f = fopen(file.c_str(), "wb");
      fwrite(data.data(), 1, data.size(), f);
      fclose(f);
    }
    double mb = data.size() / 1e6;
    // Speeds are the best of three runs (ours at -m1..-m3 too), so that a
    // moment of load on the machine does not decide the comparison.
    Peer gzip6 = RunProgram("gzip -6", file, scratch);
    for (int run = 1; run < 3; run++) {
      Peer again = RunProgram("gzip -6", file, scratch);
      if (again.seconds < gzip6.seconds) gzip6 = again;
    }
    Peer gzip9 = RunProgram("gzip -9", file, scratch);
    Peer xz6 = RunProgram("xz -6 -T1", file, scratch);
    printf("%s: %zu bytes; gzip -6 %zu (%.1f MB/s), gzip -9 %zu (%.1f MB/s), xz -6 %zu (%.1f MB/s)\n", corpus,
           data.size(), gzip6.bytes, mb / gzip6.seconds, gzip9.bytes, mb / gzip9.seconds, xz6.bytes,
           mb / xz6.seconds);
    for (int level = 1; level <= 5; level++) {
      Bytes packed;
      double seconds = 1e9;
      for (int run = 0; run < (level <= 3 ? 3 : 1); run++) {
        packed.clear();
        packed.reserve(data.size() / 2);
        double t = bench::WallSeconds();
        {
          LzEncoder enc(level, bench::Collect, &packed);
          enc.startEntry(false);
          for (size_t at = 0; at < data.size(); at += 1 << 20)
            enc.feed(data.data() + at, data.size() - at < (1 << 20) ? data.size() - at : 1 << 20);
          enc.finishEntry();
        }
        double took = bench::WallSeconds() - t;
        if (took < seconds) seconds = took;
      }
      if (!bench::DecodesTo(packed, data)) {
        printf("MISMATCH %s -m%d: the decoder does not give the input back\n", corpus, level);
        return 1;
      }
      double speed = mb / seconds;
      printf("  -m%d: %zu bytes (%.2f%%), %.2f MB/s\n", level, packed.size(), 100.0 * packed.size() / data.size(),
             speed);
      if (level == 2 || level == 4) continue;
      printf("RESULT lz_encode_%s_m%d_speed ours=%.2f peer=%.2f ratio=%.3f (MB/s, peer gzip -6)\n", corpus, level,
             speed, mb / gzip6.seconds, speed * gzip6.seconds / mb);
      printf("RESULT lz_encode_%s_m%d_size ours=%zu peer=%zu ratio=%.4f (bytes, peer gzip -9, ratio peer/ours)\n",
             corpus, level, packed.size(), gzip9.bytes, (double)gzip9.bytes / packed.size());
      if (level == 5)
        printf("RESULT lz_encode_%s_m5_size_vs_xz ours=%zu peer=%zu ratio=%.4f (bytes, peer xz -6, ratio peer/ours)\n",
               corpus, packed.size(), xz6.bytes, (double)xz6.bytes / packed.size());
    }
    fflush(stdout);
  }
  remove(scratch.c_str());
  remove((scratch + ".in").c_str());
  return any ? 0 : 1;
}
