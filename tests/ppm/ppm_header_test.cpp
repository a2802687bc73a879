// Block headers: flags, order codes, memory, the escape byte, continuation
// and release; and the allocator's accounting that restarts depend on.
#include <gtest/gtest.h>

#include "decode/ppm_allocator.h"
#include "ppm/ppm_test_util.h"

namespace ppmtest {
namespace {

// A header followed by four code bytes (zeros: a valid start of the range
// decoder) and nothing else.
Bytes Header(std::initializer_list<uint8_t> bytes) {
  Bytes h(bytes);
  h.insert(h.end(), 4, 0);
  return h;
}

PpmBlockStart Start(PpmModel& model, const Bytes& header, uint32_t* escape) {
  PointAt(model, header);
  return model.startBlock(escape);
}

TEST(PpmHeader, RestartWithOrderAndMemory) {
  PpmModel model;
  uint32_t escape = 2;
  Bytes h = Header({0xA5, 0x0F});
  EXPECT_EQ(Start(model, h, &escape), PpmBlockReady);
  EXPECT_EQ(model.maxOrder(), 6u);
  EXPECT_EQ(model.memorySize(), 16u << 20);
  EXPECT_EQ(escape, 2u);
  EXPECT_EQ(model.input.next, h.data() + h.size());  // flags, memory, 4 code bytes
}

TEST(PpmHeader, OrderCodes) {
  struct {
    uint8_t code;
    uint32_t order;
  } const cases[] = {{1, 2}, {5, 6}, {15, 16}, {16, 19}, {17, 22}, {30, 61}, {31, 64}};
  for (auto c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(PpmOrderOfCode(c.code), c.order);
    EXPECT_EQ(PpmOrderCode(c.order), c.code);
    PpmModel model;
    uint32_t escape = 2;
    EXPECT_EQ(Start(model, Header({(uint8_t)(0xA0 | c.code), 0}), &escape), PpmBlockReady);
    EXPECT_EQ(model.maxOrder(), c.order);
    EXPECT_EQ(model.memorySize(), 1u << 20);
  }
  // Orders between the codable ones round down.
  EXPECT_EQ(PpmCodableOrder(18), 16u);
  EXPECT_EQ(PpmCodableOrder(21), 19u);
  EXPECT_EQ(PpmCodableOrder(100), 64u);
  EXPECT_EQ(PpmCodableOrder(1), 2u);
}

// Order code 0 gives order 1: the model is released and the block fails,
// and a continuation after it fails too.
TEST(PpmHeader, OrderOneReleasesTheModel) {
  PpmModel model;
  uint32_t escape = 2;
  ASSERT_EQ(Start(model, Header({0xA5, 0x00}), &escape), PpmBlockReady);
  EXPECT_TRUE(model.hasMemory());
  EXPECT_EQ(Start(model, Header({0xA0, 0x00}), &escape), PpmBlockFailed);
  EXPECT_FALSE(model.hasMemory());
  EXPECT_EQ(model.decodeByte(), -1);
  EXPECT_EQ(Start(model, Header({0x80}), &escape), PpmBlockFailed);
}

TEST(PpmHeader, ContinuationNeedsAModel) {
  PpmModel model;
  uint32_t escape = 2;
  Bytes cont = Header({0x80});
  EXPECT_EQ(Start(model, cont, &escape), PpmBlockFailed);
  EXPECT_EQ(model.input.next, cont.data() + 1);  // nothing read after the flags
  ASSERT_EQ(Start(model, Header({0xA3, 0x01}), &escape), PpmBlockReady);
  EXPECT_EQ(Start(model, cont, &escape), PpmBlockReady);
  EXPECT_EQ(model.maxOrder(), 4u);
  EXPECT_EQ(model.memorySize(), 2u << 20);
}

// Bit 6: an escape byte follows the flags (and the memory byte, if any).
TEST(PpmHeader, EscapeByte) {
  PpmModel model;
  uint32_t escape = 2;
  ASSERT_EQ(Start(model, Header({0xE5, 0x00, 0x07}), &escape), PpmBlockReady);
  EXPECT_EQ(escape, 7u);
  EXPECT_EQ(model.maxOrder(), 6u);
  ASSERT_EQ(Start(model, Header({0xC0, 0xFE}), &escape), PpmBlockReady);
  EXPECT_EQ(escape, 0xFEu);
  ASSERT_EQ(Start(model, Header({0x80}), &escape), PpmBlockReady);
  EXPECT_EQ(escape, 0xFEu);
  // A failing continuation does not get as far as the escape byte.
  PpmModel none;
  EXPECT_EQ(Start(none, Header({0xC0, 0x11}), &escape), PpmBlockFailed);
  EXPECT_EQ(escape, 0xFEu);
}

// A restart with the memory size unchanged rebuilds the model in the same
// block: decoding then gives what a fresh model gives.
TEST(PpmHeader, RestartReusesTheMemory) {
  EncodeOptions o;
  o.memoryMb = 2;
  Bytes data = TextLike(4, 50000);
  Bytes packed = EncodeOne(data, o);
  PpmModel model;
  ExpectDecodes(model, packed, data);
  ExpectDecodes(model, packed, data);
  // And with another size the block is replaced.
  uint32_t escape = 2;
  Bytes other = Header({0xA5, 0x00});
  EXPECT_EQ(Start(model, other, &escape), PpmBlockReady);
  EXPECT_EQ(model.memorySize(), 1u << 20);
}

// Headers that change the model's size: a smaller size takes the block
// already held, a size that fits it again takes no new one (data of 8 bytes
// a block could otherwise free, allocate and clear 256 MiB each time), and
// the model decodes in a block full of an earlier model's state exactly as
// in a fresh one.
TEST(PpmHeader, SizeChangesKeepTheLargerBlock) {
  PpmAllocator a;
  ASSERT_TRUE(a.reserve(4u << 20));
  const uint8_t* block = a.heap;
  const uint32_t sizes[] = {3u << 20, 4u << 20, (4u << 20) - 5, 1u << 20, 4u << 20};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    a.heap[size / 2] = 0x5A;  // neither freed nor cleared
    ASSERT_TRUE(a.reserve(size));
    EXPECT_EQ(a.heap, block);
    EXPECT_EQ(a.heap[size / 2], 0x5A);
    EXPECT_EQ(a.size, size);
    EXPECT_EQ(a.heapEnd, size / 12 * 12);
  }

  EncodeOptions big, small;
  big.memoryMb = 3;
  small.memoryMb = 2;
  Bytes text = TextLike(5, 60000), other = TextLike(6, 60000);
  Bytes packedBig = EncodeOne(text, big), packedSmall = EncodeOne(other, small);
  PpmModel model;
  ExpectDecodes(model, packedBig, text);
  ExpectDecodes(model, packedSmall, other);
  EXPECT_EQ(model.memorySize(), 2u << 20);
  ExpectDecodes(model, packedBig, text);
}

// Headers and code bytes past the end of the data read as zeros.
TEST(PpmHeader, TruncatedHeaderReadsZeros) {
  PpmModel model;
  uint32_t escape = 9;
  Bytes h = {0xE5};
  PointAt(model, h);
  EXPECT_EQ(model.startBlock(&escape), PpmBlockReady);  // 1 MiB, escape 0
  EXPECT_EQ(escape, 0u);
  EXPECT_EQ(model.memorySize(), 1u << 20);
}

// The allocator's accounting, which decides where models restart.
TEST(PpmAllocatorAccounting, AreasOfAFreshBlock) {
  for (uint32_t mb : {1u, 16u, 100u}) {
    SCOPED_TRACE(mb);
    PpmAllocator a;
    uint32_t size = mb << 20;
    ASSERT_TRUE(a.reserve(size));
    a.restart();
    EXPECT_EQ(a.heapEnd, size / 12 * 12);
    EXPECT_EQ(a.text, 0u);
    EXPECT_EQ(a.hiUnit, size);
    EXPECT_EQ(a.size - a.unitsStart, 84 * (size / 8 / 12));
    EXPECT_EQ(a.loUnit, a.unitsStart);
  }
}

TEST(PpmAllocatorAccounting, SizeClasses) {
  const uint8_t units[38] = {1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21, 24,  28,  32,  36,  40,  44,  48,  52,
                             56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};
  for (uint32_t k = 0; k < 38; ++k) EXPECT_EQ(PpmClasses.units[k], units[k]) << k;
  for (uint32_t n = 1; n <= 128; ++n) {
    uint32_t k = PpmClasses.classOf[n - 1];
    EXPECT_GE(PpmClasses.units[k], n);
    if (k > 0) {
      EXPECT_LT(PpmClasses.units[k - 1], n);
    }
  }
}

// Contexts come from the top, state arrays from the bottom of the units
// area, freed blocks are reused last-in first-out per class.
TEST(PpmAllocatorAccounting, HandsOutFromBothEnds) {
  PpmAllocator a;
  ASSERT_TRUE(a.reserve(1 << 20));
  a.restart();
  uint32_t top = a.hiUnit, bottom = a.loUnit;
  EXPECT_EQ(a.allocContext(), top - 12);
  EXPECT_EQ(a.allocContext(), top - 24);
  EXPECT_EQ(a.allocUnits(5), bottom);  // class of 6 units
  EXPECT_EQ(a.allocUnits(1), bottom + 72);
  uint32_t x = a.allocUnits(3), y = a.allocUnits(3);
  a.freeUnits(x, 3);
  a.freeUnits(y, 3);
  EXPECT_EQ(a.allocUnits(3), y);
  EXPECT_EQ(a.allocUnits(3), x);
  // Growing within a class keeps the block; past it, moves the contents.
  EXPECT_EQ(a.expandUnits(bottom, 5), bottom);  // 6 units were taken for 5
  a.heap[bottom] = 0x5A;
  uint32_t moved = a.expandUnits(bottom, 6);
  EXPECT_NE(moved, bottom);
  EXPECT_EQ(a.heap[moved], 0x5A);
}

// When the units area is used up, free neighbours are glued into larger
// blocks, and after that units come from the top of the text area while
// it keeps more free bytes than it gives.
TEST(PpmAllocatorAccounting, GluesFreeBlocksThenBorrowsFromText) {
  PpmAllocator a;
  ASSERT_TRUE(a.reserve(1 << 20));
  a.restart();
  std::vector<uint32_t> ones;
  while (a.hiUnit != a.loUnit) ones.push_back(a.allocUnits(1));
  // Free two neighbours: only glued together they serve 2 units.
  ASSERT_GE(ones.size(), 4u);
  a.freeUnits(ones[1], 1);
  a.freeUnits(ones[2], 1);
  EXPECT_EQ(a.allocUnits(2), ones[1]);
  // Nothing free any more: the text area lends its top units.
  uint32_t start = a.unitsStart;
  EXPECT_EQ(a.allocUnits(2), start - 24);
  EXPECT_EQ(a.unitsStart, start - 24);
  a.text = a.unitsStart - 24;  // exactly as many free text bytes as asked: refused
  EXPECT_EQ(a.allocUnits(2), PpmNoUnit);
  EXPECT_EQ(a.allocContext(), a.unitsStart - 12);
  EXPECT_EQ(a.allocContext(), PpmNoUnit);
}

}  // namespace
}  // namespace ppmtest
