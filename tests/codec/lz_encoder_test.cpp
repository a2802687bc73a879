// Round trips through the compressor at every level: the reference decoder
// must give back exactly what went in, for single entries of many kinds,
// piecewise feeding, solid runs of small files and inputs longer than the
// window.
#include "kaz/lz/lz_encoder.h"

#include <gtest/gtest.h>

#include "codec/codec_test_data.h"
#include "decode/decode_harness.h"
#include "decode/reference_decoder.h"

using namespace codectest;

namespace {

// Pairs an input with the name SCOPED_TRACE reports on failure.
struct NamedInput {
  const char* name;
  Bytes data;
};

std::vector<NamedInput> Inputs() {
  Bytes ab;
  // Alternating a and b: every position repeats at distance 2.
  for (int i = 0; i < 20000; i++) ab.push_back(i & 1 ? 'b' : 'a');
  Bytes nearMisses = TextLike(9, 20000);  // repeats with one byte changed
  for (int i = 0; i < 40; i++) {
    // Each copy takes 700 bytes starting 300 bytes further into the text than the one before, so
    // the copies overlap one another and the original.
    Bytes copy(nearMisses.begin() + i * 300, nearMisses.begin() + i * 300 + 700);
    // Changes the middle byte, so a 700-byte match breaks after 350 bytes and can resume one byte
    // later.
    copy[350] ^= 0x20;
    nearMisses.insert(nearMisses.end(), copy.begin(), copy.end());
  }
  // mixed repeats its first text part after binary and random stretches, so that match must reach
  // back 55000 bytes.
  return {
      {"empty", {}},
      {"one", {0x41}},
      {"two", {0, 0}},
      {"three", {7, 7, 7}},
      {"random", RandomBytes(11, 40000)},
      {"zeros", Bytes(100000, 0)},
      {"ab", ab},
      {"text", TextLike(12, 60000)},
      {"binary", BinaryLike(13, 60000)},
      {"mixed", Concat({TextLike(14, 25000), BinaryLike(15, 25000), RandomBytes(16, 5000), TextLike(14, 25000)})},
      {"nearMisses", nearMisses},
  };
}

void ExpectRoundTrip(int level, const std::vector<EntryInput>& entries, size_t piece = 0,
                     lzref::RefDecoder::Seen* seen = nullptr) {
  // All entries are compressed by one encoder before any decoding, so solid entries build on the
  // ones before.
  std::vector<Bytes> packed = CompressEntries(level, entries, piece);
  // Both decoders are kept for all entries, so a solid entry sees what the entry before left
  // behind.
  lzref::RefDecoder dec;
  lztest::FastDecoder product;
  for (size_t i = 0; i < entries.size(); i++) {
    Bytes out;
    std::string error;
    ASSERT_TRUE(dec.decodeChecked(packed[i], entries[i].solid, out, error))
        << "level " << level << " entry " << i << ": " << error;
    // The size is checked before the content so that a length mismatch gets its own message.
    ASSERT_EQ(out.size(), entries[i].data.size()) << "level " << level << " entry " << i;
    ASSERT_TRUE(out == entries[i].data) << "level " << level << " entry " << i;
    Bytes fast = product.bytes(packed[i], entries[i].solid, entries[i].data.size());
    ASSERT_EQ(fast.size(), entries[i].data.size()) << "installer decoder, level " << level << " entry " << i;
    ASSERT_TRUE(fast == entries[i].data) << "installer decoder, level " << level << " entry " << i;
  }
  // The counts are copied out only after every entry passed; a failed ASSERT returns early and
  // leaves seen untouched.
  if (seen) *seen = dec.seen;
}

size_t PackedSize(int level, const Bytes& data) {
  size_t n = 0;
  // A single non-solid entry, so the returned list holds just its stream.
  for (const Bytes& b : CompressEntries(level, {{data, false}})) n += b.size();
  return n;
}

TEST(LzEncoder, SingleEntriesAtEveryLevel) {
  for (const NamedInput& in : Inputs())
    for (int level = 1; level <= 5; level++) {
      SCOPED_TRACE(in.name);
      ExpectRoundTrip(level, {{in.data, false}});
    }
}

TEST(LzEncoder, CompressesWhatRepeatsAndBarelyGrowsWhatDoesNot) {
  Bytes text = TextLike(21, 100000), noise = RandomBytes(22, 100000);
  for (int level = 1; level <= 5; level++) {
    // Text must pack below half its size, 100000 equal bytes below 200, and random bytes may grow
    // by less than 2 percent, which is 2000 bytes here.
    EXPECT_LT(PackedSize(level, text), text.size() / 2) << level;
    EXPECT_LT(PackedSize(level, Bytes(100000, 'x')), 200u) << level;
    EXPECT_LT(PackedSize(level, noise), noise.size() + noise.size() / 50) << level;
  }
  // The highest level must do at least as well as the lowest on the same text.
  EXPECT_LE(PackedSize(5, text), PackedSize(1, text));
}

TEST(LzEncoder, PiecewiseFeedingDecodesTheSame) {
  // 143000 bytes in all; pieces from 1 byte to just over 64 KiB cut it at many different points,
  // including inside matches and the zero run.
  Bytes data = Concat({TextLike(31, 60000), BinaryLike(32, 60000), Bytes(3000, 0), TextLike(31, 20000)});
  for (int level : {1, 3, 5})
    for (size_t piece : {(size_t)1, (size_t)7, (size_t)259, (size_t)4096, (size_t)65537}) {
      SCOPED_TRACE(piece);
      ExpectRoundTrip(level, {{data, false}}, piece);
    }
}

TEST(LzEncoder, SolidRunOfSmallFiles) {
  std::vector<EntryInput> entries;
  Rng r(41);
  for (int i = 0; i < 120; i++) {
    // About one entry in five is empty; the rest hold 0 to 2999 bytes.
    size_t size = r.below(5) == 0 ? 0 : r.below(3000);
    Bytes data = i % 3 == 2 ? BinaryLike(100 + i % 7, size) : TextLike(200 + i % 5, size);
    // Only the first entry starts fresh; all 119 after it are solid.
    entries.push_back({data, i != 0});
  }
  for (int level = 1; level <= 5; level++) {
    lzref::RefDecoder::Seen seen;
    ExpectRoundTrip(level, entries, 0, &seen);
    // keptTables counts solid entries that began with tables still valid, so more than 50 of the
    // 119 must go on without a new header.
    EXPECT_GT(seen.keptTables, 50u) << "solid entries should go on with the tables in force";
  }
}

TEST(LzEncoder, SolidAndNonSolidEntriesMixed) {
  std::vector<EntryInput> entries = {
      {TextLike(51, 20000), true},  // solid at the very start: nothing to continue
      {TextLike(51, 20000), true},  // the same again: one long match back
      {BinaryLike(52, 10000), false},
      {{}, true},
      {BinaryLike(52, 10000), true},
      {{}, false},
      {TextLike(53, 5000), false},
  };
  // Feeding 3333 bytes at a time splits each larger entry over several calls.
  for (int level = 1; level <= 5; level++) ExpectRoundTrip(level, entries, 3333);
}

TEST(LzEncoder, LongerThanTheWindow) {
  // A random stretch seen again exactly one window later, and once more far
  // beyond the window, around compressible filler: the buffer slides by a
  // window once and no match may reach past 4 MiB.
  const size_t window = 0x400000;
  Bytes marker = RandomBytes(61, 40000);
  Bytes filler = TextLike(62, 2000);
  Bytes data;
  data.insert(data.end(), marker.begin(), marker.end());
  while (data.size() < window) data.insert(data.end(), filler.begin(), filler.end());
  // Cutting to exactly one window puts the second marker 4 MiB after the first.
  data.resize(window);
  data.insert(data.end(), marker.begin(), marker.end());  // distance exactly 4 MiB
  Rng r(63);
  // Filler followed by one random byte, repeated until the data passes 8.4 MiB, keeps it
  // compressible without being a single repeat.
  while (data.size() < 8 * 1024 * 1024 + 400 * 1024) {
    data.insert(data.end(), filler.begin(), filler.end());
    data.push_back((uint8_t)r.next());
  }
  data.insert(data.end(), marker.begin(), marker.end());  // out of reach now
  for (int level : {1, 4}) {
    lzref::RefDecoder::Seen seen;
    // Fed in 1 MiB pieces; the longest distance seen must be exactly one window, so the second
    // marker was matched and the third was not matched back past the window.
    ExpectRoundTrip(level, {{data, false}}, 1 << 20, &seen);
    EXPECT_EQ(seen.maxDistance, window) << "the copy one window back should be found, level " << level;
  }
}

}  // namespace
