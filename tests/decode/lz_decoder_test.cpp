// The LZ decoder on hand-built streams: every kind of item, the table
// header's coding, block and entry ends, solid continuation, the window's
// wrap and flushes, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "decode/decode_harness.h"
#include "decode/lz_state.h"
#include "decode/reference_decoder.h"
#include "decode/stream_builder.h"
#include "support/crc32.h"

namespace lztest {
namespace {

// What a stream should produce: literals and byte-by-byte copies over a
// window that starts out zero.
struct Model {
  std::vector<uint8_t> v;
  void lit(uint8_t b) { v.push_back(b); }
  void lits(const char* s) {
    while (*s) lit((uint8_t)*s++);
  }
  // Distance 0 copies the bytes onto themselves: in a fresh window, zeros.
  void copy(uint32_t length, uint32_t distance) {
    for (uint32_t i = 0; i < length; ++i)
      v.push_back(distance != 0 && distance <= v.size() ? v[v.size() - distance] : 0);
  }
};

uint32_t Crc(const std::vector<uint8_t>& v) { return ~Crc32Update(0xFFFFFFFF, v.data(), (uint32_t)v.size()); }

StreamBuilder FlatStream() {
  StreamBuilder b;
  b.tables(TableSet::Flat());
  return b;
}

// Both a model check and the reference decoder, so that every hand-built
// stream also pins the fast decoder to the plain one.
void ExpectDecodes(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& want) {
  FastDecoder fast;
  Decoded got = fast.decode(packed);
  ASSERT_EQ(got.bytes.size(), want.size());
  EXPECT_TRUE(got.bytes == want);
  EXPECT_EQ(got.crc, Crc(want));
  lzref::RefDecoder ref;
  std::vector<uint8_t> refOut;
  ref.decodeEntry(packed, 29, false, INT64_MAX, refOut);
  EXPECT_TRUE(refOut == want);
}

TEST(LzDecoder, Literals) {
  StreamBuilder b = FlatStream();
  b.literals("hello, window");
  b.literal(0);
  b.literal(255);
  b.endEntry();
  Model m;
  m.lits("hello, window");
  m.lit(0);
  m.lit(255);
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, RepeatOfLastMatchAsFirstSymbolCopiesNothing) {
  StreamBuilder b = FlatStream();
  b.repeatLast();
  b.literals("x");
  b.endEntry();
  ExpectDecodes(b.finish(), {'x'});
}

TEST(LzDecoder, RepeatedDistancesRotateToTheFront) {
  StreamBuilder b = FlatStream();
  Model m;
  for (int i = 0; i < 60; ++i) {
    b.literal((uint8_t)(i * 37 + 1));
    m.lit((uint8_t)(i * 37 + 1));
  }
  // oldDist becomes 40, 30, 20, 10.
  for (uint32_t d : {10, 20, 30, 40}) {
    b.match(4, d);
    m.copy(4, d);
  }
  // 259 + 2 takes 20 to the front: 20, 40, 30, 10.
  b.repeatOld(2, 5);
  m.copy(5, 20);
  // 259 + 3 takes 10: 10, 20, 40, 30.
  b.repeatOld(3, 3);
  m.copy(3, 10);
  // 259 + 1 takes 20: 20, 10, 40, 30.
  b.repeatOld(1, 6);
  m.copy(6, 20);
  // 259 + 3 takes 30, 259 + 0 keeps it in front.
  b.repeatOld(3, 2);
  m.copy(2, 30);
  b.repeatOld(0, 257);  // the longest repeat length
  m.copy(257, 30);
  // 258 repeats the last match: length 257 at 30.
  b.repeatLast();
  m.copy(257, 30);
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, ShortDistanceSlots) {
  StreamBuilder b = FlatStream();
  Model m;
  for (int i = 0; i < 300; ++i) {
    b.literal((uint8_t)(i * 7 + i / 13));
    m.lit((uint8_t)(i * 7 + i / 13));
  }
  for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u}) {
    b.shortMatch(d);
    m.copy(2, d);
  }
  // The last short match is a repeatable one like any other.
  b.repeatOld(0, 9);
  m.copy(9, 256);
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, FarDistancesLengthenMatches) {
  StreamBuilder b = FlatStream();
  Model m;
  // A pattern of period 251, so that every distance copies something else.
  for (int i = 0; i < 251; ++i) {
    b.literal((uint8_t)(i ^ 0x5A));
    m.lit((uint8_t)(i ^ 0x5A));
  }
  while (m.v.size() < 0x40100) {
    b.match(258, 251);
    m.copy(258, 251);
  }
  // Coded as length 3 each: the decoder adds 1 from 0x2000 and 2 from 0x40000.
  struct {
    uint32_t distance, length;
  } cases[] = {{0x1FFF, 3}, {0x2000, 4}, {0x3FFFF, 4}, {0x40000, 5}, {0x40001, 5}, {0x40000, 260}};
  for (auto c : cases) {
    b.match(c.length, c.distance);
    m.copy(c.length, c.distance);
  }
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, WideSlotsTakeTheLowBitsFromTheirOwnCode) {
  StreamBuilder b = FlatStream();
  Model m;
  for (int i = 0; i < 5000; ++i) {
    b.literal((uint8_t)(i * 13 + (i >> 8)));
    m.lit((uint8_t)(i * 13 + (i >> 8)));
  }
  // Slot 10 (33..48, width 4): no direct bits at all; slot 12 (65..96): one;
  // slot 21 (1537..2048): five.
  for (uint32_t d : {33u, 40u, 48u, 65u, 96u, 1537u, 2000u, 2048u}) {
    b.match(3, d);
    m.copy(3, d);
  }
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, LowDistanceSymbolSixteenRepeatsForFifteenMatches) {
  StreamBuilder b = FlatStream();
  Model m;
  for (int i = 0; i < 5000; ++i) {
    b.literal((uint8_t)(i * 11 + (i >> 7)));
    m.lit((uint8_t)(i * 11 + (i >> 7)));
  }
  b.match(3, 100);  // low value (100 - 1 - 96) & 15 = 3
  m.copy(3, 100);
  b.match(4, 36, true);  // symbol 16: low value 3 again, and 15 more times
  m.copy(4, 36);
  uint32_t far[] = {116, 36, 52, 1540, 3588, 4004, 68, 132, 260, 516, 1028, 2052, 100, 84, 148};
  for (uint32_t d : far) {
    ASSERT_GT(b.lowRepeat, 0);
    b.match(5, d);
    m.copy(5, d);
  }
  EXPECT_EQ(b.lowRepeat, 0);
  b.match(3, 45);  // reads a low code again: (45 - 1 - 32) & 15 = 12
  m.copy(3, 45);
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

// The table set the run-code tests decode: repeat lengths 24..27 have none.
TableSet NoLastRepeatLengths() {
  TableSet t = TableSet::Flat();
  for (int i = 400; i < 404; ++i) t.lengths[i] = 0;
  return t;
}

TEST(LzDecoder, RunCodeStopsAtTheEndOfTheLengths) {
  TableSet t = NoLastRepeatLengths();
  std::vector<int> symbols;
  for (int i = 0; i < 400; ++i) symbols.push_back(t.lengths[i]);
  symbols.push_back(19 * 1000 + 138);  // 138 zeros from 400: only 4 are taken
  StreamBuilder b;
  b.tablesRaw(t, false, std::vector<uint8_t>(20, 5), symbols);
  b.literals("run");
  b.repeatOld(0, 25);  // repeat length slot 23 still has a code
  b.endEntry();
  Model m;
  m.lits("run");
  m.copy(25, 0);  // oldDist[0] = 0: bytes onto themselves
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, RepeatRunAtPositionZeroRepeatsZero) {
  TableSet t = TableSet::Flat();
  t.lengths[0] = t.lengths[1] = t.lengths[2] = 0;
  std::vector<int> symbols = {16 * 1000 + 3};
  for (int i = 3; i < 404; ++i) symbols.push_back(t.lengths[i]);
  StreamBuilder b;
  b.tablesRaw(t, false, std::vector<uint8_t>(20, 5), symbols);
  b.literals("abc");
  b.endEntry();
  ExpectDecodes(b.finish(), {'a', 'b', 'c'});
}

TEST(LzDecoder, NewTablesAsDifferencesToThePreviousOnes) {
  StreamBuilder b = FlatStream();
  b.literals("first ");
  b.endBlockNewTables();
  // Lengths 10, 7, 6, 6 instead of 9, 6, 5, 5: differences of 1 each.
  TableSet next = TableSet::Flat();
  for (auto& l : next.lengths) l = (uint8_t)(l + 1);
  b.tables(next, true);
  b.literals("second ");
  b.match(4, 7);
  b.endBlockNewTables();
  // Without bit 14 the previous lengths are forgotten.
  b.tables(TableSet::Flat(), false);
  b.literals("third");
  b.endEntry();
  Model m;
  m.lits("first second ");
  m.copy(4, 7);
  m.lits("third");
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, CodeLengthCodeWithEscapesRunsAndALongCode) {
  // Zero runs in the 20 code-length lengths (4 and 7 zeros take the escape
  // 15 + count - 2, single and double zeros are plain), and a length of 15
  // (escape 15 + 0) for symbol 18.
  std::vector<uint8_t> cl(20, 0);
  cl[0] = 3;
  cl[5] = 3;
  cl[6] = 3;
  cl[9] = 2;
  cl[17] = 3;
  cl[18] = 15;
  TableSet t = NoLastRepeatLengths();
  std::vector<int> symbols;
  // Main: 9, 138 repeats, 9, 138 repeats, 9, 20 repeats.
  for (int run : {138, 138, 20}) {
    symbols.push_back(9);
    symbols.push_back(17 * 1000 + run);
  }
  symbols.push_back(6);
  symbols.push_back(17 * 1000 + 59);
  symbols.push_back(5);
  symbols.push_back(17 * 1000 + 16);
  symbols.push_back(5);
  symbols.push_back(17 * 1000 + 23);
  symbols.push_back(18 * 1000 + 4);  // the 15-bit code: the last four repeat lengths are 0
  StreamBuilder b;
  b.tablesRaw(t, false, cl, symbols);
  b.literals("escapes");
  b.match(5, 3);
  b.repeatOld(0, 20);
  b.endEntry();
  Model m;
  m.lits("escapes");
  m.copy(5, 3);
  m.copy(20, 3);
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, MatchBeforeWindowStartWrapsToWindowEnd) {
  StreamBuilder b = FlatStream();
  b.match(3, 5);  // at position 0: from 0x3FFFFB, the window's (cleared) end
  b.literals("ab");
  b.match(6, 2);  // overlapping: repeats "ab"
  b.endEntry();
  ExpectDecodes(b.finish(), {0, 0, 0, 'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'});
}

TEST(LzDecoder, VersionsOtherThan29And36WriteNothing) {
  StreamBuilder b = FlatStream();
  b.literals("data");
  b.endEntry();
  std::vector<uint8_t> packed = b.finish();
  FastDecoder fast;
  for (int version : {0, 15, 20, 26, 28, 30, 35, 37, 255}) {
    Decoded d = fast.decode(packed, version, false, INT64_MAX);
    EXPECT_TRUE(d.bytes.empty()) << version;
    EXPECT_EQ(d.crc, 0u);
  }
  for (int version : {29, 36}) EXPECT_EQ(fast.decode(packed, version, false, INT64_MAX).bytes.size(), 4u);
}

// Packed input that ends in a read failure instead of the end of the data.
class FailingInput final : public DecodeIo {
 public:
  explicit FailingInput(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
  std::vector<uint8_t> bytes, out;
  int32_t readPacked(uint8_t* buffer, int32_t size) override {
    if (bytes.empty()) return -1;
    int32_t n = std::min<int32_t>(size, (int32_t)bytes.size());
    std::copy(bytes.begin(), bytes.begin() + n, buffer);
    bytes.erase(bytes.begin(), bytes.begin() + n);
    return n;
  }
  bool writeUnpacked(const uint8_t* data, size_t size) override {
    out.insert(out.end(), data, data + size);
    return true;
  }
};

TEST(LzDecoder, ResultSaysWhyDecodingStopped) {
  StreamBuilder b = FlatStream();
  b.literals("four");
  b.endEntry();
  std::vector<uint8_t> whole = b.finish();
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + 3);
  struct Case {
    const char* name;
    const std::vector<uint8_t>& packed;
    int version;
    int64_t size;
    size_t room;
    DecodeResult result;
    const char* bytes;
  } cases[] = {
      {"complete", whole, 29, 4, 1000, DecodeEnd, "four"},
      {"size unknown", whole, 36, INT64_MAX, 1000, DecodeEnd, "four"},
      {"cut short", cut, 29, 4, 1000, DecodeDamaged, ""},
      {"unknown version", whole, 20, 4, 1000, DecodeDamaged, ""},
      {"longer than the size", whole, 29, 2, 1000, DecodeLongerThanSize, "fo"},
      {"no room for the output", whole, 29, INT64_MAX, 3, DecodeOutputRefused, "fou"},
  };
  for (const Case& c : cases) {
    BufferDecoder decoder;
    ASSERT_TRUE(decoder.create());
    std::vector<uint8_t> out(c.room);
    EntryCoding entry;
    entry.size = c.size;
    entry.version = c.version;
    size_t n = 99;
    EXPECT_EQ(decoder.decode(c.packed.data(), c.packed.size(), out.data(), out.size(), &n, entry), c.result)
        << c.name;
    EXPECT_EQ(std::string(out.begin(), out.begin() + (ptrdiff_t)n), c.bytes) << c.name;
  }

  // The input fails before anything arrives, and after the data without its
  // end: both are read failures, whatever was decoded before.
  for (size_t keep : {(size_t)0, whole.size() - 1}) {
    FailingInput io(std::vector<uint8_t>(whole.begin(), whole.begin() + (ptrdiff_t)keep));
    LzDecoder decoder;
    ASSERT_TRUE(decoder.create(&io));
    EXPECT_EQ(decoder.decodeEntry(29, false, INT64_MAX), DecodeInputFailed) << keep;
  }
  LzDecoder none;
  EXPECT_EQ(none.decodeEntry(29, false, 10), DecodeNoMemory);  // never created
}

TEST(LzDecoder, SolidEntriesContinueWindowAndTables) {
  FastDecoder fast;
  lzref::RefDecoder ref;
  auto both = [&](const std::vector<uint8_t>& packed, bool solid) {
    Decoded d = fast.decode(packed, 29, solid, INT64_MAX);
    std::vector<uint8_t> r;
    ref.decodeEntry(packed, 29, solid, INT64_MAX, r);
    EXPECT_TRUE(d.bytes == r);
    return std::string(d.bytes.begin(), d.bytes.end());
  };

  StreamBuilder first = FlatStream();
  first.literals("solid one ");
  first.match(3, 4);
  first.endEntry(false);  // tables stay valid
  EXPECT_EQ(both(first.finish(), false), "solid one one");

  // No header: the previous tables, window and distances go on.
  StreamBuilder second;
  second.main = first.main;
  second.dist = first.dist;
  second.low = first.low;
  second.rep = first.rep;
  second.repeatLast();  // length 3 at 4 from the first entry
  second.literals("!");
  second.match(5, 17);  // back to the first entry's first byte
  second.endEntry(true);  // bit 14: the next entry starts with new tables
  EXPECT_EQ(both(second.finish(), true), " on!solid");

  StreamBuilder third = FlatStream();
  third.match(5, 22);
  third.literal('?');
  third.match(3, 1);  // one byte back across the entry start
  third.endEntry();
  EXPECT_EQ(both(third.finish(), true), "solid????");

  // Not solid: positions start over (the window keeps its bytes).
  StreamBuilder fourth = FlatStream();
  fourth.literals("new");
  fourth.endEntry();
  EXPECT_EQ(both(fourth.finish(), false), "new");
}

// A header whose last code-length items lie past the data still marks the
// tables valid (without building them): a solid entry then goes on with the
// tables from before and reads no header.
TEST(LzDecoder, SolidEntryAfterHeaderCutShortKeepsOldTables) {
  // Code-length symbol 18 gets the all-zero code (length 1), so that the
  // zeros behind the data decode as "18, 3 zeros" items of 4 bits.
  std::vector<uint8_t> cl(20, 0);
  for (int i = 0; i < 16; ++i) cl[i] = 5;
  cl[18] = 1;
  TableSet next = TableSet::Flat();
  for (int i = 398; i < 404; ++i) next.lengths[i] = 0;
  std::vector<int> symbols(next.lengths.begin(), next.lengths.begin() + 398);
  for (int extra = 0; extra < 8; ++extra) {
    StreamBuilder b = FlatStream();
    b.literals("abc");
    for (int k = 0; k < extra; ++k) b.literal('+');
    b.endBlockNewTables();
    b.tablesRaw(next, false, cl, symbols);
    if (b.out.bitCount() % 8 != 0) continue;
    // The data ends where the two 4-bit items for lengths 398..403 begin:
    // the first starts at the end, the second ends beyond it.
    std::vector<uint8_t> first = b.finish();
    ASSERT_EQ(first.size() * 8, b.out.bitCount());

    StreamBuilder second;
    second.main = FlatStream().main;  // the tables from before the cut header
    second.literals("de");
    second.endEntry();

    FastDecoder fast;
    lzref::RefDecoder ref;
    std::vector<uint8_t> r1, r2;
    std::string want1 = "abc" + std::string(extra, '+');
    Decoded d1 = fast.decode(first);
    EXPECT_EQ(std::string(d1.bytes.begin(), d1.bytes.end()), want1);
    ref.decodeEntry(first, 29, false, INT64_MAX, r1);
    EXPECT_EQ(std::string(r1.begin(), r1.end()), want1);
    Decoded d = fast.decode(second.finish(), 29, true, INT64_MAX);
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "de");
    ref.decodeEntry(second.finish(), 29, true, INT64_MAX, r2);
    EXPECT_EQ(std::string(r2.begin(), r2.end()), "de");
    return;
  }
  FAIL() << "no padding brought the header to a byte boundary";
}

// The same cut header as the decoder's very first one: the solid entry then
// decodes with the tables of a decoder that has read none (all lengths 0).
TEST(LzDecoder, SolidEntryAfterFirstHeaderCutShortUsesEmptyTables) {
  std::vector<uint8_t> cl(20, 0);
  for (int i = 0; i < 16; ++i) cl[i] = 5;
  cl[18] = 1;
  TableSet next = TableSet::Flat();
  std::vector<int> symbols(next.lengths.begin(), next.lengths.begin() + 398);
  StreamBuilder b;
  b.tablesRaw(next, false, cl, symbols);
  ASSERT_EQ(b.out.bitCount() % 8, 0u);
  FastDecoder fast;
  lzref::RefDecoder ref;
  std::vector<uint8_t> r;
  EXPECT_TRUE(fast.decode(b.finish()).bytes.empty());
  ref.decodeEntry(b.finish(), 29, false, INT64_MAX, r);
  std::vector<uint8_t> second = {0xFF, 0x12, 0x80, 0x00, 0x7F, 0xFF, 0xFF, 0x01, 0x55};
  Decoded d = fast.decode(second, 29, true, INT64_MAX);
  ref.decodeEntry(second, 29, true, INT64_MAX, r);
  EXPECT_FALSE(d.bytes.empty());
  EXPECT_TRUE(d.bytes == r);
  for (uint8_t x : d.bytes) EXPECT_EQ(x, 0);  // every code decodes to symbol 0
}

// A filter record stops decoding; a PPM block over bytes that were never
// coded by a model decodes whatever the model makes of them, as the plain
// decoder does, and leaves the decoder usable.
TEST(LzDecoder, FilterRecordStopsDecodingAndGarbagePpmBlockDecodesPlainly) {
  StreamBuilder b = FlatStream();
  b.literals("kept");
  b.filterRecord();
  b.literals("lost");
  b.endEntry();
  ExpectDecodes(b.finish(), {'k', 'e', 'p', 't'});

  std::vector<uint8_t> ppm = {0x80 | 0x20 | 5, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8};
  FastDecoder fast;
  Decoded d = fast.decode(ppm, 5000);
  lzref::RefDecoder ref;
  std::vector<uint8_t> r;
  ref.decodeEntry(ppm, 29, false, 5000, r);
  EXPECT_TRUE(d.bytes == r);
  // Later entries still decode.
  EXPECT_EQ(fast.decode(b.finish()).bytes.size(), 4u);
}

TEST(LzDecoder, OutputNeverExceedsDestSize) {
  StreamBuilder b = FlatStream();
  Model m;
  b.literals("0123456789");
  m.lits("0123456789");
  for (int i = 0; i < 30000; ++i) {
    b.match(200, 10);
    m.copy(200, 10);
  }
  b.endEntry();
  std::vector<uint8_t> packed = b.finish();
  FastDecoder fast;
  lzref::RefDecoder ref;
  for (int64_t dest : {(int64_t)0, (int64_t)1, (int64_t)1000, (int64_t)0x3FFF00, (int64_t)0x400000 + 7,
                       (int64_t)m.v.size() - 1, (int64_t)m.v.size(), (int64_t)m.v.size() + 100}) {
    Decoded d = fast.decode(packed, dest);
    size_t want = (size_t)std::min<int64_t>(dest, (int64_t)m.v.size());
    ASSERT_EQ(d.bytes.size(), want) << dest;
    EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.end(), m.v.begin())) << dest;
    if (dest == 1000 || dest == 0x400000 + 7) {
      std::vector<uint8_t> r;
      ref.decodeEntry(packed, 29, false, dest, r);
      EXPECT_TRUE(r == d.bytes);
    }
  }
}

// A smaller flush chunk (the fuzz target's) changes nothing in what is
// written, solid continuation included; it only makes decoding notice a
// passed size sooner: within about a chunk, not a window.
TEST(LzDecoder, FlushChunkBoundsWorkPastTheSizeWithoutChangingOutput) {
  StreamBuilder b = FlatStream();
  Model m;
  b.literals("0123456789");
  m.lits("0123456789");
  for (int i = 0; i < 30000; ++i) {
    b.match(200 + i % 7, 10);
    m.copy(200 + i % 7, 10);
  }
  b.endEntry();
  std::vector<uint8_t> packed = b.finish();
  FastDecoder whole;
  const struct {
    uint32_t chunk;
    uint32_t stopsBefore;  // decode position after an entry of 1000 bytes
  } rows[] = {
      {0, 2 * FlushChunkMin},  // below the least: taken as the least
      {FlushChunkMin, 2 * FlushChunkMin},
      {0x10003, 0x10003 + FlushChunkMin},
      {WindowSize * 2, WindowSize},  // above the most: a window's worth
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chunk);
    FastDecoder small;
    small.decoder.lz.setFlushChunk(row.chunk);
    for (int64_t dest : {(int64_t)1000, (int64_t)m.v.size() - 1, (int64_t)m.v.size()}) {
      Decoded d = small.decode(packed, dest), w = whole.decode(packed, dest);
      EXPECT_TRUE(d.bytes == w.bytes) << dest;
      EXPECT_EQ(d.result, w.result) << dest;
      if (dest == 1000) {
        EXPECT_LT(small.decoder.lz.state->decodePos, row.stopsBefore);
      }
    }
    EXPECT_TRUE(small.decode(packed).bytes == m.v);
    // A solid entry after a whole one continues where that one ended.
    whole.decode(packed);
    StreamBuilder n;  // no header: the tables go on
    n.main = b.main;
    n.dist = b.dist;
    n.low = b.low;
    n.rep = b.rep;
    n.literals("next");
    n.match(250, 5000);
    n.endEntry();
    std::vector<uint8_t> next = n.finish();
    Decoded d = small.decode(next, 29, true, INT64_MAX), w = whole.decode(next, 29, true, INT64_MAX);
    ASSERT_EQ(w.bytes.size(), 254u);
    EXPECT_TRUE(d.bytes == w.bytes);
  }
}

// With the original flush test, a 260-byte match that starts with exactly
// 260 bytes free fills the window to the byte: decodePos meets flushedPos,
// the whole window counts as written, and the next items overwrite it.
TEST(LzDecoder, FullWindowIsFlushedNotLost) {
  StreamBuilder b = FlatStream();
  Model m;
  for (int i = 0; i < 199; ++i) {
    b.literal((uint8_t)(i * 3 + 1));
    m.lit((uint8_t)(i * 3 + 1));
  }
  const uint32_t before = 0x400000 - 260;
  while (m.v.size() + 258 <= before) {
    b.match(258, 199);
    m.copy(258, 199);
  }
  uint32_t rest = before - (uint32_t)m.v.size();
  ASSERT_GE(rest, 3u);
  b.match(rest, 199);
  m.copy(rest, 199);
  ASSERT_EQ(m.v.size(), before);
  b.match(260, 0x40000);  // ends exactly at the window end
  m.copy(260, 0x40000);
  b.literals("after the wrap");
  m.lits("after the wrap");
  b.endEntry();
  std::vector<uint8_t> packed = b.finish();

  lzref::RefDecoder original(lzref::FlushRule::Original);
  std::vector<uint8_t> lost;
  original.decodeEntry(packed, 29, false, INT64_MAX, lost);
  EXPECT_EQ(std::string(lost.begin(), lost.end()), "after the wrap");  // 4 MiB gone

  ExpectDecodes(packed, m.v);
}

TEST(LzDecoder, OutputLongerThanTheWindow) {
  StreamBuilder b = FlatStream();
  Model m;
  uint32_t x = 1;
  for (int i = 0; i < 4000; ++i) {
    x = x * 1103515245 + 12345;
    b.literal((uint8_t)(x >> 16));
    m.lit((uint8_t)(x >> 16));
  }
  uint32_t n = 0;
  while (m.v.size() < 10u << 20) {
    x = x * 1103515245 + 12345;
    uint32_t len = 3 + (x >> 8) % 200;
    uint32_t dist = 1 + (x >> 12) % (m.v.size() < 0x400000 ? (uint32_t)m.v.size() : 0x400000u);
    if (dist >= 0x40000 && len < 5) len = 5;
    if (dist >= 0x2000 && len < 4) len = 4;
    b.match(len, dist);
    m.copy(len, dist);
    if (++n % 64 == 0) {
      b.literal((uint8_t)x);
      m.lit((uint8_t)x);
    }
  }
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

// Sources that wrap: behind position 0 and across the window end, and
// sources ahead of the destination in the previous pass (distances close to
// 4 MiB, overlapping the bytes being written), at both ends of the window.
TEST(LzDecoder, MatchesAcrossTheWindowEnd) {
  StreamBuilder b = FlatStream();
  Model m;
  for (int i = 0; i < 97; ++i) {
    b.literal((uint8_t)(i * 5 + 3));
    m.lit((uint8_t)(i * 5 + 3));
  }
  auto fillTo = [&](size_t size) {
    while (m.v.size() < size) {
      uint32_t len = (uint32_t)std::min<size_t>(258, size - m.v.size());
      if (len < 3) len = 3;
      b.match(len, 97);
      m.copy(len, 97);
    }
  };
  struct {
    uint32_t length, distance;
  } near[] = {{20, 0x400000}, {20, 0x400000 - 3}, {100, 150}, {260, 0x400000 - 1}, {9, 0x400000 - 7},
              {40, 33}, {258, 0x300000}};
  fillTo(0x400000 + 100);
  for (auto c : near) {
    b.match(c.length, c.distance);
    m.copy(c.length, c.distance);
  }
  fillTo(0x800000 - 5);  // the destination now crosses the window end
  for (auto c : near) {
    b.match(c.length, c.distance);
    m.copy(c.length, c.distance);
  }
  b.endEntry();
  ExpectDecodes(b.finish(), m.v);
}

TEST(LzDecoder, TruncatedAndDamagedStreamsStopQuietly) {
  StreamBuilder b = FlatStream();
  Model m;
  uint32_t x = 7;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245 + 12345;
    if (m.v.size() > 100 && (x >> 28) < 6) {
      uint32_t len = 3 + (x >> 8) % 40, dist = 1 + (x >> 12) % (uint32_t)m.v.size();
      if (dist >= 0x2000 && len < 4) len = 4;
      b.match(len, dist);
      m.copy(len, dist);
    } else {
      b.literal((uint8_t)(x >> 16));
      m.lit((uint8_t)(x >> 16));
    }
  }
  b.endEntry();
  std::vector<uint8_t> packed = b.finish();
  uint32_t full = Crc(m.v);
  FastDecoder fast;
  for (size_t cut : {(size_t)0, (size_t)1, (size_t)2, (size_t)30, (size_t)200, packed.size() / 3,
                     packed.size() / 2, packed.size() - 40, packed.size() - 2}) {
    std::vector<uint8_t> part(packed.begin(), packed.begin() + cut);
    Decoded d = fast.decode(part, (int64_t)m.v.size());
    // Cut within the end code, the zeros behind the data decode as literals
    // beyond the entry's size, which are not written: that cut still checks.
    if (cut + 2 < packed.size()) {
      EXPECT_NE(d.crc, full) << cut;
    }
    lzref::RefDecoder ref;
    std::vector<uint8_t> r;
    ref.decodeEntry(part, 29, false, (int64_t)m.v.size(), r);
    EXPECT_TRUE(d.bytes == r) << cut;
  }
  std::mt19937 rng(99);
  for (int k = 0; k < 40; ++k) {
    std::vector<uint8_t> bad = packed;
    for (int f = 0; f < 1 + k % 4; ++f) bad[rng() % bad.size()] ^= (uint8_t)(1 + rng() % 255);
    Decoded d = fast.decode(bad, (int64_t)m.v.size());
    lzref::RefDecoder ref;
    std::vector<uint8_t> r;
    ref.decodeEntry(bad, 29, false, (int64_t)m.v.size(), r);
    EXPECT_TRUE(d.bytes == r) << k;
  }
}

}  // namespace
}  // namespace lztest
