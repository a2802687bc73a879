// Canonical prefix-code decoding table for code lengths 1..15.
//
// The canonical decode is a search over `limit` (the first left-aligned code
// value that is not a code of length <= L). In front of it sits a direct
// lookup on the next `fastBits` bits that yields symbol and length in one
// load; only codes longer than that fall back to the limit search. The two
// paths give exactly the same symbols and lengths, including for code sets
// that are incomplete or over-subscribed (see build()).
#pragma once
#include "support/types.h"

struct BitReader;

enum : uint32_t {
  HuffMaxSymbols = 299,  // the largest alphabet (main codes)
  HuffMaxFastBits = 12,
  // A fast entry is symbol << 4 | length; length 0 means "longer than
  // fastBits: search the limits".
  HuffFastLengthMask = 15,
};

struct HuffTable {
  uint32_t limit[16];
  uint32_t firstIndex[16];
  uint32_t symbolCount;
  uint32_t fastBits;  // 1..HuffMaxFastBits
  uint16_t symbols[HuffMaxSymbols];
  uint16_t fast[1u << HuffMaxFastBits];

  // lengths: `count` bytes of 0..15 (0 = no code), count <= HuffMaxSymbols.
  // fastBits: width of the lookup; wider tables catch longer codes but cost
  // more to fill for every new block.
  void build(const uint8_t* lengths, uint32_t count, uint32_t fastBits = 10);

  // Decodes one symbol from the next 16 stream bits `peek` (first bit in
  // bit 15); returns symbol | length << 16. The lowest peeked bit is ignored.
  uint32_t decodePeek(uint32_t peek) const {
    uint32_t e = fast[peek >> (16 - fastBits)];
    if (e & HuffFastLengthMask) return (e >> 4) | (e & HuffFastLengthMask) << 16;
    return decodeLong(peek);
  }

  // The limit search for codes longer than the fast table covers.
  uint32_t decodeLong(uint32_t peek) const;

  // Decodes one symbol and consumes its 1..15 bits.
  uint32_t decodeSymbol(BitReader& reader) const;
};
