// Huffman tables: the odd cases of the canonical decode, and the fast table
// checked against the plain limit search for every possible 16-bit peek.
#include <gtest/gtest.h>

#include <random>

#include "decode/bit_reader.h"
#include "decode/huff_table.h"
#include "decode/reference_decoder.h"

namespace {

// Which symbol a decode gave, and how many bits the reader had moved past once it was done.
struct Decode {
  uint32_t symbol, bits;
};

// Writes the bytes at the start of a fresh reader's buffer and decodes one symbol; the bit count
// is bytePos * 8 + bitPos afterwards, measured from the buffer's start.
Decode DecodeBytes(const HuffTable& t, std::initializer_list<uint8_t> bytes) {
  BitReader r;
  r.create();
  int i = 0;
  for (uint8_t b : bytes) r.buffer[i++] = b;
  uint32_t s = t.decodeSymbol(r);
  return {s, (uint32_t)(r.bytePos * 8 + r.bitPos)};
}

// Takes the lengths by value so that a braced list can be passed in; the vector's length is the
// alphabet size.
HuffTable Build(std::vector<uint8_t> lengths) {
  HuffTable t;
  t.build(lengths.data(), (uint32_t)lengths.size());
  return t;
}

// With no codes at all, each of the three bit patterns still gives symbol 0 and moves the reader
// 15 bits.
TEST(HuffTable, AllLengthsZeroConsumeFifteenBitsAndGiveZero) {
  HuffTable t = Build(std::vector<uint8_t>(20, 0));
  for (auto bytes : {std::initializer_list<uint8_t>{0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x5A, 0xC3, 0x00}}) {
    Decode d = DecodeBytes(t, bytes);
    EXPECT_EQ(d.symbol, 0u);
    EXPECT_EQ(d.bits, 15u);
  }
}

TEST(HuffTable, OneTwoTwoIncludingTheAllOnesPeek) {
  // Lengths 1, 2, 2 give the canonical codes 0, 10 and 11. A leading 0 bit is symbol 0 whatever
  // follows it, 10 is symbol 1 and 11 is symbol 2.
  HuffTable t = Build({1, 2, 2});
  EXPECT_EQ(t.limit[2], 0xFFFFu);  // capped
  struct Case {
    std::initializer_list<uint8_t> bytes;
    uint32_t symbol, bits;
  } cases[] = {
      {{0x00, 0x00, 0x00}, 0, 1},
      {{0x7F, 0xFF, 0xFF}, 0, 1},
      {{0x80, 0x00, 0x00}, 1, 2},
      {{0xC0, 0x00, 0x00}, 2, 2},
      {{0xFF, 0xFF, 0xFF}, 2, 2},  // peek 0xFFFF: its lowest bit is ignored
  };
  for (const Case& c : cases) {
    Decode d = DecodeBytes(t, c.bytes);
    EXPECT_EQ(d.symbol, c.symbol);
    EXPECT_EQ(d.bits, c.bits);
  }
}

TEST(HuffTable, SingleCodeOfLengthOneInAnAlphabetOfTwenty) {
  std::vector<uint8_t> lengths(20, 0);
  lengths[5] = 1;
  HuffTable t = Build(lengths);
  Decode zero = DecodeBytes(t, {0x00, 0x00, 0x00});
  EXPECT_EQ(zero.symbol, 5u);
  EXPECT_EQ(zero.bits, 1u);
  // A 1 bit is no code: 15 bits, index 1 + (v - 0x8000) / 2 into the symbols.
  Decode near = DecodeBytes(t, {0x80, 0x00, 0x00});  // index 1: an unfilled entry
  EXPECT_EQ(near.symbol, 0u);
  EXPECT_EQ(near.bits, 15u);
  Decode far = DecodeBytes(t, {0xFF, 0xFF, 0xFF});  // index >= 20: symbols[0]
  EXPECT_EQ(far.symbol, 5u);
  EXPECT_EQ(far.bits, 15u);
}

// Every 16-bit peek, for length sets of every kind: complete, incomplete,
// over-subscribed, long codes only, a single code.
TEST(HuffTable, FastTableMatchesTheLimitSearchForEveryPeek) {
  std::mt19937 rng(1234);
  std::vector<std::vector<uint8_t>> sets;
  // 299 codes of length 9 use 299 of the 512 nine-bit codes, so the set is incomplete.
  sets.push_back(std::vector<uint8_t>(299, 9));
  sets.push_back(std::vector<uint8_t>(17, 0));
  std::vector<uint8_t> longOnly(60, 0);
  // Every third symbol gets a length from 11 to 15, for example 11, 14, 12, 15, 13 for symbols 0,
  // 3, 6, 9 and 12. The remaining symbols stay at zero.
  for (int i = 0; i < 60; i += 3) longOnly[i] = (uint8_t)(11 + i % 5);
  sets.push_back(longOnly);
  std::vector<uint8_t> skewed(299, 0);
  // Symbols 0, 15, 30 and so on all get length 1, so the set is over-subscribed.
  for (int i = 0; i < 299; ++i) skewed[i] = (uint8_t)(1 + (i * 7) % 15);
  sets.push_back(skewed);
  for (int k = 0; k < 60; ++k) {
    static const uint32_t sizes[] = {299, 60, 17, 28, 20};
    std::vector<uint8_t> v(sizes[k % 5]);
    int maxLen = 1 + (int)(rng() % 15);
    int zeroOdds = (int)(rng() % 4);
    // A length is zero with odds zeroOdds in 4. When zeroOdds is 0, no length is zero.
    for (auto& x : v) x = (rng() % 4) < (uint32_t)zeroOdds ? 0 : (uint8_t)(1 + rng() % maxLen);
    sets.push_back(v);
  }
  for (size_t n = 0; n < sets.size(); ++n) {
    const std::vector<uint8_t>& lengths = sets[n];
    lzref::RefHuff ref;
    lzref::RefBuild(ref, lengths.data(), (uint32_t)lengths.size());
    // Lookup widths from 1 to 12 bits, so codes both shorter and longer than the direct table's
    // width get compared.
    for (uint32_t fastBits : {1u, 4u, 7u, 8u, 10u, 11u, 12u}) {
      HuffTable fast;
      fast.build(lengths.data(), (uint32_t)lengths.size(), fastBits);
      for (uint32_t peek = 0; peek < 0x10000; ++peek) {
        uint32_t bits;
        uint32_t want = lzref::RefDecodePeek(ref, peek, &bits);
        // The symbol is in the low 16 bits and the number of bits consumed is in the high 16 bits.
        uint32_t got = fast.decodePeek(peek);
        if ((got & 0xFFFF) != want || (got >> 16) != bits) {
          ADD_FAILURE() << "set " << n << ", " << fastBits << "-bit lookup, peek " << std::hex << peek << ": got "
                        << (got & 0xFFFF) << "/" << (got >> 16) << ", want " << want << "/" << bits;
          // Stops at the first mismatch for this width, so a broken table is reported once instead
          // of once for every peek.
          break;
        }
      }
    }
  }
}

}  // namespace
