// Reads fields of 1..16 bits, most significant bit first, from a byte buffer
// that the reader owns. Used where bit input is not on a hot path (filter
// records and filter programs); the LZ decoder keeps its own wide bit cursor
// over its input buffer (see lz_bits.h) with the same observable positions.
#pragma once
#include "support/types.h"

enum : int32_t { BitReaderBufferSize = 0x8000 };

struct BitReader {
  uint8_t* buffer = nullptr;  // BitReaderBufferSize bytes, zeroed on allocation
  int32_t bytePos = 0;        // byte holding the next unread bit
  int32_t bitPos = 0;         // 0..7 bits of buffer[bytePos] already consumed

  BitReader() = default;
  ~BitReader() { destroy(); }
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Allocates the buffer; false when memory runs out.
  bool create();
  void destroy();

  // The next 16 bits without consuming them. Bytes outside the buffer read
  // as 0, so no position, however damaged the data, reads out of bounds.
  uint32_t peek16() const {
    return ((byteAt(bytePos) << 16 | byteAt(bytePos + 1) << 8 | byteAt(bytePos + 2)) >> (8 - bitPos)) &
           0xFFFF;
  }
  void skipBits(uint32_t n) {  // 0..16
    bitPos += (int32_t)n;
    bytePos += bitPos >> 3;
    bitPos &= 7;
  }
  uint32_t readBits(uint32_t n) {  // 1..16
    uint32_t v = peek16() >> (16 - n);
    skipBits(n);
    return v;
  }
  void alignToByte() { skipBits((8 - (uint32_t)bitPos) & 7); }
  void reset() { bytePos = bitPos = 0; }

 private:
  uint32_t byteAt(int32_t i) const {
    return (uint32_t)i < (uint32_t)BitReaderBufferSize && buffer ? buffer[i] : 0;
  }
};
