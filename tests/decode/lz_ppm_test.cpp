// The LZ decoder on PPM blocks: streams from kaz's PPM encoder (text,
// binary, escape-heavy, repeats across the window end, solid entries),
// switches between LZ and PPM blocks in both directions, and damaged PPM
// data, which must end the entry quietly.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "decode/decode_harness.h"
#include "decode/ppm_model.h"
#include "decode/reference_decoder.h"
#include "decode/stream_builder.h"
#include "kaz/ppm/ppm_encoder.h"
#include "support/crc32.h"

namespace lztest {
namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t Crc(const Bytes& v) { return ~Crc32Update(0xFFFFFFFF, v.data(), (uint32_t)v.size()); }

struct Rand {
  uint64_t s;
  explicit Rand(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 32);
  }
};

Bytes Text(uint64_t seed, size_t size) {
  static const char* words[] = {"the", "window", "model", "of", "a", "context", "order", "byte", "is",
                                "escape", "and", "block", "decoder", "stream", "with", "range"};
  Rand r(seed);
  Bytes v;
  while (v.size() < size) {
    uint32_t x = r.next();
    const char* w = words[(x & 15) & ((x >> 4) & 15)];  // skewed towards the first words
    v.insert(v.end(), w, w + strlen(w));
    v.push_back((x >> 8) % 11 == 0 ? '\n' : ' ');
  }
  v.resize(size);
  return v;
}

Bytes Binary(uint64_t seed, size_t size) {
  Rand r(seed);
  Bytes v;
  for (uint32_t i = 0; v.size() < size; ++i) {
    uint32_t rec[4] = {i, 0x00400000u + (r.next() & 0xFFF0), r.next() & 0x0F0F, 0};
    const uint8_t* p = (const uint8_t*)rec;
    v.insert(v.end(), p, p + sizeof rec);
  }
  v.resize(size);
  return v;
}

// Every byte value equally often: the escape byte is as frequent as any
// other, so literal escapes are everywhere.
Bytes EscapeHeavy(uint64_t seed, size_t size) {
  Rand r(seed);
  Bytes v(size);
  for (size_t i = 0; i < size; ++i) {
    size_t start = i & ~(size_t)255, j = start + r.next() % (i - start + 1);  // shuffles each run of 256
    v[i] = v[j];
    v[j] = (uint8_t)i;
  }
  return v;
}

Bytes RandomBytes(uint64_t seed, size_t size) {
  Rand r(seed);
  Bytes v(size);
  for (uint8_t& b : v) b = (uint8_t)r.next();
  return v;
}

void Append(void* context, const uint8_t* data, size_t size) {
  Bytes* out = (Bytes*)context;
  out->insert(out->end(), data, data + size);
}

struct Encoded {
  std::vector<Bytes> packed;  // one stream per entry
  PpmEncoderStats stats;
};

Encoded Encode(const std::vector<Bytes>& entries, bool matches = true, uint32_t order = 6, uint32_t mb = 16) {
  Encoded e;
  Bytes current;
  PpmEncoder enc(order, mb, Append, &current);
  EXPECT_TRUE(enc.usable());
  enc.setMatches(matches);
  for (size_t i = 0; i < entries.size(); ++i) {
    current.clear();
    enc.startEntry(i > 0);
    enc.feed(entries[i].data(), entries[i].size());
    enc.finishEntry();
    e.packed.push_back(current);
  }
  e.stats = enc.stats();
  return e;
}

void ExpectSame(const Decoded& got, const Bytes& want) {
  ASSERT_EQ(got.bytes.size(), want.size());
  EXPECT_TRUE(got.bytes == want);
  EXPECT_EQ(got.crc, Crc(want));
}

struct PpmCase {
  const char* name;
  Bytes (*make)(uint64_t, size_t);
  size_t size;
  uint32_t order;
};

TEST(LzDecoderPpm, EncoderStreamsDecode) {
  const PpmCase cases[] = {
      {"text", Text, 300000, 6},           {"text order 2", Text, 50000, 2},
      {"text order 64", Text, 50000, 64},  {"binary", Binary, 200000, 8},
      {"escape heavy", EscapeHeavy, 100000, 4}, {"random", RandomBytes, 70000, 3},
  };
  for (const PpmCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.make(7, c.size);
    Encoded e = Encode({data}, true, c.order);
    if (c.make == EscapeHeavy) {
      EXPECT_GT(e.stats.literalEscapes, 100u);
    }
    FastDecoder dec;
    ExpectSame(dec.decode(e.packed[0], (int64_t)data.size()), data);
    // The same stream also ends by itself (escape, 2) without a size limit.
    FastDecoder unlimited;
    Decoded whole = unlimited.decode(e.packed[0]);
    ExpectSame(whole, data);
    EXPECT_EQ(whole.result, DecodeEnd);
  }
}

// Solid entries continue the model, the escape byte and the window; the
// decoder object is the one for the whole run, as in extraction.
TEST(LzDecoderPpm, SolidEntriesContinueTheModel) {
  std::vector<Bytes> entries = {Text(1, 40000), Binary(2, 30000), Text(1, 40000), Bytes(5, 'z')};
  Encoded e = Encode(entries);
  FastDecoder dec;
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSame(dec.decode(e.packed[i], 29, i > 0, (int64_t)entries[i].size()), entries[i]);
  }
  // The repeated text is mostly repeats of the first entry.
  EXPECT_LT(e.packed[2].size(), e.packed[0].size() / 4);
}

// Repeats (escape 4) of up to 287 bytes over data longer than the window:
// items that end past the window's end and right before a flush. A flush
// margin shorter than the longest repeat overwrites bytes not yet written
// out (and asan sees the write past the window).
TEST(LzDecoderPpm, LongRepeatsAcrossTheWindowEnd) {
  Bytes block = RandomBytes(3, 1 << 20);
  Bytes data;
  for (int i = 0; i < 5; ++i) data.insert(data.end(), block.begin(), block.end());
  data.resize(data.size() - 12345);
  Encoded e = Encode({data}, true, 2, 8);
  EXPECT_GT(e.stats.matches, 10000u);
  EXPECT_GT(e.stats.matchedBytes, e.stats.matches * 280);  // nearly all of them 287 bytes long
  FastDecoder dec(data.size() + 1000);
  ExpectSame(dec.decode(e.packed[0], (int64_t)data.size()), data);
}

// Where the model stands after decoding `count` bytes of `packed`: the LZ
// tables that follow an escape, 0 start there.
size_t ModelPosition(const Bytes& packed, size_t count) {
  PpmModel model;
  model.input.next = packed.data();
  model.input.end = packed.data() + packed.size();
  uint32_t escape = 2;
  EXPECT_EQ(model.startBlock(&escape), PpmBlockReady);
  for (size_t i = 0; i < count; ++i) EXPECT_GE(model.decodeByte(), 0);
  return (size_t)(model.input.next - packed.data());
}

// The encoder never switches to LZ, so the stream is made from one: the
// data ends with Q, 0 and contains no other Q; with the header's escape byte
// changed to Q, the decoder reads Q, 0 as "LZ tables follow" and the LZ
// block is put where the model stopped reading.
TEST(LzDecoderPpm, PpmBlockThenLzTables) {
  for (size_t prefixSize : {1000, 70000}) {
    SCOPED_TRACE(prefixSize);
    Bytes prefix = Text(5, prefixSize);
    Bytes data = prefix;
    data.push_back(0xFF);
    data.push_back(0);
    Encoded e = Encode({data}, false);
    Bytes packed = e.packed[0];
    size_t escapeAt = (packed[0] & 0x20) ? 2 : 1;
    if (packed[0] & 0x40) {
      ASSERT_TRUE(std::find(data.begin(), data.end(), packed[escapeAt]) == data.end());
      packed[escapeAt] = 0xFF;
    } else {
      packed[0] |= 0x40;
      packed.insert(packed.begin() + (ptrdiff_t)escapeAt, 0xFF);
    }
    packed.resize(ModelPosition(packed, data.size()));

    StreamBuilder lz;
    lz.tables(TableSet::Flat());
    lz.literals("after the switch");
    lz.match(40, 17);
    lz.endEntry();
    Bytes tail = lz.finish(32);
    packed.insert(packed.end(), tail.begin(), tail.end());

    Bytes want = prefix;
    const char* s = "after the switch";
    want.insert(want.end(), s, s + strlen(s));
    for (int i = 0; i < 40; ++i) want.push_back(want[want.size() - 17]);
    FastDecoder dec;
    ExpectSame(dec.decode(packed), want);
  }
}

// And the other way: LZ items, a block end with new tables, and a PPM block
// header at the next byte.
TEST(LzDecoderPpm, LzBlockThenPpmBlock) {
  Bytes data = Text(9, 20000);
  Encoded e = Encode({data});
  StreamBuilder lz;
  lz.tables(TableSet::Flat());
  lz.literals("lz first");
  lz.endBlockNewTables();
  Bytes packed = lz.finish();
  packed.insert(packed.end(), e.packed[0].begin(), e.packed[0].end());
  Bytes want = {'l', 'z', ' ', 'f', 'i', 'r', 's', 't'};
  want.insert(want.end(), data.begin(), data.end());
  FastDecoder dec;
  ExpectSame(dec.decode(packed, (int64_t)want.size()), want);
}

// Damaged PPM data: cut short, bytes changed, headers of every flag value.
// The entry ends (or produces at most its size) without touching memory it
// must not (run under asan), and the decoder serves the next entry.
TEST(LzDecoderPpm, DamagedStreamsEndQuietly) {
  Bytes data = Text(11, 60000);
  Encoded e = Encode({data});
  const Bytes& good = e.packed[0];
  // One decoder of each kind for all rounds: a header without the restart
  // bit continues whatever model the previous round left.
  FastDecoder dec;
  lzref::RefDecoder ref;
  Rand r(12);
  for (int round = 0; round < 60; ++round) {
    Bytes bad = good;
    if (round < 20) {
      bad.resize(r.next() % bad.size());
    } else if (round < 40) {
      for (int k = 0; k < 1 + round % 4; ++k) bad[r.next() % bad.size()] ^= (uint8_t)(1 + r.next() % 255);
    } else {
      bad[0] = (uint8_t)(0x80 | (r.next() & 0x7F));  // restart or not, any order, escape or not
    }
    Decoded got = dec.decode(bad, (int64_t)data.size());
    EXPECT_LE(got.bytes.size(), data.size());
    Bytes plain;
    ref.decodeEntry(bad, 29, false, (int64_t)data.size(), plain);
    EXPECT_TRUE(got.bytes == plain) << round;
  }
  // Not a header that continues nothing: a fresh decoder, first block
  // without the restart bit.
  Bytes noRestart = {0x80 | 0x05, 1, 2, 3, 4, 5, 6, 7, 8};
  FastDecoder fresh;
  EXPECT_EQ(fresh.decode(noRestart, 1000).bytes.size(), 0u);
  ExpectSame(dec.decode(good, (int64_t)data.size()), data);
}

}  // namespace
}  // namespace lztest
