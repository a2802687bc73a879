// What the benchmarks share: their clocks, the corpus files that
// bench/make_corpus.sh makes, and a sink that collects packed bytes.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

typedef std::vector<uint8_t> Bytes;

// Wall-clock seconds, for runs that wait on other programs or on the disk.
inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of this thread: the machine is shared, and time spent waiting
// for a core says nothing about the code measured.
inline double ThreadSeconds() {
  struct timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// At most cap bytes of a file; false when it is missing or empty.
inline bool ReadFile(const std::string& path, size_t cap, Bytes& out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out.resize(cap);
  size_t n = fread(out.data(), 1, cap, f);
  fclose(f);
  out.resize(n);
  return n > 0;
}

// An encoder's output sink: appends to the Bytes behind context.
inline void Collect(void* context, const uint8_t* data, size_t size) {
  Bytes* b = static_cast<Bytes*>(context);
  b->insert(b->end(), data, data + size);
}

// The corpus benchmarks' command line:
//   [corpus folder, default bench/corpus] [MiB per corpus, default all]
struct CorpusArgs {
  std::string dir;
  size_t cap;  // bytes read of each corpus file
};

inline CorpusArgs ParseCorpusArgs(int argc, char** argv) {
  CorpusArgs a;
  a.dir = argc > 1 ? argv[1] : "bench/corpus";
  a.cap = argc > 2 ? (size_t)atoi(argv[2]) << 20 : (size_t)1 << 31;
  return a;
}

const char* const Corpora[] = {"text", "binary", "mixed"};

inline std::string CorpusPath(const CorpusArgs& a, const char* corpus) { return a.dir + "/" + corpus; }

// One corpus file, cut at the cap; when it is missing, says how to make it.
inline bool LoadCorpus(const CorpusArgs& a, const char* corpus, Bytes& out) {
  std::string path = CorpusPath(a, corpus);
  if (ReadFile(path, a.cap, out)) return true;
  fprintf(stderr, "no corpus %s (make it with bench/make_corpus.sh %s)\n", path.c_str(), a.dir.c_str());
  return false;
}

}  // namespace bench
