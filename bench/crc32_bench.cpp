// CRC-32 throughput against zlib's crc32, in GB/s (10^9 bytes per second),
// on a 64 KiB buffer run many times (data in cache) and on a 64 MiB one
// (data from memory). Best of several runs for each.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_util.h"
#include "support/crc32.h"

#ifndef KAZ_HAVE_ZLIB
int main() {
  printf("crc32_bench: zlib, the peer, was not found at build time; nothing measured\n");
  return 0;
}
#else
#include <zlib.h>

namespace {

volatile uint32_t sink;

template <typename F>
double Seconds(F run) {
  double start = bench::WallSeconds();
  run();
  return bench::WallSeconds() - start;
}

template <typename F>
double BestGBps(F run, size_t bytesPerRun, int runs) {
  double best = 0;
  for (int r = 0; r < runs; r++) {
    double rate = bytesPerRun / Seconds(run) / 1e9;
    if (rate > best) best = rate;
  }
  return best;
}

void Measure(const char* name, const std::vector<uint8_t>& data, int repeat, int runs) {
  size_t size = data.size();
  uint32_t ours = ~Crc32Update(0xFFFFFFFF, data.data(), (uint32_t)size);
  uint32_t peer = (uint32_t)crc32(0, data.data(), (uInt)size);
  if (ours != peer) {
    printf("MISMATCH %s ours=%08x peer=%08x\n", name, ours, peer);
    exit(1);
  }
  auto runOurs = [&] {
    uint32_t c = 0xFFFFFFFF;
    for (int i = 0; i < repeat; i++) c = Crc32Update(c, data.data(), (uint32_t)size);
    sink = c;
  };
  auto runPeer = [&] {
    uLong c = 0;
    for (int i = 0; i < repeat; i++) c = crc32(c, data.data(), (uInt)size);
    sink = (uint32_t)c;
  };
  // Alternating, so that both see the same moments of a busy machine.
  double oursRate = 0, peerRate = 0;
  for (int r = 0; r < runs; r++) {
    double o = size * (double)repeat / Seconds(runOurs) / 1e9;
    double p = size * (double)repeat / Seconds(runPeer) / 1e9;
    if (o > oursRate) oursRate = o;
    if (p > peerRate) peerRate = p;
  }
  printf("RESULT %s ours=%.2f peer=%.2f ratio=%.2f (GB/s, peer zlib %s%s)\n", name, oursRate, peerRate,
         oursRate / peerRate, zlibVersion(),
         Crc32HasWideClmul() ? ", ours folding in 256-bit registers"
         : Crc32HasClmul()   ? ", ours folding in 128-bit registers"
                             : ", ours by tables");
}

}  // namespace

int main() {
  Crc32InitTable();
  std::mt19937 rng(12345);
  std::vector<uint8_t> small(64 * 1024);
  for (auto& b : small) b = (uint8_t)rng();
  std::vector<uint8_t> large(64 * 1024 * 1024);
  for (auto& b : large) b = (uint8_t)rng();

  Measure("crc32_64KiB", small, 2048, 9);  // 128 MiB per run
  Measure("crc32_64MiB", large, 2, 9);

  // The table code alone, as 32-bit builds and older processors run it.
  double portable = BestGBps(
      [&] {
        uint32_t c = 0xFFFFFFFF;
        for (int i = 0; i < 2048; i++) c = Crc32UpdatePortable(c, small.data(), small.size());
        sink = c;
      },
      small.size() * 2048, 7);
  printf("portable table path on 64 KiB: %.2f GB/s\n", portable);
  if (Crc32HasClmul()) {
    double narrow = BestGBps(
        [&] {
          uint32_t c = 0xFFFFFFFF;
          for (int i = 0; i < 2048; i++) c = Crc32UpdateClmul(c, small.data(), small.size());
          sink = c;
        },
        small.size() * 2048, 7);
    printf("128-bit folding on 64 KiB: %.2f GB/s\n", narrow);
  }
  return 0;
}
#endif
