// The LZ decoder's bit cursor: a 64-bit window on the input stream, refilled
// a word at a time from the input buffer, so that one item (symbol, extra
// bits, distance) needs at most two refills instead of a 3-byte read per
// field.
//
// Stream position in bits = pos * 8 - left, where pos is the next byte to be
// loaded. After fill() all 64 bits of `buf` are true stream bits; consuming
// shifts zeros in at the bottom, so only the top `left` bits count.
// Whenever the bytes of the input buffer change (a refill of the buffer),
// the owner re-seeks the cursor from its position (seekTo), because `buf`
// may hold bytes loaded from behind the old end of the valid data.
#pragma once
#include <string.h>

#include "support/types.h"

struct BitCursor {
  uint64_t buf;
  int32_t pos;    // next byte of the input buffer to load into buf
  uint32_t left;  // valid bits at the top of buf
};

enum : int32_t {
  LzInputSize = 0x8000,
  // Zero bytes behind the buffer: the 8-byte loads of fill() near the end of
  // the data stay inside the allocation.
  LzInputSlack = 64,
  LzInputAlloc = LzInputSize + LzInputSlack,
  LzInputLoadLimit = LzInputAlloc - 8,
};

static inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__GNUC__)
  return __builtin_bswap64(v);
#else
  return ((v & 0xFF) << 56) | ((v & 0xFF00) << 40) | ((v & 0xFF0000) << 24) | ((v & 0xFF000000) << 8) |
         ((v >> 8) & 0xFF000000) | ((v >> 24) & 0xFF0000) | ((v >> 40) & 0xFF00) | (v >> 56);
#endif
}

// Ensures at least 56 valid bits. Branch-free in the common case: the load
// is ORed in under the bits already held (identical bits where they meet),
// and pos advances by the whole bytes that fit.
static inline void BitsFill(BitCursor& b, const uint8_t* in) {
  uint64_t word;
  if (b.pos <= LzInputLoadLimit) {
    word = LoadBigEndian64(in + b.pos);
  } else {
    // Far past the data (only damaged streams get here): zeros, never a read
    // outside the buffer.
    word = 0;
    for (int32_t k = 0; k < 8; ++k)
      word = word << 8 | (b.pos + k < LzInputAlloc && b.pos + k >= 0 ? in[b.pos + k] : 0);
  }
  b.buf |= word >> b.left;
  b.pos += (int32_t)((63 - b.left) >> 3);
  b.left |= 56;
}

static inline void BitsSkip(BitCursor& b, uint32_t n) {  // n <= left
  b.buf <<= n;
  b.left -= n;
}

// The next n bits, 0 <= n <= left; n = 0 yields 0 without a shift by 64.
static inline uint32_t BitsPeek(const BitCursor& b, uint32_t n) { return (uint32_t)((b.buf >> 1) >> (63 - n)); }

static inline uint32_t BitsRead(BitCursor& b, uint32_t n) {
  uint32_t v = BitsPeek(b, n);
  BitsSkip(b, n);
  return v;
}

static inline int32_t BitsPosition(const BitCursor& b) { return b.pos * 8 - (int32_t)b.left; }

static inline void BitsSeek(BitCursor& b, const uint8_t* in, int32_t bytePos, uint32_t bitPos) {
  b.buf = 0;
  b.left = 0;
  b.pos = bytePos;
  BitsFill(b, in);
  BitsSkip(b, bitPos);
}
