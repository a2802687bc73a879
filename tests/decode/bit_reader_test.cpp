// The plain bit reader: fields across byte boundaries and reads at the edge
// of its buffer.
#include <gtest/gtest.h>

#include "decode/bit_reader.h"

namespace {

class BitReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { reader.create(); }
  void put(std::initializer_list<uint8_t> bytes, int32_t at = 0) {
    for (uint8_t b : bytes) reader.buffer[at++] = b;
  }
  BitReader reader;
};

TEST_F(BitReaderTest, PeekAtBitSevenUsesThreeBytes) {
  put({0x01, 0xFF, 0x80});
  reader.skipBits(7);
  EXPECT_EQ(reader.bitPos, 7);
  // 1 | 11111111 | 1000000
  EXPECT_EQ(reader.peek16(), 0xFFC0u);
}

TEST_F(BitReaderTest, SkipSixteenFromBitSevenKeepsBitPosition) {
  put({0x00, 0x00, 0x01, 0x80});
  reader.skipBits(7);
  reader.skipBits(16);
  EXPECT_EQ(reader.bytePos, 2);
  EXPECT_EQ(reader.bitPos, 7);
  EXPECT_EQ(reader.readBits(2), 3u);  // the last bit of byte 2 and the first of byte 3
}

TEST_F(BitReaderTest, FieldsAcrossBytesMostSignificantFirst) {
  put({0xA5, 0x3C, 0x0F});
  EXPECT_EQ(reader.readBits(3), 0x5u);    // 101
  EXPECT_EQ(reader.readBits(7), 0x14u);   // 0010100
  EXPECT_EQ(reader.readBits(10), 0x3C0u); // 1111000000 across bytes 1 and 2
  EXPECT_EQ(reader.bytePos, 2);
  EXPECT_EQ(reader.bitPos, 4);
  reader.alignToByte();
  EXPECT_EQ(reader.bytePos, 3);
  EXPECT_EQ(reader.bitPos, 0);
  reader.alignToByte();  // already aligned: stays
  EXPECT_EQ(reader.bytePos, 3);
}

TEST_F(BitReaderTest, BytesOutsideTheBufferReadAsZero) {
  put({0xFF, 0xFF}, BitReaderBufferSize - 2);
  reader.bytePos = BitReaderBufferSize - 2;
  EXPECT_EQ(reader.peek16(), 0xFFFFu);
  reader.skipBits(4);
  EXPECT_EQ(reader.peek16(), 0xFFF0u);
  reader.bytePos = BitReaderBufferSize + 100;
  EXPECT_EQ(reader.peek16(), 0u);
  reader.bytePos = -5;  // never produced by the decoder, still no out-of-bounds read
  EXPECT_EQ(reader.peek16(), 0u);
}

}  // namespace
