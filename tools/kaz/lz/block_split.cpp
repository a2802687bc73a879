#include "kaz/lz/block_split.h"

#include <math.h>

namespace kazlz {

namespace {

enum : uint32_t {
  Chunk = 1024,            // the finest cut, in tokens
  Symbols = MainSymbols + DistSymbols + 16 + RepLenSymbols,
  HeaderGuess = 8 * 130,    // bits a table header and end mark take, roughly
  MaxCount = 1 << 17,      // counts this large fall back to log2
};

// x log2 x for small counts, by table.
struct XLogX {
  float v[MaxCount];
  XLogX() {
    v[0] = 0;
    for (uint32_t x = 1; x < MaxCount; x++) v[x] = (float)(x * log2((double)x));
  }
  double operator()(uint32_t x) const { return x < MaxCount ? v[x] : x * log2((double)x); }
};

const XLogX& Table() {
  static const XLogX table;
  return table;
}

// Histogram of one run of tokens over all four alphabets (the low parts of
// far distances counted as they are, without the repeat symbol).
void Count(const Token* t, size_t n, uint32_t* h) {
  for (size_t i = 0; i < n; i++) {
    switch (t[i].kind) {
      case TokLiteral:
        h[t[i].dist]++;
        break;
      case TokNew: {
        uint32_t c = t[i].length - LengthBonus(t[i].dist) - 3;
        h[SymMatchFirst + LengthSlotOf[c]]++;
        uint32_t dv = t[i].dist - 1, ds = DistSlot(dv);
        h[MainSymbols + ds]++;
        if (ds >= 10) h[MainSymbols + DistSymbols + ((dv - DistBase[ds]) & 15)]++;
        break;
      }
      case TokShort:
        h[SymShortFirst + ShortDistSlot(t[i].dist)]++;
        break;
      case TokLast:
        h[SymLastRepeat]++;
        break;
      case TokFilter:
        h[SymFilterRecord]++;
        break;
      case TokRecordByte:
        break;
      default:
        h[SymRepFirst + (t[i].kind - TokRep0)]++;
        h[MainSymbols + DistSymbols + 16 + LengthSlotOf[t[i].length - 2]]++;
        break;
    }
  }
}

// Estimated bits of coding a histogram with its own tables.
double Cost(const uint32_t* h) {
  const XLogX& xl = Table();
  static const uint32_t bounds[5] = {0, MainSymbols, MainSymbols + DistSymbols, MainSymbols + DistSymbols + 16,
                                     Symbols};
  double bits = HeaderGuess;
  for (int a = 0; a < 4; a++) {
    uint32_t total = 0;
    double sum = 0;
    for (uint32_t s = bounds[a]; s < bounds[a + 1]; s++) {
      total += h[s];
      sum += xl(h[s]);
    }
    bits += xl(total) - sum;
  }
  return bits;
}

void SplitRange(const std::vector<uint32_t>& chunks, size_t lo, size_t hi, std::vector<size_t>& cuts) {
  if (hi - lo < 2) return;
  std::vector<uint32_t> left(Symbols, 0), right(Symbols, 0);
  for (size_t c = lo; c < hi; c++)
    for (uint32_t s = 0; s < Symbols; s++) right[s] += chunks[c * Symbols + s];
  double whole = Cost(right.data());
  double best = whole;
  size_t bestCut = 0;
  for (size_t k = lo + 1; k < hi; k++) {
    for (uint32_t s = 0; s < Symbols; s++) {
      left[s] += chunks[(k - 1) * Symbols + s];
      right[s] -= chunks[(k - 1) * Symbols + s];
    }
    double split = Cost(left.data()) + Cost(right.data());
    if (split < best) {
      best = split;
      bestCut = k;
    }
  }
  if (!bestCut) return;
  SplitRange(chunks, lo, bestCut, cuts);
  cuts.push_back(bestCut);
  SplitRange(chunks, bestCut, hi, cuts);
}

}  // namespace

void SplitTokens(const Token* tokens, size_t count, std::vector<size_t>& ends) {
  ends.clear();
  size_t n = (count + Chunk - 1) / Chunk;
  if (n < 2) {
    ends.push_back(count);
    return;
  }
  std::vector<uint32_t> chunks(n * Symbols, 0);
  for (size_t c = 0; c < n; c++) {
    size_t from = c * Chunk, len = count - from < Chunk ? count - from : (size_t)Chunk;
    Count(tokens + from, len, &chunks[c * Symbols]);
  }
  std::vector<size_t> cuts;
  SplitRange(chunks, 0, n, cuts);
  for (size_t c : cuts) {
    // The decoder reads a record's bytes straight after its symbol, with
    // no room for a table header between them.
    size_t end = c * Chunk;
    while (tokens[end].kind == TokRecordByte) end--;
    if (ends.empty() || end > ends.back()) ends.push_back(end);
  }
  ends.push_back(count);
}

}  // namespace kazlz
