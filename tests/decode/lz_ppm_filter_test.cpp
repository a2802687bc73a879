// Filter records inside PPM blocks (escape, 3): kaz's PPM encoder codes the
// x86 record ahead of an entry's transformed bytes, and the decoder must
// run the filter over them and give the original back, in a first entry
// and in a solid one; records that are damaged or lie must end the entry
// quietly, with fewer or wrong bytes that the CRC check then catches.
#include <gtest/gtest.h>

#include <string.h>

#include "decode/decode_harness.h"
#include "kaz/lz/bit_writer.h"
#include "kaz/filter/filter_records.h"
#include "kaz/filter/filter_transforms.h"
#include "kaz/ppm/ppm_encoder.h"

namespace lztest {
namespace {

typedef std::vector<uint8_t> Bytes;

void Append(void* context, const uint8_t* data, size_t size) {
  Bytes* b = (Bytes*)context;
  b->insert(b->end(), data, data + size);
}

// x86-like code: short instructions, and calls and jumps (E8/E9 and a
// 32-bit relative operand) to a few dozen routines, so the filter has
// operands to turn absolute.
Bytes CodeLike(uint32_t seed, size_t size) {
  uint32_t s = seed * 2654435761u + 1;
  auto next = [&s]() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  uint32_t routines[40];
  for (uint32_t& r : routines) r = next() % (uint32_t)size;
  static const uint8_t plain[][4] = {{0x48, 0x89, 0xE5, 0}, {0x55, 0, 0, 0}, {0xC3, 0, 0, 0}, {0x31, 0xC0, 0, 0}};
  static const size_t plainSize[] = {3, 1, 1, 2};
  Bytes b;
  while (b.size() + 5 <= size) {
    uint32_t r = next() % 100;
    if (r < 12) {
      uint32_t rel = routines[next() % 40] - (uint32_t)(b.size() + 5);
      b.push_back(r < 9 ? 0xE8 : 0xE9);
      for (int k = 0; k < 4; ++k) b.push_back((uint8_t)(rel >> (8 * k)));
    } else {
      b.insert(b.end(), plain[r % 4], plain[r % 4] + plainSize[r % 4]);
    }
  }
  b.resize(size, 0x90);
  return b;
}

struct Stream {
  std::vector<Bytes> packed;  // per entry
  PpmEncoderStats stats;
};

// Entries coded one after the other by one encoder (solid after the first);
// each entry's data is filtered behind the x86 record when asked.
struct Entry {
  Bytes data;
  bool filtered;
};

Stream Encode(const std::vector<Entry>& entries, uint32_t order = 6) {
  Stream s;
  Bytes current;
  PpmEncoder enc(order, 16, Append, &current);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    enc.startEntry(i > 0);
    if (e.filtered) {
      Bytes transformed(e.data.size());
      EXPECT_TRUE(kazlz::EncodeX86(e.data.data(), (uint32_t)e.data.size(), 0, true, transformed.data()));
      std::vector<uint8_t> record = kazlz::X86FilterRecord((uint32_t)e.data.size());
      enc.addFilterRecord(record.data(), record.size());
      enc.feed(transformed.data(), transformed.size());
    } else {
      enc.feed(e.data.data(), e.data.size());
    }
    enc.finishEntry();
    s.packed.push_back(current);
    current.clear();
  }
  s.stats = enc.stats();
  return s;
}

TEST(LzDecoderPpmFilter, X86RecordThroughEscape3RoundTrips) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    uint32_t order;
  } cases[] = {
      {"small block", {{CodeLike(1, 3000), true}}, 6},
      {"block of the largest size the routine takes", {{CodeLike(2, kazlz::X86FilterMaxSize - 1), true}}, 6},
      {"order 2 model", {{CodeLike(3, 20000), true}}, 2},
      {"solid entry after a plain one", {{CodeLike(4, 40000), false}, {CodeLike(5, 30000), true}}, 6},
      {"solid entry after a filtered one", {{CodeLike(6, 30000), true}, {CodeLike(7, 30000), true}}, 8},
      {"plain entry after a filtered one", {{CodeLike(8, 30000), true}, {CodeLike(9, 20000), false}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = Encode(c.entries, c.order);
    size_t records = 0;
    for (const Entry& e : c.entries) records += e.filtered;
    EXPECT_EQ(s.stats.filterRecords, records);
    FastDecoder dec;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      SCOPED_TRACE(i);
      Decoded got = dec.decode(s.packed[i], 29, i > 0, (int64_t)c.entries[i].data.size());
      EXPECT_TRUE(got.bytes == c.entries[i].data);
    }
  }
}

// The filter earns its place: the same code packs smaller behind it.
TEST(LzDecoderPpmFilter, FilteredCodePacksSmaller) {
  Bytes code = CodeLike(11, 200000);
  size_t plain = Encode({{code, false}}).packed[0].size();
  size_t filtered = Encode({{code, true}}).packed[0].size();
  EXPECT_LT(filtered, plain);
}

// Records built by hand: the record's flags byte, and a body of filter
// numbers as the decoder reads them.
Bytes Record(uint32_t flags, const std::vector<std::pair<uint32_t, bool>>& numbers) {
  kazlz::BitWriter body;
  for (const auto& n : numbers) {
    if (n.second)
      kazlz::PutFilterNumber(body, n.first);
    else
      body.put(n.first, 8);
  }
  body.alignToByte();
  Bytes r;
  size_t size = body.bytes.size();
  if (size <= 6) {
    r.push_back((uint8_t)(flags | (size - 1)));
  } else {
    r.push_back((uint8_t)(flags | 7));
    r.push_back((uint8_t)(size >> 8));
    r.push_back((uint8_t)size);
  }
  r.insert(r.end(), body.bytes.begin(), body.bytes.end());
  return r;
}

TEST(LzDecoderPpmFilter, DamagedRecordsEndTheEntryQuietly) {
  const Bytes data = CodeLike(21, 50000);
  const Stream sound = Encode({{data, true}});
  const uint32_t Number = 0x80, Length = 0x20;
  struct Case {
    const char* name;
    Bytes record;
  } cases[] = {
      // Filter number 6 (read as 5) while none is defined.
      {"number beyond the definitions", Record(Number, {{6, true}})},
      // A new filter (number 0) whose program has no bytes.
      {"program of no bytes", Record(Number | Length, {{0, true}, {0, true}, {100, true}, {0, true}})},
      // A program of 0x10000 bytes, more than a record may carry.
      {"program too long", Record(Number | Length, {{0, true}, {0, true}, {100, true}, {0x10000, true}})},
      // Reuse of the last filter (no number) before any is defined: the
      // body is parsed against an empty table.
      {"reuse before any definition", Record(Length, {{0, true}, {100, true}})},
      // A length field promising 65535 body bytes: the data's symbols are
      // read as the body until the stream runs out.
      {"body longer than the stream", Bytes{0x87, 0xFF, 0xFF, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes packed;
    {
      PpmEncoder enc(6, 16, Append, &packed);
      enc.startEntry(false);
      enc.addFilterRecord(c.record.data(), c.record.size());
      enc.feed(data.data(), data.size());
      enc.finishEntry();
    }
    FastDecoder dec;
    Decoded got = dec.decode(packed, (int64_t)data.size());
    EXPECT_FALSE(got.bytes == data);
    EXPECT_LT(got.bytes.size(), data.size());
    // The decoder is still good for the next, sound entry.
    EXPECT_TRUE(dec.decode(sound.packed[0], (int64_t)data.size()).bytes == data);
  }
}

// A record whose block reaches past the entry's data never runs: the block
// stays in the window, so the entry comes out short.
TEST(LzDecoderPpmFilter, BlockLongerThanTheEntryIsNeverWritten) {
  const Bytes data = CodeLike(31, 20000);
  Bytes transformed(data.size());
  ASSERT_TRUE(kazlz::EncodeX86(data.data(), (uint32_t)data.size(), 0, true, transformed.data()));
  std::vector<uint8_t> record = kazlz::X86FilterRecord((uint32_t)data.size() + 1000);
  Bytes packed;
  {
    PpmEncoder enc(6, 16, Append, &packed);
    enc.startEntry(false);
    enc.addFilterRecord(record.data(), record.size());
    enc.feed(transformed.data(), transformed.size());
    enc.finishEntry();
  }
  FastDecoder dec;
  EXPECT_LT(dec.decode(packed, (int64_t)data.size()).bytes.size(), data.size());
}

// Bytes of a sound stream with a record flipped or cut anywhere: never a
// crash (the sanitizer builds run this too), never more than the entry.
TEST(LzDecoderPpmFilter, FlippedAndCutStreamsEndQuietly) {
  const Bytes data = CodeLike(41, 30000);
  const Bytes good = Encode({{data, true}}).packed[0];
  FastDecoder dec;
  uint32_t s = 77;
  for (int round = 0; round < 80; ++round) {
    Bytes bad = good;
    s = s * 1103515245 + 12345;
    // The record is coded in the stream's first few dozen bytes: most
    // rounds hit there.
    size_t span = round % 4 == 0 ? bad.size() : (bad.size() < 80 ? bad.size() : 80);
    if (round < 20) {
      bad.resize(8 + (s >> 8) % (span - 8));
    } else {
      bad[8 + (s >> 8) % (span - 8)] ^= (uint8_t)(1 + (s >> 24) % 255);
    }
    Decoded got = dec.decode(bad, (int64_t)data.size());
    EXPECT_LE(got.bytes.size(), data.size()) << round;
  }
  EXPECT_TRUE(dec.decode(good, (int64_t)data.size()).bytes == data);
}

}  // namespace
}  // namespace lztest
