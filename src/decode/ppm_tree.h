// The context model behind PPM blocks, shared by the decoder (PpmModel) and
// kaz's encoder: a tree of contexts up to maxOrder bytes long, each with the
// symbols seen after it and their frequencies; binary contexts (one symbol)
// estimate their escape from an adaptive table instead of frequencies;
// contexts whose symbols were masked by a longer context estimate theirs
// through secondary escape estimation (SEE).
//
// Coding one symbol walks from minContext towards the root: the coder picks
// the symbol's interval in a context (or the escape's), and the matching
// step below updates the statistics - so encoder and decoder differ only in
// how they find the interval, never in what the model learns:
//   several symbols:  takeFirst / takeLater / escapeFrom
//   one symbol:       binProbability, then binHit / binMiss
//   masked (after an escape): escapeEstimate, then maskedHit / maskedMiss
//   after the symbol: afterSymbol (successor, or the full update)
// When the model memory runs out, updateModel restarts the model; both
// sides do so at the same symbol because the memory accounting is exact.
//
// Records in the model memory (offsets, 0 = none):
//   context, one unit:  numStats u16 @0, summFreq u16 @2, stats u32 @4,
//                       suffix u32 @8; with one symbol, that symbol's state
//                       lives at @2 in place of summFreq and stats
//   state, 6 bytes:     symbol u8 @0, freq u8 @1, successor u32 @2
// A successor at or below the text pointer is not yet a context but the
// place in the text where the context's continuation was seen.
#pragma once
#include <string.h>

#include "decode/ppm_allocator.h"
#include "format/ppm_format.h"  // PpmMinOrder, PpmMaxOrder

enum : uint32_t {
  PpmStateSize = 6,
  PpmMaxFreq = 124,
  PpmPeriodBits = 7,
  PpmInterval = 1u << PpmPeriodBits,
  PpmBinTotalBits = 14,
  PpmBinScale = 1u << PpmBinTotalBits,
  PpmSeeRows = 25,
  PpmSeeColumns = 16,
};

// One secondary escape estimation context: an escape frequency learnt from
// the escapes seen in similar masked contexts.
struct PpmSee {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;
  void init(uint32_t value) {
    shift = PpmPeriodBits - 4;
    summ = (uint16_t)(value << shift);
    count = 4;
  }
  uint32_t mean() {
    uint32_t r = (uint32_t)summ >> shift;
    summ = (uint16_t)(summ - r);
    return r + (r == 0);
  }
  void update() {
    if (shift < PpmPeriodBits && --count == 0) {
      summ = (uint16_t)(summ + summ);
      count = (uint8_t)(3u << shift++);
    }
  }
};

// Small tables fixed by the model.
struct PpmTables {
  uint8_t ns2bsIndex[256];  // by numStats - 1 of a binary context's suffix
  uint8_t ns2Index[256];    // by unmasked symbols - 1: the SEE row
  uint8_t hb2Flag[256];     // 8 for symbols >= 0x40
  constexpr PpmTables() : ns2bsIndex(), ns2Index(), hb2Flag() {
    ns2bsIndex[0] = 0;
    ns2bsIndex[1] = 2;
    for (uint32_t i = 2; i < 11; ++i) ns2bsIndex[i] = 4;
    for (uint32_t i = 11; i < 256; ++i) ns2bsIndex[i] = 6;
    uint32_t i = 0;
    for (; i < 3; ++i) ns2Index[i] = (uint8_t)i;
    for (uint32_t m = i, k = 1, step = 1; i < 256; ++i) {
      ns2Index[i] = (uint8_t)m;
      if (--k == 0) {
        k = ++step;
        ++m;
      }
    }
    for (uint32_t j = 0; j < 256; ++j) hb2Flag[j] = j < 0x40 ? 0 : 0x08;
  }
};
extern const PpmTables PpmFixed;
// The escape frequency a binary context passes on when it becomes a
// context of two symbols, by the top 4 bits of its escape probability.
extern const uint8_t PpmExpEscape[16];

class PpmTree {
 public:
  PpmAllocator mem;
  uint32_t minContext = 0;  // where coding the next symbol starts (moves down on escapes)
  uint32_t maxContext = 0;  // the longest context of the current position
  uint32_t foundState = 0;  // state of the symbol just coded; 0 after an escape
  int32_t orderFall = 0;    // how far the current contexts are below the longest possible
  int32_t runLength = 0;    // successes in binary and first-symbol cases (negative: since the last miss)
  int32_t initRunLength = 0;
  uint32_t numMasked = 0;   // symbols masked by the contexts escaped from
  uint32_t prevSuccess = 0;
  uint32_t hiBitsFlag = 0;  // 8 when the previous symbol was >= 0x40
  uint32_t initEsc = 0;     // see PpmExpEscape
  uint32_t maxOrder = 0;
  uint32_t restarts = 0;     // model restarts for want of memory (counted for tests)
  uint8_t escCount = 0;     // charMask[s] == escCount: s is masked for this symbol
  uint8_t charMask[256] = {};
  uint16_t binSumm[128][64] = {};  // binary contexts' probability of their symbol, scale 2^14
  PpmSee see[PpmSeeRows][PpmSeeColumns] = {};
  PpmSee seeOrderMinus1 = {};  // fixed: the root context escapes with frequency 1

  // A model of `order` (2..64) in the memory the allocator holds.
  void start(uint32_t order);

  // Records.
  uint32_t numStats(uint32_t c) const { return PpmLoad16(mem.heap + c); }
  uint32_t summFreq(uint32_t c) const { return PpmLoad16(mem.heap + c + 2); }
  uint32_t stats(uint32_t c) const { return PpmLoad32(mem.heap + c + 4); }
  uint32_t suffix(uint32_t c) const { return PpmLoad32(mem.heap + c + 8); }
  static uint32_t oneState(uint32_t c) { return c + 2; }
  void setNumStats(uint32_t c, uint32_t v) { PpmStore16(mem.heap + c, v); }
  void setSummFreq(uint32_t c, uint32_t v) { PpmStore16(mem.heap + c + 2, v); }
  void setStats(uint32_t c, uint32_t v) { PpmStore32(mem.heap + c + 4, v); }
  void setSuffix(uint32_t c, uint32_t v) { PpmStore32(mem.heap + c + 8, v); }
  uint32_t symbol(uint32_t s) const { return mem.heap[s]; }
  uint32_t freq(uint32_t s) const { return mem.heap[s + 1]; }
  uint32_t successor(uint32_t s) const { return PpmLoad32(mem.heap + s + 2); }
  void setFreq(uint32_t s, uint32_t v) { mem.heap[s + 1] = (uint8_t)v; }
  void setSuccessor(uint32_t s, uint32_t v) { PpmStore32(mem.heap + s + 2, v); }
  void swapStates(uint32_t a, uint32_t b) {
    uint8_t t[PpmStateSize];
    memcpy(t, mem.heap + a, PpmStateSize);
    memcpy(mem.heap + a, mem.heap + b, PpmStateSize);
    memcpy(mem.heap + b, t, PpmStateSize);
  }

  // Where damaged data could lead a decoder: a context record must lie
  // above the text and wholly inside the block, and so must a state array.
  bool holdsContext(uint32_t c) const { return c > mem.text && c <= mem.heapEnd; }
  bool holdsStates(uint32_t s, uint32_t count) const {
    return s > mem.text && s <= mem.heapEnd && count * PpmStateSize <= mem.heapEnd + PpmUnitSize - s;
  }

  // A context of several symbols: its first (most frequent) state was
  // coded, with `scale` the context's total.
  void takeFirst(uint32_t ctx, uint32_t scale) {
    uint32_t p = stats(ctx), f = freq(p);
    prevSuccess = 2 * f > scale;
    runLength += (int32_t)prevSuccess;
    foundState = p;
    f += 4;
    setFreq(p, f);
    setSummFreq(ctx, summFreq(ctx) + 4);
    if (f > PpmMaxFreq) rescale(ctx);
  }
  // A later state p of such a context was coded; it moves one place up
  // when it has become more frequent than the state before it.
  void takeLater(uint32_t ctx, uint32_t p) {
    prevSuccess = 0;
    foundState = p;
    uint32_t f = freq(p) + 4;
    setFreq(p, f);
    setSummFreq(ctx, summFreq(ctx) + 4);
    if (f > freq(p - PpmStateSize)) {
      swapStates(p, p - PpmStateSize);
      foundState = p - PpmStateSize;
      if (f > PpmMaxFreq) rescale(ctx);
    }
  }
  // The escape of such a context was coded: all its symbols are masked.
  void escapeFrom(uint32_t ctx) {
    prevSuccess = 0;
    hiBitsFlag = PpmFixed.hb2Flag[symbol(foundState)];
    uint32_t n = numStats(ctx), p = stats(ctx);
    for (uint32_t k = 0; k < n; ++k, p += PpmStateSize) charMask[symbol(p)] = escCount;
    numMasked = n;
    foundState = 0;
  }

  // A binary context's probability of its symbol, chosen by the symbol's
  // frequency, the previous success, the suffix's size, the high bits of
  // this and the previous symbol and whether a run of successes is on.
  uint16_t* binProbability(uint32_t ctx) {
    uint32_t s = oneState(ctx);
    hiBitsFlag = PpmFixed.hb2Flag[symbol(foundState)];
    uint32_t column = prevSuccess + PpmFixed.ns2bsIndex[(numStats(suffix(ctx)) - 1) & 0xFF] + hiBitsFlag +
                      2 * PpmFixed.hb2Flag[symbol(s)] + (runLength < 0 ? 0x20 : 0);
    return &binSumm[(freq(s) - 1) & 127][column];
  }
  void binHit(uint32_t ctx, uint16_t* bs) {
    uint32_t s = oneState(ctx), f = freq(s);
    foundState = s;
    setFreq(s, f + (f < 128));
    *bs = (uint16_t)(*bs + PpmInterval - binMean(*bs));
    prevSuccess = 1;
    ++runLength;
  }
  void binMiss(uint32_t ctx, uint16_t* bs) {
    *bs = (uint16_t)(*bs - binMean(*bs));
    initEsc = PpmExpEscape[*bs >> 10];
    numMasked = 1;
    charMask[symbol(oneState(ctx))] = escCount;
    prevSuccess = 0;
    foundState = 0;
  }

  // The escape frequency of a context reached by escaping, with `unmasked`
  // of its symbols not yet masked; the SEE context it came from is updated
  // by maskedHit or maskedMiss.
  PpmSee* escapeEstimate(uint32_t ctx, uint32_t unmasked, uint32_t* escFreq) {
    uint32_t n = numStats(ctx);
    if (n == 256) {
      *escFreq = 1;
      return &seeOrderMinus1;
    }
    int32_t suffixMore = (int32_t)numStats(suffix(ctx)) - (int32_t)n;
    PpmSee* s = &see[PpmFixed.ns2Index[(unmasked - 1) & 0xFF]]
                    [((int32_t)unmasked < suffixMore) + 2 * (summFreq(ctx) < 11 * n) + 4 * (numMasked > unmasked) +
                     hiBitsFlag];
    *escFreq = s->mean();
    return s;
  }
  void maskedHit(uint32_t ctx, PpmSee* s, uint32_t p) {
    s->update();
    foundState = p;
    uint32_t f = freq(p) + 4;
    setFreq(p, f);
    setSummFreq(ctx, summFreq(ctx) + 4);
    if (f > PpmMaxFreq) rescale(ctx);
    ++escCount;
    runLength = initRunLength;
  }
  // The escape was coded again: the `count` states in `unmasked` are
  // masked too; `scale` was the coded total.
  void maskedMiss(uint32_t ctx, PpmSee* s, const uint32_t* unmasked, uint32_t count, uint32_t scale) {
    for (uint32_t k = 0; k < count; ++k) charMask[symbol(unmasked[k])] = escCount;
    s->summ = (uint16_t)(s->summ + scale);
    numMasked = numStats(ctx);
  }

  // After a symbol: go straight to its successor when that is a context of
  // the longest order, otherwise update the tree (which may restart it).
  void afterSymbol() {
    uint32_t next = successor(foundState);
    if (orderFall == 0 && next > mem.text) {
      minContext = maxContext = next;
      return;
    }
    updateModel();
    if (escCount == 0) clearMask();
  }

 private:
  static uint32_t binMean(uint32_t bs) { return (bs + (1u << (PpmPeriodBits - 2))) >> PpmPeriodBits; }
  void clearMask() {
    escCount = 1;
    memset(charMask, 0, sizeof charMask);
  }
  void restartModel();
  void rescale(uint32_t ctx);
  void updateModel();
  uint32_t createSuccessors(bool skip, uint32_t p1);
  uint32_t createChild(uint32_t parent, uint32_t state, uint32_t symbol, uint32_t freq, uint32_t successor);
  // The state of `sym` in a context of several symbols, or 0.
  uint32_t findState(uint32_t ctx, uint32_t sym) const {
    uint32_t p = stats(ctx);
    for (uint32_t n = numStats(ctx); n > 0; --n, p += PpmStateSize)
      if (symbol(p) == sym) return p;
    return 0;
  }
};
