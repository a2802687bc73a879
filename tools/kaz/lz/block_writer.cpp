/*
 * Encodes batches of LZ tokens as Huffman-coded bits, deciding for each batch whether the current
 * tables still pay or a new table header should come first. WalkTokens turns tokens into symbols
 * and direct bits for two visitors: Counter tallies them and gathers the low four bits of far
 * distances, and Emitter writes them with the live codes. writeTokens counts a batch, plans its
 * low-distance symbols, builds new code lengths and weighs them against the live tables.
 * PlanLengths, DesignHeader and DesignBestHeader code a header's lengths either plainly or as
 * deltas from the previous set. prevLengths, cur, codes, tablesLive, headerExpected and
 * lowDistPrev carry state between calls: startEntry first, then writeTokens as often as needed,
 * optionally endBlock, and finishEntry last.
 */
#include "kaz/lz/block_writer.h"

#include <string.h>

#include <algorithm>

#include <vector>

#include "kaz/lz/huffman_builder.h"

namespace kazlz {

namespace {

// Where each code's lengths start in a table set.
enum : uint32_t {
  MainOffset = 0,
  DistOffset = MainOffset + MainSymbols,
  LowOffset = DistOffset + DistSymbols,
  RepOffset = LowOffset + LowDistSymbols,
};
// Indexed by the table number WalkTokens passes to sym: 0 main, 1 distance slots, 2 low distance
// parts, 3 repeat lengths. The flat length and code arrays use these offsets.
const uint32_t TableOffset[4] = {MainOffset, DistOffset, LowOffset, RepOffset};
const uint32_t TableCount[4] = {MainSymbols, DistSymbols, LowDistSymbols, RepLenSymbols};

// The top `count` bits of a mark that the reader sees in 16 peeked bits.
uint32_t TopBits(uint32_t mark, uint32_t count) { return mark >> (16 - count); }

// Walks the symbols and direct bits of the tokens in stream order. The low
// four bits of far distances go to v.low() when plan is null; otherwise
// plan holds, for each of them in turn, the low-distance symbol to write or
// NoLowSymbol where a pending repeat covers it.
enum : uint8_t { NoLowSymbol = 0xFF };

// k advances once per far distance, so a plan must hold one entry for each low part Counter
// gathered, in the same order.
template <class Visitor>
void WalkTokens(const Token* tokens, size_t count, const uint8_t* plan, Visitor& v) {
  size_t k = 0;
  for (size_t i = 0; i < count; i++) {
    const Token& t = tokens[i];
    switch (t.kind) {
      case TokLiteral:
        v.sym(0, t.dist);
        break;
      case TokNew: {
        uint32_t c = t.length - LengthBonus(t.dist) - 3;
        uint32_t ls = LengthSlotOf[c];
        v.sym(0, SymMatchFirst + ls);
        if (LengthExtra[ls]) v.bits(c - LengthBase[ls], LengthExtra[ls]);
        uint32_t dv = t.dist - 1, ds = DistSlot(dv), w = DistExtra[ds], off = dv - DistBase[ds];
        v.sym(1, ds);
        // Slots up to 9 send the whole offset as direct bits. Higher slots send the bits above the
        // low four directly, then the low four as a table-2 symbol, or nothing where a repeat
        // already covers them.
        if (ds <= 9) {
          if (w) v.bits(off, w);
        } else {
          if (w > 4) v.bits(off >> 4, w - 4);
          if (!plan)
            v.low(off & 15);
          else if (plan[k] != NoLowSymbol)
            v.sym(2, plan[k]);
          k++;
        }
        break;
      }
      case TokShort: {
        uint32_t ks = ShortDistSlot(t.dist);
        v.sym(0, SymShortFirst + ks);
        v.bits(t.dist - 1 - ShortDistBase[ks], ShortDistExtra[ks]);
        break;
      }
      case TokLast:
        v.sym(0, SymLastRepeat);
        break;
      case TokFilter:
        v.sym(0, SymFilterRecord);
        break;
      case TokRecordByte:
        v.bits(t.dist, 8);
        break;
      default: {
        v.sym(0, SymRepFirst + (t.kind - TokRep0));
        // Repeat matches count lengths from 2 and take their length slot from table 3; new matches
        // code theirs in the main table.
        uint32_t c = t.length - 2, ls = LengthSlotOf[c];
        v.sym(3, ls);
        if (LengthExtra[ls]) v.bits(c - LengthBase[ls], LengthExtra[ls]);
        break;
      }
    }
  }
}

// Chooses the low-distance symbols. The repeat symbol is used only when the
// next 16 low parts inside this batch all equal the current one, so no
// repeat is left pending when the batch ends.
void PlanLows(const std::vector<uint8_t>& lows, uint32_t& lowPrev, bool allowRepeat, std::vector<uint8_t>& plan,
              uint32_t* counts) {
  plan.resize(lows.size());
  for (uint32_t s = 0; s < LowDistSymbols; s++) counts[s] = 0;
  for (size_t k = 0; k < lows.size();) {
    // A repeat is taken only when the current part equals the last one coded and the whole run
    // fits in the batch. The run's other entries are marked NoLowSymbol, so WalkTokens writes
    // nothing for them, and lowPrev stays as it is because they all equal it.
    bool run = allowRepeat && lows[k] == lowPrev && k + LowDistRepeatRun <= lows.size();
    for (size_t j = k; run && j < k + LowDistRepeatRun; j++) run = lows[j] == lowPrev;
    if (run) {
      plan[k] = LowDistRepeatSym;
      for (size_t j = 1; j < LowDistRepeatRun; j++) plan[k + j] = NoLowSymbol;
      counts[LowDistRepeatSym]++;
      k += LowDistRepeatRun;
    } else {
      plan[k] = lows[k];
      lowPrev = lows[k];
      counts[lows[k]]++;
      k++;
    }
  }
}

// Tallies each symbol into its SymbolCounts table, adds only the width of direct bits to
// extraBits, and gathers low parts in order for PlanLows.
struct Counter {
  SymbolCounts* c;
  std::vector<uint8_t>* lows;
  uint32_t* tables[4];
  Counter(SymbolCounts* counts, std::vector<uint8_t>* lowList) : c(counts), lows(lowList) {
    tables[0] = c->main;
    tables[1] = c->dist;
    tables[2] = c->lowDist;
    tables[3] = c->repLen;
  }
  void sym(int table, uint32_t s) { tables[table][s]++; }
  void bits(uint32_t, uint32_t n) { c->extraBits += n; }
  void low(uint32_t v) { lows->push_back((uint8_t)v); }
};

// lengths and codes are the flat arrays of the live tables. low writes nothing because planned low
// symbols arrive through sym.
struct Emitter {
  BitWriter* out;
  const uint8_t* lengths;
  const uint16_t* codes;
  void sym(int table, uint32_t s) {
    uint32_t i = TableOffset[table] + s;
    out->put(codes[i], lengths[i]);
  }
  void bits(uint32_t value, uint32_t n) { out->put(value, n); }
  void low(uint32_t) {}
};

}  // namespace

// One code-length symbol of a table header with its direct bits.
struct LengthItem {
  // extra is the value sent in extraBits direct bits after the symbol; only runs use it.
  uint8_t sym, extra, extraBits;
};

// The cheaper of the two header forms for a table set.
struct HeaderDesign {
  std::vector<LengthItem> seq;
  uint8_t lenLens[LengthSymbols];
  uint32_t bits;  // including the two flag bits
  // keep: the lengths are sent as deltas from the previous set rather than from all zeros.
  bool keep;
};

namespace {

// Chooses the code-length symbols for `lengths` by dynamic programming over
// the symbol costs, returning the sequence.
void PlanLengths(const uint8_t* T, const uint8_t* P, const uint32_t* cost, std::vector<LengthItem>& seq) {
  uint32_t best[TableLengthCount + 1];
  uint16_t take[TableLengthCount];  // run length taken at i (1 = single delta)
  uint8_t takeSym[TableLengthCount];
  uint16_t zeroRun[TableLengthCount + 1], sameRun[TableLengthCount + 1];
  zeroRun[TableLengthCount] = sameRun[TableLengthCount] = 0;
  // zeroRun[i] counts zero lengths from i on. sameRun[i] counts lengths from i on that equal
  // T[i-1], so 7 7 7 7 gives sameRun 0 3 2 1. Runs look at the lengths themselves, not at their
  // deltas.
  for (int i = TableLengthCount - 1; i >= 0; i--) {
    zeroRun[i] = T[i] == 0 ? zeroRun[i + 1] + 1 : 0;
    // same as the value just before i
    sameRun[i] = (i > 0 && T[i] == T[i - 1]) ? ((i + 1 < (int)TableLengthCount && T[i + 1] == T[i]) ? sameRun[i + 1] + 1 : 1) : 0;
  }
  best[TableLengthCount] = 0;
  // best[i] is the fewest bits that code lengths i to the end. Each position tries a single delta
  // symbol, then every zero or repeat run that fits up to RunLongMax, and keeps the cheapest. A
  // length of 5 over a base of 7 gives the delta (5-7)&15 = 14.
  for (int i = TableLengthCount - 1; i >= 0; i--) {
    uint32_t s = (T[i] - P[i]) & 15;
    uint32_t b = cost[s] + best[i + 1];
    uint16_t tk = 1;
    uint8_t ts = (uint8_t)s;
    for (int kind = 0; kind < 2; kind++) {
      uint32_t run = kind == 0 ? zeroRun[i] : sameRun[i];
      if (run > RunLongMax) run = RunLongMax;
      for (uint32_t n = RunShortMin; n <= run; n++) {
        bool longRun = n >= RunLongMin;
        uint32_t sym = kind == 0 ? (longRun ? LenSymZerosLong : LenSymZeros)
                                 : (longRun ? LenSymRepeatLong : LenSymRepeat);
        uint32_t c = cost[sym] + (longRun ? RunLongBits : RunShortBits) + best[i + n];
        if (c < b) {
          b = c;
          tk = (uint16_t)n;
          ts = (uint8_t)sym;
        }
      }
    }
    best[i] = b;
    take[i] = tk;
    takeSym[i] = ts;
  }
  seq.clear();
  // Walks forward through the chosen steps; a run stores its length less the short or long minimum
  // in its direct bits.
  for (uint32_t i = 0; i < TableLengthCount;) {
    LengthItem it{takeSym[i], 0, 0};
    if (take[i] > 1) {
      bool longRun = take[i] >= RunLongMin;
      it.extra = (uint8_t)(take[i] - (longRun ? RunLongMin : RunShortMin));
      it.extraBits = (uint8_t)(longRun ? RunLongBits : RunShortBits);
    }
    seq.push_back(it);
    i += take[i];
  }
}

// The 20 lengths of the code-length code as the header stores them: four
// bits each (15 followed by a zero nibble), a run of 3 to 16 zeros as 15 and
// the run less 2. Returns the bits they take, and writes them when out is
// given, so that the cost weighed is always that of what is written.
uint32_t LengthCodeFields(const uint8_t* lens, BitWriter* out) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < LengthSymbols;) {
    if (lens[i] == 0) {
      uint32_t r = 0;
      while (i + r < LengthSymbols && lens[i + r] == 0) r++;
      // Only runs of three zeros or more take the two-field form. Past 16 the rest starts a new
      // run, so 20 zeros become runs of 16 and 4.
      if (r >= 3) {
        if (r > 16) r = 16;
        if (out) {
          out->put(LengthFieldEscape, LengthFieldBits);
          out->put(r - LengthZeroRunBias, LengthFieldBits);
        }
        bits += 2 * LengthFieldBits;
        i += r;
        continue;
      }
    }
    if (out) {
      out->put(lens[i], LengthFieldBits);
      // A real length equal to the escape is followed by a zero field, so the reader can tell it
      // from a zero run, whose second field is never zero.
      if (lens[i] == LengthFieldEscape) out->put(0, LengthFieldBits);
    }
    bits += lens[i] == LengthFieldEscape ? 2 * LengthFieldBits : LengthFieldBits;
    i++;
  }
  return bits;
}

// The best header for one choice of base lengths: its symbol sequence and
// the 20 code lengths, returning the bits it takes (after the 2 flag bits).
uint32_t DesignHeader(const uint8_t* T, const uint8_t* P, std::vector<LengthItem>& seq, uint8_t* lenLens) {
  uint32_t cost[LengthSymbols];
  for (uint32_t s = 0; s < LengthSymbols; s++) cost[s] = LengthFieldBits;
  uint32_t bestBits = ~0u;
  std::vector<LengthItem> trial;
  uint8_t trialLens[LengthSymbols];
  // Round one prices every symbol at one plain field. Round two prices them by the lengths round
  // one built, 12 bits for unused ones, and the cheaper round is kept.
  for (int round = 0; round < 2; round++) {
    PlanLengths(T, P, cost, trial);
    uint32_t freq[LengthSymbols] = {0};
    uint32_t extra = 0;
    for (const LengthItem& it : trial) {
      freq[it.sym]++;
      extra += it.extraBits;
    }
    BuildCodeLengths(freq, LengthSymbols, MaxCodeLength, trialLens);
    uint32_t bits = LengthCodeFields(trialLens, nullptr) + extra;
    // The total is the length code's own fields, the runs' direct bits, and every symbol at its
    // code length.
    for (uint32_t s = 0; s < LengthSymbols; s++) bits += freq[s] * trialLens[s];
    if (bits < bestBits) {
      bestBits = bits;
      seq = trial;
      memcpy(lenLens, trialLens, LengthSymbols);
    }
    for (uint32_t s = 0; s < LengthSymbols; s++) cost[s] = trialLens[s] ? trialLens[s] : 12;
  }
  return bestBits;
}

const uint8_t ZeroLengths[TableLengthCount] = {0};

void DesignBestHeader(const uint8_t* T, const uint8_t* prev, HeaderDesign& d) {
  HeaderDesign other;
  d.keep = false;
  // Both bases are tried, and both totals include the two flag bits. The previous lengths win only
  // when strictly cheaper.
  d.bits = 2 + DesignHeader(T, ZeroLengths, d.seq, d.lenLens);
  other.bits = 2 + DesignHeader(T, prev, other.seq, other.lenLens);
  if (other.bits < d.bits) {
    d.seq.swap(other.seq);
    memcpy(d.lenLens, other.lenLens, LengthSymbols);
    d.bits = other.bits;
    d.keep = true;
  }
}

// missing is only ever set, never cleared, so callers start it false. It tells that a used symbol
// has no code in lens.
uint64_t PayloadBits(const uint32_t* freq, const uint8_t* lens, uint32_t n, bool* missing) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (!freq[i]) continue;
    if (!lens[i]) *missing = true;
    bits += (uint64_t)freq[i] * lens[i];
  }
  return bits;
}

}  // namespace

// Header bits for a given set of lengths, designed as writeHeader would write it, with prev as the
// base only when keep.
uint32_t TableHeaderBits(const uint8_t* lengths, const uint8_t* prev, bool keep) {
  std::vector<LengthItem> seq;
  uint8_t lenLens[LengthSymbols];
  return 2 + DesignHeader(lengths, keep ? prev : ZeroLengths, seq, lenLens);
}

// Counts a batch as writeTokens does, starting from the given low-part state. lowDistEnd receives
// the state after the batch, so batches can be chained.
void BlockWriter::CountTokens(const Token* tokens, size_t count, uint32_t lowDistStart, bool allowRepeat,
                              SymbolCounts* counts, uint32_t* lowDistEnd) {
  memset(counts, 0, sizeof(*counts));
  std::vector<uint8_t> lows, plan;
  Counter c(counts, &lows);
  WalkTokens(tokens, count, nullptr, c);
  uint32_t low = lowDistStart;
  PlanLows(lows, low, allowRepeat, plan, counts->lowDist);
  if (lowDistEnd) *lowDistEnd = low;
}

BlockWriter::BlockWriter() {
  memset(prevLengths, 0, sizeof(prevLengths));
  memset(cur, 0, sizeof(cur));
  memset(codes, 0, sizeof(codes));
}

// A non-solid entry forgets all tables and the low-part state. A solid one keeps live tables and
// needs a header only when none are live.
void BlockWriter::startEntry(bool solid) {
  if (!solid) {
    memset(prevLengths, 0, sizeof(prevLengths));
    tablesLive = false;
    lowDistPrev = 0;
  }
  headerExpected = !solid || !tablesLive;
}

void BlockWriter::writeHeader(const uint8_t* T, const HeaderDesign& d) {
  // A header starts on a byte boundary. The flag bits come first, then the length code's fields,
  // then the length symbols.
  out.alignToByte();
  out.put(TopBits(d.keep ? HeaderKeepLengths : 0, HeaderFlagBits), HeaderFlagBits);  // LZ, and the lengths' base
  LengthCodeFields(d.lenLens, &out);
  uint16_t lenCodes[LengthSymbols];
  AssignCodes(d.lenLens, LengthSymbols, lenCodes);
  for (const LengthItem& it : d.seq) {
    out.put(lenCodes[it.sym], d.lenLens[it.sym]);
    if (it.extraBits) out.put(it.extra, it.extraBits);
  }
  // The written lengths become the base for the next header's deltas and the live tables, and each
  // table gets its codes.
  memcpy(prevLengths, T, TableLengthCount);
  memcpy(cur, T, TableLengthCount);
  for (int t = 0; t < 4; t++) AssignCodes(cur + TableOffset[t], TableCount[t], codes + TableOffset[t]);
  lowDistPrev = 0;
  tablesLive = true;
  headerExpected = false;
}

void BlockWriter::writeTokens(const Token* tokens, size_t count) {
  SymbolCounts counts;
  memset(&counts, 0, sizeof(counts));
  std::vector<uint8_t> lows;
  Counter counter(&counts, &lows);
  WalkTokens(tokens, count, nullptr, counter);
  counts.main[SymEndOfBlock]++;  // every table ends with an end mark
  // New tables: the low-distance state restarts at 0 after a header.
  std::vector<uint8_t> plans[2];
  uint32_t lowCounts[2][LowDistSymbols];
  uint8_t lowLengths[2][LowDistSymbols];
  uint64_t lowBits[2];
  uint32_t lowEnd[2];
  bool dummy = false;
  // Two low plans, without and with repeats, both start from state 0 because new tables reset it.
  // The cheaper by payload goes with the new tables, and a tie goes to no repeats.
  for (int v = 0; v < 2; v++) {
    lowEnd[v] = 0;
    PlanLows(lows, lowEnd[v], v == 1, plans[v], lowCounts[v]);
    BuildCodeLengths(lowCounts[v], LowDistSymbols, MaxCodeLength, lowLengths[v]);
    lowBits[v] = PayloadBits(lowCounts[v], lowLengths[v], LowDistSymbols, &dummy);
  }
  int newVariant = lowBits[1] < lowBits[0] ? 1 : 0;
  uint8_t T[TableLengthCount];
  BuildCodeLengths(counts.main, MainSymbols, MaxCodeLength, T + MainOffset);
  BuildCodeLengths(counts.dist, DistSymbols, MaxCodeLength, T + DistOffset);
  BuildCodeLengths(counts.repLen, RepLenSymbols, MaxCodeLength, T + RepOffset);
  memcpy(T + LowOffset, lowLengths[newVariant], LowDistSymbols);

  std::vector<uint8_t> reusePlan;
  uint32_t reuseEnd = 0;
  HeaderDesign header;
  bool headerDone = false;
  bool useNew = true;
  // Reuse is weighed only when tables are live and no header is expected. newBits prices
  // switching: the new payload, the end mark in the current code, a fixed 1 + 7 bits, and the
  // header.
  if (tablesLive && !headerExpected) {
    uint64_t fixedNew = PayloadBits(counts.main, T + MainOffset, MainSymbols, &dummy) +
                        PayloadBits(counts.dist, T + DistOffset, DistSymbols, &dummy) +
                        PayloadBits(counts.repLen, T + RepOffset, RepLenSymbols, &dummy) + lowBits[newVariant];
    DesignBestHeader(T, prevLengths, header);
    headerDone = true;
    uint64_t newBits = fixedNew + 1 + 7 + cur[SymEndOfBlock] + header.bits;
    bool missing = false;
    // If the batch uses a symbol the live tables cannot code, reuse is ruled out. Otherwise both
    // low plans are tried from the carried state, and reuse wins ties with new tables.
    uint64_t fixedOld = PayloadBits(counts.main, cur + MainOffset, MainSymbols, &missing) +
                        PayloadBits(counts.dist, cur + DistOffset, DistSymbols, &missing) +
                        PayloadBits(counts.repLen, cur + RepOffset, RepLenSymbols, &missing);
    for (int v = 0; v < 2 && !missing; v++) {
      uint32_t start = lowDistPrev, c[LowDistSymbols];
      std::vector<uint8_t> plan;
      PlanLows(lows, start, v == 1, plan, c);
      bool lowMissing = false;
      uint64_t bits = fixedOld + PayloadBits(c, cur + LowOffset, LowDistSymbols, &lowMissing);
      if (!lowMissing && bits <= newBits) {
        newBits = bits;
        useNew = false;
        reusePlan.swap(plan);
        reuseEnd = start;
      }
    }
  }
  if (useNew) {
    // Live tables are closed with their end mark and the new-tables flag before the new header.
    if (tablesLive && !headerExpected) {
      out.put(codes[SymEndOfBlock], cur[SymEndOfBlock]);
      out.put(TopBits(BlockEndNewTables, BlockEndNewTablesBits), BlockEndNewTablesBits);
    }
    uint64_t litCount = 0, litBits = 0;
    for (uint32_t b = 0; b < 256; b++) {
      litCount += counts.main[b];
      litBits += (uint64_t)counts.main[b] * T[b];
    }
    // Mean literal code length in quarter bits, rounded: 100 literals taking 650 bits give (2600 +
    // 50) / 100 = 26, that is 6.5 bits. The value is left unchanged when the batch has no
    // literals.
    if (litCount) literalQuarterBits = (int32_t)((litBits * 4 + litCount / 2) / litCount);
    if (!headerDone) DesignBestHeader(T, prevLengths, header);
    writeHeader(T, header);
    emitTokens(tokens, count, plans[newVariant].data());
    lowDistPrev = lowEnd[newVariant];
  } else {
    emitTokens(tokens, count, reusePlan.data());
    // lowDistPrev carries the low-part state on to the next batch coded with the same tables.
    lowDistPrev = reuseEnd;
  }
}

void BlockWriter::emitTokens(const Token* tokens, size_t count, const uint8_t* plan) {
  Emitter e{&out, cur, codes};
  static const uint8_t none = 0;
  // A null plan would make WalkTokens hand low parts to Emitter's low, which writes nothing. &none
  // keeps it on the plan path. An empty plan never reaches that path, since then the batch has no
  // far distance.
  WalkTokens(tokens, count, plan ? plan : &none, e);
}

void BlockWriter::endBlock() {
  // Closing the tables here means the next writeTokens writes its header without an end mark
  // first, and the block ends byte-aligned.
  if (tablesLive && !headerExpected) {
    out.put(codes[SymEndOfBlock], cur[SymEndOfBlock]);
    out.put(TopBits(BlockEndNewTables, BlockEndNewTablesBits), BlockEndNewTablesBits);
  }
  out.alignToByte();
  tablesLive = false;
  headerExpected = true;
}

void BlockWriter::finishEntry() {
  // An entry with no tables yet gets a header for an empty batch. That header still codes the end
  // mark writeTokens always counts, so the end mark below has a code.
  if (headerExpected) writeTokens(nullptr, 0);
  out.put(codes[SymEndOfBlock], cur[SymEndOfBlock]);
  out.put(0, BlockEndEntryBits);  // end of entry, tables stay valid
  out.alignToByte();
}

}  // namespace kazlz
