/*
 * Runs a real file through the mixed LZ/PPM region coder and prints where the decoded bytes first
 * differ from the input. It asserts nothing, and it returns at once unless TMP_MIXED names the
 * input. It reads at most TMP_MB MiB and takes the PPM order and memory from TMP_ORDER and
 * TMP_MEM. It decodes with the reference decoder when TMP_REF is set, and with the fast decoder
 * otherwise.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include "decode/decode_harness.h"
#include "decode/reference_decoder.h"
#include "kaz/lz_encoder.h"
#include "kaz/ppm_encoder.h"
#include "kaz/region_coder.h"
#include "kaz/text_regions.h"
typedef std::vector<uint8_t> Bytes;
// Sink is static, so it reaches the region coder through gRc. It credits each chunk of output to
// PPM or LZ by the mode active when the bytes arrive.
static RegionCoder* gRc; static size_t gPpmOut, gLzOut;
struct Collector { Bytes bytes; static void Sink(void* c, const uint8_t* d, size_t n) { if (gRc) (gRc->inPpm() ? gPpmOut : gLzOut) += n; ((Collector*)c)->bytes.insert(((Collector*)c)->bytes.end(), d, d + n); } };
TEST(TmpMixed, Corpus) {
  const char* path = getenv("TMP_MIXED");
  if (!path) return;
  size_t mb = atoi(getenv("TMP_MB"));
  uint32_t order = atoi(getenv("TMP_ORDER")), mem = atoi(getenv("TMP_MEM"));
  FILE* f = fopen(path, "rb");
  Bytes data(mb << 20);
  // The buffer shrinks to the bytes actually read.
  data.resize(fread(data.data(), 1, data.size(), f));
  fclose(f);
  Collector out;
  LzEncoder lz(5, &Collector::Sink, &out);
  PpmEncoder ppm(order, mem, &Collector::Sink, &out);
  RegionCoder rc(lz, ppm);
  gRc = &rc;
  rc.startEntry(false, false);
  for (size_t at = 0; at < data.size(); at += 1 << 16) rc.feed(data.data() + at, std::min<size_t>(1 << 16, data.size() - at));
  rc.finishEntry();
  printf("ppm out %zu lz out %zu\n", gPpmOut, gLzOut);
  printf("packed %zu ppm %llu lz %llu switches %u\n", out.bytes.size(), (unsigned long long)rc.stats().ppmBytes,
         (unsigned long long)rc.stats().lzBytes, rc.stats().switches);
  Bytes back;
  if (getenv("TMP_REF")) { lzref::RefDecoder ref; ref.decodeEntry(out.bytes, 29, false, data.size(), back); }
  else { lztest::FastDecoder dec(data.size() + 1); back = dec.decode(out.bytes, data.size()).bytes; }
  // i stops at the first differing byte or at the shorter length.
  size_t i = 0;
  while (i < back.size() && i < data.size() && back[i] == data[i]) ++i;
  // Prints text detection for the 64 KiB regions from three before to one after the region holding
  // i.
  for (size_t r = i / 65536 - 3; r <= i / 65536 + 1; ++r) printf("region %zu text %d\n", r, (int)LooksLikeText(data.data() + r * 65536, 65536));
  printf("ppm restarts %llu matches %llu\n", (unsigned long long)ppm.stats().restarts, (unsigned long long)ppm.stats().matches);
  printf("got %zu of %zu, first difference at %zu\n", back.size(), data.size(), i);
}
