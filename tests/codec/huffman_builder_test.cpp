/*
 * Checks BuildCodeLengths and AssignCodes, the LZ slot tables and RepState's choice of token
 * kinds. Local helpers judge a length set: KraftSum tells whether it forms a complete prefix code,
 * CodedBits gives the data's cost under it, and HuffmanBits gives the unlimited optimum by
 * repeatedly merging the two smallest weights. The tests push the 15-bit limit with Fibonacci
 * weights, compare with the optimum where the limit does not bind, and cover alphabets with no,
 * one or two used symbols.
 */
#include "kaz/lz/huffman_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <vector>

#include "kaz/lz/lz_tokens.h"

using namespace kazlz;

namespace {

// Kraft sum in units of 2^-15.
uint64_t KraftSum(const std::vector<uint8_t>& lengths) {
  uint64_t sum = 0;
  for (uint8_t l : lengths)
    if (l) sum += 1ull << (15 - l);
  return sum;
}

uint64_t CodedBits(const std::vector<uint32_t>& freqs, const std::vector<uint8_t>& lengths) {
  uint64_t bits = 0;
  for (size_t i = 0; i < freqs.size(); i++) bits += (uint64_t)freqs[i] * lengths[i];
  return bits;
}

// Size of an unrestricted Huffman code, for comparison.
uint64_t HuffmanBits(const std::vector<uint32_t>& freqs) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> q;
  for (uint32_t f : freqs)
    if (f) q.push(f);
  // With one used symbol nothing is merged; it costs one bit per occurrence, as a length-1 code
  // would.
  if (q.size() == 1) return q.top();
  uint64_t total = 0;
  while (q.size() > 1) {
    uint64_t a = q.top();
    q.pop();
    uint64_t b = q.top();
    q.pop();
    // Each merge adds its weight once because every symbol under it gains one bit, so the total is
    // the sum of frequency times depth.
    total += a + b;
    q.push(a + b);
  }
  return total;
}

std::vector<uint8_t> Build(const std::vector<uint32_t>& freqs, unsigned limit = 15) {
  // Filled with 99 so any entry the builder leaves unwritten fails the checks.
  std::vector<uint8_t> lengths(freqs.size(), 99);
  BuildCodeLengths(freqs.data(), freqs.size(), limit, lengths.data());
  return lengths;
}

TEST(HuffmanBuilder, FibonacciFrequenciesStayWithinFifteenBits) {
  // Fibonacci weights make the deepest unrestricted codes: n symbols give a
  // depth of n - 1 without the limit.
  for (size_t n : {16, 17, 20, 30, 40, 46}) {
    std::vector<uint32_t> freqs(n);
    uint32_t a = 1, b = 1;
    // Weights run 1, 1, 2, 3, 5, and so on; for n = 46 the largest stored weight is 1836311903,
    // inside uint32_t.
    for (size_t i = 0; i < n; i++) {
      freqs[i] = a;
      uint32_t c = a + b;
      a = b;
      b = c;
    }
    std::vector<uint8_t> lengths = Build(freqs);
    EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 15) << n;
    EXPECT_EQ(KraftSum(lengths), 32768u) << "code not complete for " << n;
    // Every weight here is nonzero, so each symbol needs a code of at least one bit.
    for (uint8_t l : lengths) EXPECT_GE(l, 1);
  }
}

TEST(HuffmanBuilder, SkewedLargeAlphabetIsCompleteAndLimited) {
  std::vector<uint32_t> freqs(MainSymbols, 0);
  uint32_t a = 1, b = 1;
  // Only every third symbol is used; the rest must get length 0, checked below.
  for (size_t i = 0; i < MainSymbols; i += 3) {  // gaps of unused symbols
    freqs[i] = a;
    uint32_t c = a + b;
    a = b;
    // Capping at 2^30 keeps the sums from overflowing; the tail of the alphabet then gets equal
    // weights.
    b = c > 0x40000000 ? 0x40000000 : c;
  }
  std::vector<uint8_t> lengths = Build(freqs);
  EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), 15);
  EXPECT_EQ(KraftSum(lengths), 32768u);
  for (size_t i = 0; i < MainSymbols; i++) EXPECT_EQ(lengths[i] != 0, freqs[i] != 0) << i;
}

TEST(HuffmanBuilder, MatchesUnrestrictedHuffmanWhenTheLimitDoesNotBind) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    std::vector<uint32_t> freqs(60);
    uint32_t s = seed * 2654435761u;
    for (auto& f : freqs) {
      s = s * 1103515245u + 12345u;
      // Weights 0..999, with some zeros mixed in; the costs must equal an unrestricted Huffman
      // code's.
      f = (s >> 16) % 1000;
    }
    std::vector<uint8_t> lengths = Build(freqs);
    EXPECT_EQ(KraftSum(lengths), 32768u);
    EXPECT_EQ(CodedBits(freqs, lengths), HuffmanBits(freqs)) << seed;
  }
}

TEST(HuffmanBuilder, TinyAlphabets) {
  struct Case {
    std::vector<uint32_t> freqs;
    std::vector<uint8_t> lengths;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{0, 5, 0, 0}, {0, 1, 0, 0}},
      {{3, 0, 9}, {1, 0, 1}},
      {{1, 1, 2}, {2, 2, 1}},
  };
  // No used symbols leaves every length at 0, and a single used symbol still gets one bit.
  for (const Case& c : cases) EXPECT_EQ(Build(c.freqs), c.lengths);
}

TEST(HuffmanBuilder, TightLimitStillGivesAPrefixCode) {
  std::vector<uint32_t> freqs = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
  // Sixteen symbols under a limit of 4 can only form a complete code if every length is 4, since
  // 16 codes fill all 2^4 leaves.
  std::vector<uint8_t> lengths = Build(freqs, 4);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 4);
  EXPECT_EQ(KraftSum(lengths), 32768u);
}

TEST(HuffmanBuilder, CanonicalCodesArePrefixFree) {
  std::vector<uint32_t> freqs(40);
  // (i * 37) % 11 gives weights 0..10, so some symbols are unused and skipped below.
  for (size_t i = 0; i < freqs.size(); i++) freqs[i] = (uint32_t)((i * 37) % 11);
  std::vector<uint8_t> lengths = Build(freqs);
  std::vector<uint16_t> codes(freqs.size());
  AssignCodes(lengths.data(), lengths.size(), codes.data());
  for (size_t i = 0; i < freqs.size(); i++)
    for (size_t j = 0; j < freqs.size(); j++) {
      if (i == j || !lengths[i] || !lengths[j] || lengths[i] > lengths[j]) continue;
      // Shifting the longer code right by the length difference leaves its first lengths[i] bits;
      // if these equal codes[i], then i is a prefix of j.
      EXPECT_NE(codes[j] >> (lengths[j] - lengths[i]), codes[i]) << i << " is a prefix of " << j;
    }
}

TEST(LzFormat, DistanceSlotsFollowTheWidthTable) {
  // 4 slots of width 0, 2 each of widths 1..15, 14 of width 16, 12 of width 18.
  const int perWidth[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
  uint32_t sum = 0;
  int slot = 0;
  for (int w = 0; w < 19; w++)
    for (int k = 0; k < perWidth[w]; k++, slot++) {
      // Each base is the sum of all earlier spans, so the slots tile the distances without gaps:
      // slots 0..3 hold 0..3, slot 4 holds 4..5 and slot 5 holds 6..7.
      EXPECT_EQ(DistBase[slot], sum) << slot;
      EXPECT_EQ(DistExtra[slot], w) << slot;
      // both ends of the slot map back to it
      EXPECT_EQ(DistSlot(sum), (uint32_t)slot);
      EXPECT_EQ(DistSlot(sum + (1u << w) - 1), (uint32_t)slot);
      sum += 1u << w;
    }
  // 4 + 2 * (2 + ... + 2^15) + 14 * 2^16 + 12 * 2^18 = 131072 + 917504 + 3145728 = 4194304.
  EXPECT_EQ(sum, WindowSize);
}

TEST(LzFormat, LengthAndShortDistanceSlots) {
  for (uint32_t v = 0; v < 256; v++) {
    // Every length value 0..255 must lie within its slot's base plus extra-bit range.
    uint32_t s = LengthSlotOf[v];
    EXPECT_GE(v, LengthBase[s]);
    EXPECT_LT(v, LengthBase[s] + (1u << LengthExtra[s]));
  }
  for (uint32_t d = 1; d <= MaxShortDistance; d++) {
    uint32_t k = ShortDistSlot(d);
    // Short distances are coded from d - 1, so distance 1 is value 0.
    EXPECT_GE(d - 1, ShortDistBase[k]);
    EXPECT_LT(d - 1, ShortDistBase[k] + (1u << ShortDistExtra[k]));
  }
}

TEST(LzFormat, RecentDistanceStateChoosesTheCodes) {
  RepState r;
  r.clear();
  EXPECT_EQ(r.kindFor(2, 300), -1);           // length 2 only near by
  EXPECT_EQ(r.kindFor(2, 256), TokShort);
  EXPECT_EQ(r.kindFor(3, 0x2000), -1);        // the decoder would add one
  EXPECT_EQ(r.kindFor(4, 0x2000), TokNew);
  EXPECT_EQ(r.kindFor(4, 0x40000), -1);
  EXPECT_EQ(r.kindFor(260, 0x40000), TokNew);
  EXPECT_EQ(r.kindFor(259, 0x1FFF), -1);
  // After a new match at 1000 and a short one at 7, 7 is the latest distance and 1000 the one
  // before.
  r.apply(TokNew, 10, 1000);
  r.apply(TokShort, 2, 7);
  EXPECT_EQ(r.kindFor(2, 7), TokLast);
  EXPECT_EQ(r.kindFor(3, 1000), TokRep0 + 1);
  // Using the second recent distance moves 1000 to the front and pushes 7 back one place.
  r.apply(TokRep0 + 1, 3, 1000);
  EXPECT_EQ(r.oldDist[0], 1000u);
  EXPECT_EQ(r.oldDist[1], 7u);
  EXPECT_EQ(r.kindFor(258, 1000), TokNew);  // too long for a repeat code
}

}  // namespace
