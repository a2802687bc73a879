// The block writer on hand-made token sequences: every code of the main
// alphabet, the length limits at each distance class, the low-distance
// repeat, table changes inside an entry and tables kept across solid
// entries, each decoded by the reference decoder.
#include "kaz/lz/block_writer.h"

#include <gtest/gtest.h>

#include "codec/codec_test_data.h"
#include "decode/decode_harness.h"
#include "decode/reference_decoder.h"

using namespace kazlz;
using codectest::Bytes;

namespace {

// Builds tokens and the bytes they stand for side by side.
struct TokenScript {
  std::vector<Token> tokens;
  Bytes expected;
  RepState reps;
  TokenScript() { reps.clear(); }

  void literals(const Bytes& b) {
    for (uint8_t x : b) {
      tokens.push_back(Token{x, 1, TokLiteral, 0});
      expected.push_back(x);
    }
  }
  void match(uint32_t length, uint32_t dist) {
    int kind = reps.kindFor(length, dist);
    ASSERT_GE(kind, 0) << length << "@" << dist;
    ASSERT_LE(dist, expected.size());
    tokens.push_back(Token{dist, (uint16_t)length, (uint8_t)kind, 0});
    reps.apply(kind, length, dist);
    for (uint32_t i = 0; i < length; i++) expected.push_back(expected[expected.size() - dist]);
  }
};

Bytes Write(BlockWriter& w, const std::vector<std::vector<Token>>& batches, bool solid) {
  w.startEntry(solid);
  for (const auto& b : batches) w.writeTokens(b.data(), b.size());
  w.finishEntry();
  Bytes out = w.out.bytes;
  w.out.bytes.clear();
  return out;
}

void ExpectDecodes(lzref::RefDecoder& dec, const Bytes& packed, bool solid, const Bytes& expected) {
  Bytes out;
  std::string error;
  ASSERT_TRUE(dec.decodeChecked(packed, solid, out, error)) << error;
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(BlockWriter, EveryCodeAndLengthLimit) {
  TokenScript s;
  s.literals(codectest::RandomBytes(1, 0x40000 + 600));
  // New distances at the edges of the length classes.
  const uint32_t dists[] = {1, 2, 4, 5, 32, 33, 48, 0x1FFF, 0x2000, 0x3FFFF, 0x40000, 0x40000 + 600};
  for (uint32_t d : dists) {
    s.match(MinNewLength(d), d);
    s.literals({1, 2, 3});
    s.match(MaxNewLength(d), d);
    s.literals({4});
  }
  // Every short distance, each followed by a repeat of it.
  for (uint32_t d = 1; d <= MaxShortDistance; d++) {
    s.match(2, d);
    s.match(2, d);  // 258: same length and distance
    s.literals({(uint8_t)d});
  }
  // Recent distances 1..3 with lengths up to the longest repeat length.
  s.match(20, 1000);
  s.match(30, 2000);
  s.match(40, 3000);
  s.match(50, 4000);
  s.match(MaxRepLength, 1000);  // oldDist[3]
  s.match(2, 3000);             // oldDist[2]
  s.match(77, 4000);            // oldDist[2] again after the move
  s.match(9, 1000);
  BlockWriter w;
  lzref::RefDecoder dec;
  ExpectDecodes(dec, Write(w, {s.tokens}, false), false, s.expected);
  EXPECT_GT(dec.seen.lastRepeats, 200u);
  EXPECT_GE(dec.seen.repMatches, 4u);
  EXPECT_GT(dec.seen.shortMatches, 200u);
}

TEST(BlockWriter, LowDistanceRepeatCoversRunsOfEqualLowBits) {
  TokenScript s;
  s.literals(codectest::RandomBytes(2, 70000));
  for (int i = 0; i < 70; i++) {
    s.match(5, 0x1000 + 0x10 * (uint32_t)(i * 7 % 50));  // low four bits of distance - 1 all 15
    s.literals({(uint8_t)i});
  }
  // and a few mixed ones that must not be folded into the repeats
  for (int i = 0; i < 20; i++) s.match(6, 0x2345 + (uint32_t)i * 3);
  BlockWriter w;
  lzref::RefDecoder dec;
  ExpectDecodes(dec, Write(w, {s.tokens}, false), false, s.expected);
  EXPECT_GT(dec.seen.lowDistRepeats, 2u);
}

TEST(BlockWriter, NewTablesInsideAnEntryAndKeptTablesAcrossSolidEntries) {
  // Three batches with different statistics force table changes; the
  // second entry is solid and continues the window.
  TokenScript s;
  s.literals(codectest::TextLike(3, 30000));
  std::vector<Token> first = s.tokens;
  size_t mark = s.tokens.size();
  s.literals(codectest::RandomBytes(4, 30000));
  std::vector<Token> second(s.tokens.begin() + (long)mark, s.tokens.end());
  mark = s.tokens.size();
  for (int i = 0; i < 3000; i++) s.match(5 + (uint32_t)(i % 40), 1 + (uint32_t)(i * 7919 % 59000));
  std::vector<Token> third(s.tokens.begin() + (long)mark, s.tokens.end());
  Bytes expectedFirst = s.expected;

  BlockWriter w;
  lzref::RefDecoder dec;
  ExpectDecodes(dec, Write(w, {first, second, third}, false), false, expectedFirst);
  EXPECT_GE(dec.seen.tables, 3u);

  // Solid continuation: similar tokens reuse the tables in force.
  TokenScript t;
  t.expected = s.expected;
  t.reps = s.reps;
  for (int i = 0; i < 500; i++) t.match(5 + (uint32_t)(i % 40), 1 + (uint32_t)(i * 7919 % 59000));
  Bytes more(t.expected.begin() + (long)s.expected.size(), t.expected.end());
  ExpectDecodes(dec, Write(w, {t.tokens}, true), true, more);
  EXPECT_EQ(dec.seen.keptTables, 1u);

  // An empty solid entry, then a non-solid one starting afresh.
  ExpectDecodes(dec, Write(w, {}, true), true, Bytes());
  TokenScript u;
  u.literals(codectest::TextLike(5, 5000));
  u.match(100, 4000);
  ExpectDecodes(dec, Write(w, {u.tokens}, false), false, u.expected);
}

TEST(BlockWriter, RandomTokenStreamsInRandomBatchesAndEntries) {
  // Every kind of token in random order, with far distances often sharing
  // their low bits, cut into batches and solid entries at random places;
  // both decoders must follow.
  uint64_t lowRepeats = 0;
  for (uint64_t seed = 1; seed <= 12; seed++) {
    SCOPED_TRACE(seed);
    codectest::Rng r(seed);
    TokenScript s;
    s.literals(codectest::RandomBytes(seed, 3000 + r.below(5000)));
    for (int op = 0; op < 4000; op++) {
      uint32_t have = (uint32_t)s.expected.size(), pick = r.below(10), length = 0, dist = 0;
      if (pick < 3) {
        s.literals({(uint8_t)r.next()});
        continue;
      } else if (pick < 5 && s.reps.oldDist[0]) {  // a recent distance
        dist = s.reps.oldDist[r.below(4)];
        length = r.below(3) == 0 && s.reps.lastLength ? s.reps.lastLength : 2 + r.below(60);
      } else if (pick < 6) {
        dist = 1 + r.below(MaxShortDistance);
        length = 2;
      } else if (pick < 9) {  // far, low four bits of distance - 1 equal to 7
        dist = ((1 + r.below(have / 16 - 1)) << 4) - 8;
        length = 3 + r.below(40);
      } else {
        dist = 1 + r.below(have);
        length = 3 + r.below(r.below(4) == 0 ? 258 : 20);
      }
      if (dist == 0 || dist > have || s.reps.kindFor(length, dist) < 0) continue;
      s.match(length, dist);
    }
    // Entries and batches.
    lzref::RefDecoder dec;
    lztest::FastDecoder product;
    BlockWriter w;
    size_t at = 0, bytesAt = 0;
    for (int entry = 0; at < s.tokens.size(); entry++) {
      size_t entryEnd = entry == 2 ? s.tokens.size() : at + r.below((uint32_t)(s.tokens.size() - at) + 1);
      bool solid = entry > 0;
      w.startEntry(solid);
      size_t entryBytes = 0;
      for (size_t b = at; b < entryEnd;) {
        size_t n = 1 + r.below(2000);
        if (n > entryEnd - b) n = entryEnd - b;
        w.writeTokens(s.tokens.data() + b, n);
        for (size_t k = b; k < b + n; k++) entryBytes += s.tokens[k].length;
        b += n;
      }
      w.finishEntry();
      Bytes packed = w.out.bytes;
      w.out.bytes.clear();
      Bytes expected(s.expected.begin() + (long)bytesAt, s.expected.begin() + (long)(bytesAt + entryBytes));
      ExpectDecodes(dec, packed, solid, expected);
      EXPECT_TRUE(product.bytes(packed, solid, expected.size()) == expected) << "entry " << entry;
      at = entryEnd;
      bytesAt += entryBytes;
    }
    EXPECT_EQ(bytesAt, s.expected.size());
    lowRepeats += dec.seen.lowDistRepeats;
  }
  EXPECT_GT(lowRepeats, 0u);
}

TEST(BlockWriter, EmptyEntryIsAHeaderAndAnEndMark) {
  BlockWriter w;
  lzref::RefDecoder dec;
  Bytes packed = Write(w, {}, false);
  EXPECT_LE(packed.size(), 16u);
  ExpectDecodes(dec, packed, false, Bytes());
}

}  // namespace
