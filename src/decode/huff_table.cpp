#include "decode/huff_table.h"

#include "decode/bit_reader.h"

void HuffTable::build(const uint8_t* lengths, uint32_t count) {
  if (count > HuffMaxSymbols) count = HuffMaxSymbols;
  uint32_t lengthCount[16] = {};
  for (uint32_t i = 0; i < count; ++i) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;

  for (uint32_t i = 0; i < count; ++i) symbols[i] = 0;
  uint32_t nextIndex[16];
  limit[0] = 0;
  firstIndex[0] = 0;
  nextIndex[0] = 0;
  uint32_t n = 0;
  for (uint32_t len = 1; len <= 15; ++len) {
    // Counts are at most 299, so n << (15 - len) stays below 2^25.
    n = 2 * (n + lengthCount[len]);
    uint32_t lim = n << (15 - len);
    limit[len] = lim > 0xFFFF ? 0xFFFF : lim;
    firstIndex[len] = firstIndex[len - 1] + lengthCount[len - 1];
    nextIndex[len] = firstIndex[len];
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = lengths[i] & 15;
    if (len) symbols[nextIndex[len]++] = (uint16_t)i;
  }
  symbolCount = count;

  // The fast table. Code values of length L occupy [limit[L-1], limit[L]).
  // An uncapped limit[L] is a multiple of 2^(16-L) (n is even), so for
  // L <= HuffFastBits the length and symbol depend only on the first
  // HuffFastBits bits. A limit capped at 0xFFFF lies above every peeked
  // value once its lowest bit is dropped (<= 0xFFFE): such a range extends
  // to the end, and no longer code is reachable.
  const uint32_t shift = 16 - HuffFastBits;
  uint32_t p = 0;
  for (uint32_t len = 1; len <= HuffFastBits; ++len) {
    uint32_t lo = limit[len - 1];
    if (lo >= 0xFFFF) break;
    uint32_t hi = limit[len] >= 0xFFFF ? 0x10000 : limit[len];
    for (uint32_t end = hi >> shift; p < end; ++p) {
      uint32_t index = (((p << shift) - lo) >> (16 - len)) + firstIndex[len];
      // Code values beyond the assigned codes decode to symbols[0].
      uint32_t sym = index < count ? symbols[index] : symbols[0];
      if (count == 0) sym = 0;
      fast[p] = (uint16_t)(sym << 4 | len);
    }
  }
  for (; p < (1u << HuffFastBits); ++p) fast[p] = 0;
}

uint32_t HuffTable::decodeLong(uint32_t peek) const {
  uint32_t v = peek & 0xFFFE;
  uint32_t len = HuffFastBits + 1;
  while (len < 15 && v >= limit[len]) ++len;
  uint32_t index = ((v - limit[len - 1]) >> (16 - len)) + firstIndex[len];
  uint32_t sym = index < symbolCount ? symbols[index] : (symbolCount ? symbols[0] : 0);
  return sym | len << 16;
}

uint32_t HuffTable::decodeSymbol(BitReader& reader) const {
  uint32_t r = decodePeek(reader.peek16());
  reader.skipBits(r >> 16);
  return r & 0xFFFF;
}
