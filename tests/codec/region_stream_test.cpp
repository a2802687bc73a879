// Streams that switch between LZ and PPM blocks inside an entry and across
// solid entries, as kaz -m5 writes them for files of text and code side by
// side: the installer's decoder must give every byte back.
#include <gtest/gtest.h>

#include "codec/codec_test_data.h"
#include "decode/decode_harness.h"
#include "kaz/lz/lz_encoder.h"
#include "kaz/ppm/ppm_encoder.h"
#include "kaz/choice/region_coder.h"
#include "kaz/filter/text_regions.h"

using namespace codectest;

namespace {

const size_t R = TextRegionSize;

// Text and binary pieces in the order given by `kinds` ('t' text, 'b'
// binary, 'r' random), each `size` bytes; the texts repeat one another now
// and then, so repeats across the binary pieces are worth taking.
Bytes Pieces(const char* kinds, size_t size, uint64_t seed) {
  std::vector<Bytes> parts;
  for (const char* k = kinds; *k; ++k) {
    uint64_t s = seed + (uint64_t)(k - kinds) % 3;
    parts.push_back(*k == 't' ? TextLike(s, size) : *k == 'b' ? BinaryLike(s, size) : RandomBytes(s, size));
  }
  return Concat(parts);
}

struct Stream {
  Bytes packed;
  RegionStats stats;
};

struct Coders {
  Collector out;
  LzEncoder lz;
  PpmEncoder ppm;
  RegionCoder regions;
  Coders(int level, uint32_t order, uint32_t memoryMb)
      : lz(level, &Collector::Sink, &out), ppm(order, memoryMb, &Collector::Sink, &out), regions(lz, ppm) {}
  Bytes entry(const Bytes& data, bool solid, bool inStep, size_t piece) {
    out.bytes.clear();
    regions.startEntry(solid, inStep);
    for (size_t at = 0; at < data.size(); at += piece)
      regions.feed(data.data() + at, data.size() - at < piece ? data.size() - at : piece);
    regions.finishEntry();
    return out.bytes;
  }
};

TEST(RegionStream, EntriesOfTextAndCodeDecode) {
  struct Case {
    const char* kinds;
    size_t pieceSize;  // bytes per kind
    int level;
    uint32_t order;
    size_t feed;  // bytes per feed() call
  } cases[] = {
      {"tbtbtb", R, 5, 6, 100000},        // a switch at every region
      {"btbbtt", 2 * R, 5, 16, 4096},     // ends in PPM; small feeds
      {"ttbt", R + 1000, 5, 6, 1 << 20},  // pieces across region bounds, a short tail
      {"tbrbt", R, 3, 8, 70000},          // hash-chain finder, random bytes in between
      {"tbt", R, 1, 4, 12345},
      {"b", 1000, 5, 6, 100},             // shorter than a region
      {"t", 3 * R, 5, 6, 100000},         // all text: one PPM block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kinds);
    Bytes data = Pieces(c.kinds, c.pieceSize, 7);
    Coders coders(c.level, c.order, 8);
    Bytes packed = coders.entry(data, false, false, c.feed);
    lztest::FastDecoder decoder;
    EXPECT_TRUE(decoder.bytes(packed, false, data.size()) == data);
  }
}

TEST(RegionStream, TextGoesToPpmAndSwitchesAreCounted) {
  Bytes data = Pieces("tbtb", R, 3);
  Coders coders(5, 6, 8);
  Bytes packed = coders.entry(data, false, false, data.size());
  const RegionStats& s = coders.regions.stats();
  EXPECT_EQ(s.ppmBytes, 2 * R);
  EXPECT_EQ(s.lzBytes, 2 * R);
  EXPECT_EQ(s.switches, 4u);  // LZ->PPM at the start (nothing written), and three more
  lztest::FastDecoder decoder;
  EXPECT_TRUE(decoder.bytes(packed, false, data.size()) == data);
}

// Solid entries go on with the window, the LZ tables and the PPM model of
// the entry before, whichever block kind it ended in.
TEST(RegionStream, SolidEntriesContinueBothCoders) {
  std::vector<Bytes> entries = {Pieces("bt", R, 1), Pieces("tb", R, 1), Pieces("bb", R, 2), Pieces("tt", R, 1),
                                Pieces("b", 500, 4), Pieces("t", R, 5)};
  Coders coders(5, 6, 8);
  lztest::FastDecoder decoder;
  size_t total = 0, first = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes packed = coders.entry(entries[i], i > 0, i > 0, 30000);
    if (i == 0) first = packed.size();
    total += packed.size();
    EXPECT_TRUE(decoder.bytes(packed, i > 0, entries[i].size()) == entries[i]);
  }
  // The later entries repeat the first ones' texts: continued coders find them.
  EXPECT_LT(total, first * 4);
}

// A PPM encoder that did not write the decoder's latest PPM state (another
// encoder did) restarts the model and names its escape byte; the LZ side,
// one encoder throughout, goes on with its window and tables.
TEST(RegionStream, PpmEncoderOutOfStepRestartsInStep) {
  Collector out;
  LzEncoder lz(5, &Collector::Sink, &out);
  PpmEncoder ppmA(6, 8, &Collector::Sink, &out), ppmB(6, 8, &Collector::Sink, &out);
  RegionCoder a(lz, ppmA), b(lz, ppmB);
  // Text full of 2s, so that the escape byte is not the default one.
  Bytes twos = TextLike(9, R);
  for (size_t i = 0; i < twos.size(); i += 5) twos[i] = 2;
  struct Step {
    RegionCoder* coder;
    Bytes data;
  } steps[] = {{&a, Concat({twos, Pieces("bt", R, 1)})}, {&b, Pieces("tb", R, 2)}, {&a, Pieces("tbt", R, 3)}};
  lztest::FastDecoder decoder;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    out.bytes.clear();
    // Each PPM encoder missed what the other one coded since its last entry.
    steps[i].coder->startEntry(i > 0, false);
    steps[i].coder->feed(steps[i].data.data(), steps[i].data.size());
    steps[i].coder->finishEntry();
    EXPECT_TRUE(decoder.bytes(out.bytes, i > 0, steps[i].data.size()) == steps[i].data);
  }
}

TEST(TextRegions, Classification) {
  struct Case {
    const char* what;
    Bytes data;
    bool text;
  } cases[] = {
      {"prose", TextLike(1, 5000), true},
      {"utf-8", Bytes({0xC3, 0xA9, 'a', 'b', 0xE2, 0x82, 0xAC, '\n'}), true},
      {"a NUL", Bytes({'a', 'b', 0, 'c'}), false},
      {"binary records", BinaryLike(1, 5000), false},
      {"random", RandomBytes(1, 5000), false},
      {"latin-1 letters", Bytes({'c', 'a', 'f', 0xE9, ' ', 'n', 0xE9}), false},
      {"empty", Bytes(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeText(c.data.data(), c.data.size()), c.text) << c.what;
  Bytes mixed = Pieces("tbtt", R, 1);
  size_t text = 0, other = 0;
  CountTextRegions(mixed.data(), mixed.size() - 1, &text, &other);
  EXPECT_EQ(text, 2u);  // the last region is not whole
  EXPECT_EQ(other, 1u);
}

}  // namespace
