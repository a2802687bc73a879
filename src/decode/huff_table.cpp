#include "decode/huff_table.h"

#include "decode/bit_reader.h"

void HuffTable::build(const uint8_t* lengths, uint32_t count, uint32_t bits) {
  if (count > HuffMaxSymbols) count = HuffMaxSymbols;
  if (bits < 1 || bits > HuffMaxFastBits) bits = HuffMaxFastBits;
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
  fastBits = bits;

  // The fast table. Code values of length L occupy [limit[L-1], limit[L]),
  // the k-th of them belonging to symbols[firstIndex[L] + k]. An uncapped
  // limit[L] is a multiple of 2^(16-L) (n is even), so for L <= fastBits
  // length and symbol depend only on the first fastBits bits: each code
  // fills a run of 2^(fastBits-L) entries. A limit capped at 0xFFFF lies
  // above every peeked value once its lowest bit is dropped (<= 0xFFFE):
  // such a range extends to the end, and no longer code is reachable.
  // Within these ranges the index never passes the symbols of length L, so
  // the "beyond the assigned codes" case only arises for 15-bit lookups.
  const uint32_t shift = 16 - bits;
  uint32_t p = 0;
  for (uint32_t len = 1; len <= bits; ++len) {
    uint32_t lo = limit[len - 1];
    if (lo >= 0xFFFF) break;
    uint32_t end = (limit[len] >= 0xFFFF ? 0x10000 : limit[len]) >> shift;
    uint32_t step = 1u << (bits - len);
    for (uint32_t k = firstIndex[len]; p < end; ++k) {
      uint32_t sym = k < count ? symbols[k] : (count ? symbols[0] : 0);
      uint16_t entry = (uint16_t)(sym << 4 | len);
      uint32_t runEnd = p + step < end ? p + step : end;
      for (; p < runEnd; ++p) fast[p] = entry;
    }
  }
  for (; p < (1u << bits); ++p) fast[p] = 0;
}

uint32_t HuffTable::decodeLong(uint32_t peek) const {
  uint32_t v = peek & 0xFFFE;
  uint32_t len = fastBits + 1;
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
