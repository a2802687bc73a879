// Whole streams through kaz's encoder, the installer's model and the escape
// interpreter: every order class, tiny memory that forces restarts, data
// full of the escape byte, solid entries that continue the model, and the
// encoder's independence of how its input arrives.
#include <gtest/gtest.h>

#include <string>

#include "ppm/ppm_test_util.h"
#include "support/crc32.h"

namespace ppmtest {
namespace {

Bytes Mixed(uint64_t seed, size_t size) {
  Bytes a = TextLike(seed, size / 2), b = BinaryLike(seed + 1, size - size / 2);
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RoundTripCase {
  const char* name;
  Bytes (*make)(uint64_t seed, size_t size);
  size_t size;
  uint32_t order;
  uint32_t memoryMb;
  bool matches;
  double bestRatio;  // packed / original must not exceed this
};

TEST(PpmRoundTrip, Table) {
  const RoundTripCase cases[] = {
      {"text order 6", TextLike, 400000, 6, 16, true, 0.20},
      {"text order 6 no repeats", TextLike, 400000, 6, 16, false, 0.25},
      {"text order 2", TextLike, 200000, 2, 1, true, 0.40},
      {"text order 16", TextLike, 300000, 16, 8, true, 0.20},
      {"text order 64", TextLike, 300000, 64, 8, true, 0.20},
      {"binary order 16", BinaryLike, 400000, 16, 16, true, 0.45},
      {"binary order 64 no repeats", BinaryLike, 200000, 64, 4, false, 0.55},
      {"random", RandomBytes, 100000, 6, 4, true, 1.05},
      {"mixed order 8", Mixed, 400000, 8, 2, true, 0.40},
      {"tiny", TextLike, 1, 6, 1, true, 100.0},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    EncodeOptions o;
    o.order = c.order;
    o.memoryMb = c.memoryMb;
    o.matches = c.matches;
    Bytes data = c.make(7, c.size);
    size_t packed = RoundTrip(data, o);
    EXPECT_GT(packed, 0u);
    EXPECT_LE((double)packed, c.bestRatio * (double)data.size() + 16);
  }
}

TEST(PpmRoundTrip, EmptyEntryIsHeaderAndEnd) {
  EncodeOptions o;
  Bytes packed = EncodeOne(Bytes(), o);
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(packed[0], 0xA0 | 5);  // restart, order 6
  EXPECT_EQ(packed[1], 15);        // 16 MiB
  PpmModel model;
  ExpectDecodes(model, packed, Bytes());
}

// 1 MiB at order 16 fills within a few hundred KiB: the model restarts many
// times, and the decoder must do so at the very same symbols.
TEST(PpmRoundTrip, TinyMemoryRestartsInStep) {
  EncodeOptions o;
  o.order = 16;
  o.memoryMb = 1;
  Bytes data = Mixed(3, 2 << 20);
  PpmEncoderStats stats;
  Bytes packed = EncodeOne(data, o, &stats);
  EXPECT_GE(stats.restarts, 5u);
  PpmModel model;
  ExpectDecodes(model, packed, data);
  EXPECT_EQ(model.restarts(), stats.restarts);
}

// Every byte value about equally frequent: the escape byte, the rarest,
// still makes up 1/256 of the data, each coded as escape, 1.
TEST(PpmRoundTrip, DataFullOfTheEscapeByte) {
  EncodeOptions o;
  o.memoryMb = 2;
  Bytes data = RandomBytes(5, 100000);
  PpmEncoderStats stats;
  Bytes packed = EncodeOne(data, o, &stats);
  EXPECT_EQ(packed[0], 0xE0 | 5);  // restart and a new escape byte
  size_t count = 0;
  for (uint8_t b : data) count += b == packed[2];
  EXPECT_EQ(stats.literalEscapes, count);
  EXPECT_GT(count, 200u);
  EXPECT_GT(RoundTrip(data, o), 0u);
}

// The escape byte is chosen from the entry's first 4 MiB (here byte 0,
// absent there); the data after them is full of it: escapes and runs.
TEST(PpmRoundTrip, EscapeByteFloodsAfterTheSample) {
  EncodeOptions o;
  o.memoryMb = 2;
  const char pattern[] = "0123456789 abcdefghij\x02KLMNOPQRSTUVWXYZ\n";
  Bytes data;
  while (data.size() < (4u << 20)) data.insert(data.end(), pattern, pattern + sizeof pattern - 1);
  data.resize(4u << 20);
  Rng r(9);
  for (int i = 0; i < 30000; ++i) {  // lone escape bytes: each is escape, 1
    data.push_back(0x00);
    data.push_back((uint8_t)(1 + r.below(255)));
  }
  Bytes tail = FullOf(0x00, 9, 100000);  // and runs of them
  data.insert(data.end(), tail.begin(), tail.end());
  PpmEncoderStats stats;
  Bytes packed = EncodeOne(data, o, &stats);
  EXPECT_EQ(packed[0], 0xE0 | 5);
  EXPECT_EQ(packed[2], 0x00);
  EXPECT_GE(stats.literalEscapes, 30000u);
  EXPECT_GT(stats.runs, 0u);
  PpmModel model;
  EXPECT_EQ(ExpectDecodes(model, packed, data), 0x00u);
}

// Escape byte 2 (a non-solid entry's default) needs no escape in the header.
TEST(PpmRoundTrip, DefaultEscapeNeedsNoHeaderByte) {
  EncodeOptions o;
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7 % 256);
  for (uint8_t& b : data)
    if (b == 2) b = 3;  // 2 is the rarest (absent)
  data[100] = 2;        // ... but present once: coded as escape, 1
  Bytes packed = EncodeOne(data, o);
  EXPECT_EQ(packed[0], 0xA0 | 5);
  EXPECT_GT(RoundTrip(data, o), 0u);
}

// Solid entries continue the model (headers 0x80 or 0xC0) and may repeat
// bytes of the entries before; a model that did not decode those entries
// cannot continue.
TEST(PpmRoundTrip, SolidEntriesContinueTheModel) {
  EncodeOptions o;
  o.memoryMb = 4;
  std::vector<Bytes> entries = {TextLike(1, 100000), BinaryLike(2, 50000), TextLike(1, 100000),
                                FullOf(0x41, 4, 20000), Bytes()};
  PpmEncoderStats stats;
  std::vector<Bytes> packed = EncodeEntries(entries, true, o, &stats);
  EXPECT_GT(stats.matches, 0u);  // the third entry repeats the first
  EXPECT_EQ(packed[0][0] & 0x20, 0x20);
  for (size_t i = 1; i < packed.size(); ++i) EXPECT_EQ(packed[i][0] & 0xA0, 0x80) << i;
  PpmModel model;
  uint32_t escape = 2;
  Bytes window;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t start = window.size();
    ASSERT_EQ(DecodeEntry(model, packed[i], &escape, window, entries[i].size()), Ended::Entry) << i;
    EXPECT_TRUE(Bytes(window.begin() + (ptrdiff_t)start, window.end()) == entries[i]) << i;
  }
  PpmModel fresh;
  escape = 2;
  window.clear();
  EXPECT_EQ(DecodeEntry(fresh, packed[1], &escape, window, 1000), Ended::ModelFailed);
}

// Non-solid entries restart the model and the escape byte.
TEST(PpmRoundTrip, NonSolidEntriesStartAfresh) {
  EncodeOptions o;
  o.memoryMb = 2;
  std::vector<Bytes> entries = {FullOf(0x00, 1, 30000), TextLike(2, 30000)};
  std::vector<Bytes> packed = EncodeEntries(entries, false, o);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(packed[i][0] & 0x20, 0x20);
    PpmModel model;
    ExpectDecodes(model, packed[i], entries[i]);
  }
}

TEST(PpmRoundTrip, OutputDoesNotDependOnFeedPieces) {
  Bytes data = Mixed(11, 600000);
  EncodeOptions whole, bytewise, odd;
  whole.feedPiece = data.size();
  bytewise.feedPiece = 1;
  odd.feedPiece = 4099;
  Bytes a = EncodeOne(data, whole);
  EXPECT_TRUE(EncodeOne(data, bytewise) == a);
  EXPECT_TRUE(EncodeOne(data, odd) == a);
}

// Repeats reach exactly as far back as the decoder's 4 MiB window: a copy
// of random bytes at that distance is coded as repeats, one a byte further
// away is not (the zeros between are cheap either way).
TEST(PpmRoundTrip, RepeatsReachBackAtMostTheWindow) {
  const size_t window = 0x400000;
  Bytes chunk = RandomBytes(21, 1 << 16);
  uint64_t matched[2];
  for (size_t far = 0; far < 2; ++far) {
    SCOPED_TRACE(far);
    Bytes data = chunk;
    data.resize(window + far, 0);
    data.insert(data.end(), chunk.begin(), chunk.end());
    EncodeOptions o;
    o.order = 4;
    o.memoryMb = 8;
    PpmEncoderStats stats;
    EXPECT_GT(RoundTrip(data, o, &stats), 0u);
    matched[far] = stats.matchedBytes;
  }
  EXPECT_GE(matched[0], matched[1] + chunk.size() - 64);
}

// The model is a format: archives made today must decode tomorrow. Round
// trips cannot see a change to the model (encoder and decoder change
// together), so these streams are pinned by size, CRC and restart count.
TEST(PpmRoundTrip, ModelIsFrozen) {
  Crc32InitTable();
  struct {
    const char* name;
    Bytes data;
    uint32_t order, memoryMb;
    size_t size;
    uint32_t crc;
    uint64_t restarts;
  } cases[] = {
      {"text order 6", TextLike(1, 200000), 6, 1, 32487, 0x8874D374, 0},
      {"mixed order 16 with restarts", Mixed(2, 600000), 16, 1, 122612, 0x37E14439, 11},
      {"binary order 64", BinaryLike(3, 100000), 64, 2, 22355, 0x17F19C02, 2},
  };
  for (auto& c : cases) {
    EncodeOptions o;
    o.order = c.order;
    o.memoryMb = c.memoryMb;
    o.matches = false;  // the model alone, not the encoder's choices
    PpmEncoderStats stats;
    Bytes packed = EncodeOne(c.data, o, &stats);
    uint32_t crc = ~Crc32Update(0xFFFFFFFF, packed.data(), (uint32_t)packed.size());
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packed.size(), c.size);
    EXPECT_EQ(crc, c.crc);
    EXPECT_EQ(stats.restarts, c.restarts);
  }
}

}  // namespace
}  // namespace ppmtest
