// The fast decoder against the plain reference on streams nobody wrote by
// hand: random valid streams (random code lengths, every item kind, block
// changes, solid chains, size limits), the same with damage, and raw random
// bytes. Any difference in a single output byte is a fault in a fast path.
#include <gtest/gtest.h>

#include <random>

#include "decode/decode_harness.h"
#include "format/lz_format.h"
#include "decode/reference_decoder.h"
#include "decode/stream_builder.h"

namespace lztest {
namespace {

// Produces random but decodable LZ items through a StreamBuilder. Table lengths always keep
// Kraft's sum in bounds, and each item's symbols are picked only among those that have a code in
// the builder's current tables.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng(seed) {
    // Walks the distance slots from distance 1 up to 0x400000, recording each slot's base and
    // count of extra bits. The next distance tried is the first one past the slot's range, base +
    // 1 to base + 2^width; a slot with base 0 and width 0 covers distance 1, and the walk goes on
    // at 2.
    for (uint32_t d = 1, slot, base, width; d <= 0x400000; d = base + (1u << width) + 1) {
      DistSlot(d, &slot, &base, &width);
      slotBase[slot] = base;
      slotWidth[slot] = width;
    }
  }
  uint32_t slotBase[60], slotWidth[60];
  // Returns a value in [0, n), and 0 when n is 0, so an empty range needs no special case.
  uint32_t below(uint32_t n) { return n ? rng() % n : 0; }

  // Random lengths that form a prefix code (complete or not); `force`
  // always gets a code.
  void randomLengths(std::vector<uint8_t>& v, size_t from, size_t count, int force = -1) {
    // Lengths run from 1 to maxLen, which is itself 1 to 15. Each symbol is left without a code
    // with a zeroOdds percent chance, between 0 and 89.
    int maxLen = 1 + (int)below(15);
    uint32_t zeroOdds = below(90);
    for (size_t i = 0; i < count; ++i) v[from + i] = below(100) < zeroOdds ? 0 : (uint8_t)(1 + below(maxLen));
    // The forced symbol gets a code even when every other symbol lost its one.
    if (force >= 0 && v[from + force] == 0) v[from + force] = (uint8_t)maxLen;
    // Kraft's sum is in units of 2^-15: a length L adds 2^(15 - L), and a prefix code needs the
    // sum to stay at most 2^15.
    uint64_t kraft = 0;
    for (size_t i = 0; i < count; ++i)
      if (v[from + i]) kraft += 1u << (15 - v[from + i]);
    // Lengthening a random coded symbol by one bit halves its share until the sum fits. Three
    // 1-bit codes sum to 49152, and moving one of them to 2 bits gives 40960, still too much, so
    // the loop goes on. Codes already at 15 bits are left alone.
    while (kraft > (1u << 15)) {
      size_t i = from + below((uint32_t)count);
      if (v[i] && v[i] < 15) {
        kraft -= 1u << (15 - v[i]);
        v[i]++;
        kraft += 1u << (15 - v[i]);
      }
    }
  }

  // The four tables lie one after another in one length array: main, distances, low distances,
  // repeat lengths. Only the main table forces a symbol, 256, the block end, so every stream can
  // be ended.
  TableSet randomTables() {
    TableSet t;
    t.lengths.assign(AllCount, 0);
    randomLengths(t.lengths, 0, MainCount, 256);
    randomLengths(t.lengths, MainCount, DistCount);
    randomLengths(t.lengths, MainCount + DistCount, LowCount);
    randomLengths(t.lengths, MainCount + DistCount + LowCount, RepCount);
    return t;
  }

  // A symbol in [from, to) that has a code, or -1.
  int pick(const Code& c, uint32_t from, uint32_t to) {
    // Starting at a random symbol and wrapping around spreads the picks over all the coded symbols
    // in the range.
    uint32_t start = from + below(to - from);
    for (uint32_t k = 0; k < to - from; ++k) {
      uint32_t s = from + (start - from + k) % (to - from);
      if (c.length[s]) return (int)s;
    }
    return -1;
  }

  // One item; returns false when the chosen kind has no code here.
  bool item(StreamBuilder& b, bool allowTableChange) {
    // Out of 100: 45 literals, 30 new matches, 10 short matches, 10 repeats of an old distance, 4
    // repeats of the last match, and 1 block end with new tables.
    uint32_t kind = below(100);
    if (kind < 45) {
      int s = pick(b.main, 0, 256);
      if (s < 0) return false;
      b.literal((uint8_t)s);
    } else if (kind < 75) {
      int ls = pick(b.main, 271, 299);
      int ds = pick(b.dist, 0, 60);
      if (ls < 0 || ds < 0) return false;
      uint32_t i = (uint32_t)ls - 271;
      uint32_t coded = LengthBase[i] + 3 + below(1u << LengthExtra[i]);
      uint32_t slot = (uint32_t)ds, base = slotBase[slot], width = slotWidth[slot];
      uint32_t rest = below(1u << width);
      bool use16 = false;
      // Slots from 10 on code their low four distance bits with the low-distance table. While a
      // low-distance repeat is pending, the decoder adds the previous low bits without reading a
      // symbol, so those same bits must be used here.
      if (slot >= 10) {
        if (b.lowRepeat > 0) {
          rest = (rest & ~15u) | b.lowPrev;
        } else {
          int low = pick(b.low, 0, 17);
          if (low < 0) return false;
          // Symbol 16 reuses the previous low bits and starts a run of repeats for the following
          // matches.
          if (low == 16) {
            use16 = true;
            rest = (rest & ~15u) | b.lowPrev;
          } else {
            rest = (rest & ~15u) | (uint32_t)low;
          }
        }
      }
      uint32_t distance = base + 1 + rest;
      // The decoder adds one to the length at distance 0x2000 and beyond, and one more at 0x40000
      // and beyond, so the builder gets the length that will be copied: coded length 3 at distance
      // 0x50000 becomes 5.
      uint32_t length = coded + (distance >= 0x2000) + (distance >= 0x40000);
      b.match(length, distance, use16);
    } else if (kind < 85) {
      int s = pick(b.main, 263, 271);
      if (s < 0) return false;
      uint32_t k = (uint32_t)s - 263;
      // Short matches are always 2 bytes long; slot 1, for example, gives distances 4 + 1 + 0..3,
      // that is 5 to 8.
      b.shortMatch(ShortDistBase[k] + 1 + below(1u << ShortDistExtra[k]));
    } else if (kind < 95) {
      int s = pick(b.main, 259, 263);
      int j = pick(b.rep, 0, 28);
      if (s < 0 || j < 0) return false;
      // Symbols 259 to 262 pick one of the four remembered distances; their lengths start at 2
      // rather than 3.
      b.repeatOld((uint32_t)s - 259, LengthBase[j] + 2 + below(1u << LengthExtra[j]));
    } else if (kind < 99) {
      if (!b.main.length[258]) return false;
      b.repeatLast();
    } else {
      if (!allowTableChange) return false;
      b.endBlockNewTables();
      b.tables(randomTables(), below(2) == 0);
    }
    return true;
  }

  std::mt19937 rng;
};

// Runs the fast decoder and the reference on the same bytes and entry settings, and asserts that
// their outputs agree.
struct Pair {
  FastDecoder fast{24u << 20};
  lzref::RefDecoder ref;
  size_t lastSize = 0;
  // The reference stops at a filter record (damaged bytes make valid ones):
  // from there the two decoders' states part until a non-solid entry.
  bool parted = false;
  void check(const std::vector<uint8_t>& packed, int version, bool solid, int64_t destSize, const char* what,
             int n) {
    Decoded d = fast.decode(packed, version, solid, destSize);
    lastSize = d.bytes.size();
    std::vector<uint8_t> r;
    ref.decodeEntry(packed, version, solid, destSize, r);
    // A non-solid entry of a known version resets both decoders' history, so comparison resumes
    // with this very entry.
    if (!solid && (version == 29 || version == 36)) parted = false;
    if (parted) return;
    if (ref.metFilterRecord) {
      // Everything before the record is written unfiltered by both.
      parted = true;
      ASSERT_GE(d.bytes.size(), r.size()) << what << " " << n;
      ASSERT_TRUE(std::equal(r.begin(), r.end(), d.bytes.begin())) << what << " " << n;
      return;
    }
    ASSERT_EQ(d.bytes.size(), r.size()) << what << " " << n;
    // The sizes are equal here, so the scan stops inside both vectors at the first differing byte.
    if (d.bytes != r) {
      size_t at = 0;
      while (d.bytes[at] == r[at]) ++at;
      FAIL() << what << " " << n << ": first difference at byte " << at << " of " << r.size();
    }
  }
};

TEST(LzReference, RandomValidStreamsAndSolidChains) {
  Generator g(20240601);
  Pair p;
  StreamBuilder prev;
  bool tablesValid = false;
  for (int n = 0; n < 160; ++n) {
    // About two entries in three after the first are solid and continue the previous entry's
    // state.
    bool solid = n > 0 && g.below(3) != 0;
    StreamBuilder b;
    // A solid entry is coded against the tables and low-distance state the decoders kept, so the
    // builder takes them from the previous builder.
    if (solid) {
      b.main = prev.main;
      b.dist = prev.dist;
      b.low = prev.low;
      b.rep = prev.rep;
      b.prev = prev.prev;
      b.lowPrev = prev.lowPrev;
      b.lowRepeat = prev.lowRepeat;
    }
    // New tables are written at the start of a non-solid entry, and after an entry whose end bit
    // asked for them.
    if (!solid || !tablesValid) b.tables(g.randomTables(), solid && g.below(2) == 0);
    // One entry in ten is long, 10000 to 29999 items; the others hold up to 399. Items whose kind
    // has no code are retried, so the count is exact.
    uint32_t items = g.below(10) == 0 ? 10000 + g.below(20000) : g.below(400);
    for (uint32_t k = 0; k < items;) k += g.item(b, true) ? 1 : 0;
    // This is the bit after the end mark: when set, the next solid entry must begin with tables.
    bool newTableBit = g.below(3) == 0;
    b.endEntry(newTableBit);
    tablesValid = !newTableBit;
    prev = b;
    // One entry in five gets an output limit between 0 and four times its item count, which may
    // stop the decoders before the end.
    int64_t dest = g.below(5) == 0 ? (int64_t)g.below(items * 4 + 1) : INT64_MAX;
    if (dest != INT64_MAX) tablesValid = false;  // the stream may be left unread: start over
    // A limited entry is decoded as non-solid, so both decoders start it from reset state,
    // whatever the previous entry left.
    if (dest != INT64_MAX) solid = false;
    // Half the streams get up to 63 bytes of padding, and versions 29 and 36 are used alike.
    p.check(b.finish(g.below(2) ? 0 : g.below(64)), g.below(2) ? 29 : 36, solid, dest, "stream", n);
    if (dest != INT64_MAX) {
      // Resynchronise both decoders with a plain entry.
      StreamBuilder reset;
      // A flat-table entry checked as non-solid brings both decoders to the same state before the
      // chain goes on.
      reset.tables(TableSet::Flat());
      reset.endEntry(true);
      p.check(reset.finish(), 29, false, INT64_MAX, "reset", n);
      tablesValid = false;
    }
    if (HasFailure()) return;
  }
}

TEST(LzReference, LongRandomStreamsAcrossTheWindow) {
  Generator g(77);
  Pair p;
  for (int n = 0; n < 2; ++n) {
    StreamBuilder b;
    TableSet t = g.randomTables();
    // Make sure long matches exist so that the output passes the window.
    t.lengths[298] = t.lengths[298] ? t.lengths[298] : 15;
    for (size_t i = 0; i < 299; ++i)
      if (t.lengths[i] == 15 && i != 298 && i != 256) t.lengths[i] = 0;
    b.tables(t);
    size_t items = 0;
    // Items are added until about 3 Mbit of packed data or 150000 items have been written.
    while (b.out.bitCount() < 3u << 20 && items < 150000) {
      // One item in four is written by hand as a longest-slot match with a distance slot below 10.
      // Such a distance has only plain extra bits and needs no low-distance code.
      if (g.below(4) == 0 && b.main.length[298] && b.dist.length.size()) {
        int ds = g.pick(b.dist, 0, 60);
        if (ds >= 0 && ds < 10) {
          b.mainSymbol(298);
          // Five extra length bits are written, then the distance symbol and its width bits, in
          // the order the decoder reads them.
          b.out.put(g.below(32), 5);
          b.out.put(b.dist.code[ds], b.dist.length[ds]);
          uint32_t width = g.slotWidth[ds];
          b.out.put(g.below(1u << width), width);
          items++;
          continue;
        }
      }
      // Table changes are not allowed here, so the forced lengths hold for the whole stream.
      items += g.item(b, false) ? 1 : 0;
    }
    b.endEntry();
    p.check(b.finish(), 29, false, INT64_MAX, "long", n);
    // More than 0x400000 bytes of output means the window wrapped at least once.
    EXPECT_GT(p.lastSize, (size_t)0x400000);
  }
}

// Checked decoding holds our encoder to more than the format: each of these
// streams is one the installer reads without complaint, and one the encoder
// must never write.
TEST(LzReference, CheckedDecodingRefusesWhatTheEncoderMustNotWrite) {
  // Each case starts from flat tables and the literals abc, unless it builds its own tables.
  auto flat = [] {
    StreamBuilder b;
    b.tables(TableSet::Flat());
    b.literals("abc");
    return b;
  };
  struct Case {
    const char* name;
    StreamBuilder b;
    size_t pad;
  };
  std::vector<Case> cases;
  {
    StreamBuilder b = flat();
    b.endEntry();
    cases.push_back({"", b, 0});  // the control: accepted
  }
  {
    TableSet t = TableSet::Flat();
    // A 9-bit code is worth 64 units of 2^-15, so the sum is 16384 + 298 × 64 = 35456, which
    // exceeds 32768.
    t.lengths['a'] = 1;  // one code of 1 bit beside 298 of 9 bits
    StreamBuilder b;
    b.tables(t);
    b.literal('a');
    b.endEntry();
    cases.push_back({"an over-subscribed code", b, 0});
  }
  {
    TableSet t;
    t.lengths.assign(AllCount, 0);
    t.lengths['a'] = 1;
    t.lengths[256] = 2;  // pattern 11 has no code
    StreamBuilder b;
    b.tables(t);
    b.literal('a');
    // Writes the pattern 11, since 'a' has the code 0 and 256 the code 10.
    b.out.put(3, 2);
    b.endEntry();
    cases.push_back({"a bit pattern without a code", b, 0});
  }
  {
    TableSet t = TableSet::Flat();
    t.lengths[0] = t.lengths[1] = t.lengths[2] = 0;
    std::vector<int> symbols = {16 * 1000 + 3};
    for (int i = 3; i < AllCount; ++i) symbols.push_back(t.lengths[i]);
    StreamBuilder b;
    // All 20 length-code symbols get 5 bits, so the raw symbol list can use any of them.
    b.tablesRaw(t, false, std::vector<uint8_t>(LenCount, 5), symbols);
    b.literals("abc");
    b.endEntry();
    cases.push_back({"a length repeat at the start of a table", b, 0});
  }
  {
    StreamBuilder b = flat();
    // After three bytes, distance 4 points before the first one.
    b.match(3, 4);
    b.endEntry();
    cases.push_back({"a match reaching before the data", b, 0});
  }
  {
    StreamBuilder b = flat();
    b.repeatOld(0, 4);  // no distance has been used yet
    b.endEntry();
    cases.push_back({"a match reaching before the data", b, 0});
  }
  {
    StreamBuilder b = flat();
    b.filterRecord();
    b.endEntry();
    cases.push_back({"a filter record", b, 0});
  }
  {
    StreamBuilder b = flat();
    // The stream ends right after the literals, with no block end symbol.
    cases.push_back({"no end mark", b, 0});
  }
  {
    StreamBuilder b = flat();
    b.endEntry();
    // One zero byte more than the data needs leaves at least 8 unread bits.
    cases.push_back({"bytes left after the end mark", b, 1});
  }
  {
    StreamBuilder b = flat();
    for (int i = 0; i < 40; ++i) b.literal('x');
    b.match(4, 33, true);  // low-distance symbol 16: 15 more matches should reuse it
    // No match follows, so the decoder still holds 15 pending repeats at the end.
    b.endEntry();
    cases.push_back({"a low-distance repeat left pending", b, 0});
  }
  // Each case uses a fresh reference decoder, so no state passes between cases. The error string
  // is the first problem the decoder met and must match the case name exactly, empty for the
  // control.
  for (const Case& c : cases) {
    lzref::RefDecoder ref;
    std::vector<uint8_t> out;
    std::string error;
    std::vector<uint8_t> packed = c.b.out.bytes;
    packed.insert(packed.end(), c.pad, 0);
    EXPECT_EQ(ref.decodeChecked(packed, false, out, error), c.name[0] == 0) << c.name;
    EXPECT_EQ(error, c.name);
  }
}

TEST(LzReference, DamagedAndRandomBytes) {
  Generator g(4242);
  Pair p;
  for (int n = 0; n < 300; ++n) {
    std::vector<uint8_t> packed;
    // A third of the inputs are random bytes and two thirds are streams with flat or random
    // tables. Each stream is then damaged in 1 to 6 random bytes and, one time in three, cut
    // short.
    uint32_t kind = g.below(3);
    if (kind == 0) {
      packed.resize(g.below(4000));
      for (auto& x : packed) x = (uint8_t)g.rng();
      if (!packed.empty()) packed[0] &= 0x7F;  // mostly LZ headers
    } else {
      StreamBuilder b;
      b.tables(kind == 1 ? TableSet::Flat() : g.randomTables());
      uint32_t items = g.below(3000);
      for (uint32_t k = 0; k < items;) k += g.item(b, true) ? 1 : 0;
      b.endEntry();
      packed = b.finish();
      for (uint32_t f = 1 + g.below(6); f > 0 && !packed.empty(); --f) packed[g.below((uint32_t)packed.size())] = (uint8_t)g.rng();
      if (g.below(3) == 0) packed.resize(g.below((uint32_t)packed.size() + 1));
    }
    // One entry in four is decoded as solid, continuing whatever state the last one left, and one
    // in four has an output limit below 10000.
    p.check(packed, 29, g.below(4) == 0, g.below(4) == 0 ? (int64_t)g.below(10000) : INT64_MAX, "damaged", n);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace lztest
