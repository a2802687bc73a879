// The size peer of the compression benchmarks: xz -6 of the same bytes,
// by liblzma's preset 6 in this process, or the xz program when the
// library is missing.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "bench_util.h"
#if KAZ_HAVE_LZMA
#include <lzma.h>
#endif

namespace bench {

// Size of xz -6 of the data, and how it was made; 0 when neither way works.
inline size_t XzSize(const Bytes& data, const char** how) {
#if KAZ_HAVE_LZMA
  Bytes out(lzma_stream_buffer_bound(data.size()));
  size_t written = 0;
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), out.data(), &written,
                              out.size()) == LZMA_OK) {
    *how = "liblzma preset 6";
    return written;
  }
#endif
  char path[] = "/tmp/ppm_bench_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return 0;
  FILE* f = fdopen(fd, "wb");
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  std::string command = std::string("xz -6 -c ") + path + " | wc -c";
  FILE* p = popen(command.c_str(), "r");
  size_t n = 0;
  if (p) {
    if (fscanf(p, "%zu", &n) != 1) n = 0;
    pclose(p);
  }
  remove(path);
  *how = "the xz program, -6";
  return n;
}

}  // namespace bench
