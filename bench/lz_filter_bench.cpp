// What kaz's filters give on x86 code and what they cost the installer.
// The binary corpus of bench/make_corpus.sh is programs and libraries laid
// end to end; here it is cut back into those files (at each ELF header) and
// packed as kaz a -m5 packs a folder, once with filters (-f) and once
// without (-f-): the same archive writer and filter choice, in memory.
// Decoding runs the installer's decoder over every entry with the CRC on,
// as during extraction; the peer is zlib inflate of zlib -9 of the same
// bytes. Best of several runs each, taking turns, in CPU time of the thread.
// The corpus as one 32 MiB entry is packed too: the call filter only works
// on the first 16 MiB of an entry (its addresses wrap there), which caps
// what filtering a single huge file can give.
//   lz_filter_bench [corpus folder, default bench/corpus] [MiB, default all]
// Lines:
//   RESULT lz_decode_binary_filtered ours=<MB/s, -f> peer=<MB/s, zlib> ratio=<ours/peer>
//   RESULT lz_decode_binary_filter_cost ours=<MB/s, -f> peer=<MB/s, -f-> ratio=<ours/peer>
//   RESULT lz_size_binary_filtered ours=<bytes, -f> peer=<bytes, -f-> ratio=<peer/ours>
//   RESULT lz_size_binary_one_entry_filtered ours=<bytes> peer=<bytes> ratio=<peer/ours>
// MB/s = 10^6 bytes of output per second; sizes are packed bytes of all
// entries. Higher ratios are better.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "bench_util.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/writer/filter_stream.h"
#include "support/crc32.h"
#include "timed_decoder.h"
#include "zlib_peer.h"

namespace {

using bench::Bytes;

const int Runs = 5;
const int Level = 5;

using bench::Span;

// The corpus's files: a new one at every 64-bit ELF header.
std::vector<Span> FilesOf(const Bytes& data) {
  static const uint8_t magic[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::vector<size_t> starts{0};
  for (size_t i = 1; i + sizeof magic <= data.size(); ++i)
    if (data[i] == 0x7F && memcmp(&data[i], magic, sizeof magic) == 0) starts.push_back(i);
  starts.push_back(data.size());
  std::vector<Span> files;
  for (size_t k = 0; k + 1 < starts.size(); ++k) files.push_back({starts[k], starts[k + 1] - starts[k]});
  return files;
}

// Every span as one entry of a non-solid archive, as kaz a -m5 writes it;
// the packed data of each entry.
std::vector<Bytes> Pack(const Bytes& data, const std::vector<Span>& files, bool filters) {
  ArchiveWriter w;
  w.writeSignature();
  w.writeArchiveHeader();
  for (size_t i = 0; i < files.size(); ++i) {
    EntryOptions e;
    e.name = "f" + std::to_string(i);
    e.method = (uint8_t)(MethodStored + Level);
    w.beginEntry(e);
    kazlz::FilteredFeeder feeder(w, files[i].size, filters);
    const size_t piece = 1 << 20;  // as kaz reads files
    for (size_t at = 0; at < files[i].size; at += piece)
      feeder.feed(&data[files[i].start + at], std::min(piece, files[i].size - at));
    feeder.finish();
    w.endEntry();
  }
  std::vector<Bytes> packed;
  for (const BlockInfo& b : w.blocks())
    if (b.type == BlockEntry) {
      const uint8_t* p = w.bytes().data() + b.offset + b.headSize;
      packed.emplace_back(p, p + b.dataSize);
    }
  return packed;
}

size_t Total(const std::vector<Bytes>& entries) {
  size_t n = 0;
  for (const Bytes& e : entries) n += e.size();
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  bench::CorpusArgs args = bench::ParseCorpusArgs(argc, argv);
  Crc32InitTable();
  Bytes data;
  if (!bench::LoadCorpus(args, "binary", data)) return 1;
  std::vector<Span> files = FilesOf(data), whole{{0, data.size()}};
  std::vector<Bytes> filtered = Pack(data, files, true), plain = Pack(data, files, false);
  double mb = data.size() / 1e6;
  double withFilters = 1e30, without = 1e30, seconds;
  bench::TimedDecoder decoder;
#if KAZ_HAVE_ZLIB
  double peer = 1e30;
  bench::ZlibPeer zlib;
  if (!zlib.pack(data)) {
    printf("zlib failed\n");
    return 1;
  }
#endif
  for (int run = 0; run < Runs; ++run) {
    if (!decoder.run(filtered, data, files, &seconds)) {
      printf("MISMATCH: the filtered entries do not decode to the corpus\n");
      return 1;
    }
    withFilters = std::min(withFilters, seconds);
    if (!decoder.run(plain, data, files, &seconds)) {
      printf("MISMATCH: the unfiltered entries do not decode to the corpus\n");
      return 1;
    }
    without = std::min(without, seconds);
#if KAZ_HAVE_ZLIB
    if (!zlib.run(data, &seconds)) {
      printf("zlib failed\n");
      return 1;
    }
    peer = std::min(peer, seconds);
#endif
  }
  size_t wholeFiltered = Total(Pack(data, whole, true)), wholePlain = Total(Pack(data, whole, false));
  printf("binary: %zu bytes in %zu files; kaz -m5 -f %zu packed, %.1f MB/s; -m5 -f- %zu packed, %.1f MB/s\n",
         data.size(), files.size(), Total(filtered), mb / withFilters, Total(plain), mb / without);
  printf("as one entry: -m5 -f %zu packed, -m5 -f- %zu packed\n", wholeFiltered, wholePlain);
#if KAZ_HAVE_ZLIB
  printf("zlib -9 %zu packed, inflate %.1f MB/s\n", zlib.packed.size(), mb / peer);
  printf("RESULT lz_decode_binary_filtered ours=%.1f peer=%.1f ratio=%.2f\n", mb / withFilters, mb / peer,
         peer / withFilters);
#endif
  printf("RESULT lz_decode_binary_filter_cost ours=%.1f peer=%.1f ratio=%.2f\n", mb / withFilters, mb / without,
         without / withFilters);
  printf("RESULT lz_size_binary_filtered ours=%zu peer=%zu ratio=%.4f\n", Total(filtered), Total(plain),
         (double)Total(plain) / (double)Total(filtered));
  printf("RESULT lz_size_binary_one_entry_filtered ours=%zu peer=%zu ratio=%.4f\n", wholeFiltered, wholePlain,
         (double)wholePlain / (double)wholeFiltered);
  return 0;
}
