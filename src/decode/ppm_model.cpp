// Decoding one symbol: the interval search of each kind of context, with
// every damaged-data exit a `return -1` (or false) at the point where the
// data first stops making sense:
//   - a context or a state array outside the model memory (damaged data
//     can leave minContext at "none" after the root's escape);
//   - a decoded count at or past the context's total;
//   - an escape from a context with several symbols right after damaged
//     data left no previous symbol;
//   - a range that the total does not fit in.
// The decoded count, (code - low) / range, is never computed: comparing
// code - low with cumulative frequencies times the range gives the same
// answers (no product can pass the range before the division, so none
// overflows) and saves a division per symbol.
// The model update itself cannot be led astray: it only ever sees symbols
// the model offered, as an encoder's would.
#include "decode/ppm_model.h"

namespace {

const uint32_t RangeTop = 1u << 24;
const uint32_t RangeBottom = 1u << 15;

int32_t NoMoreInput(PpmInput*) { return 0; }

}  // namespace

PpmModel::PpmModel() {
  input.next = input.end = nullptr;
  input.refill = NoMoreInput;
  input.owner = nullptr;
}

void PpmModel::release() {
  tree.mem.release();
  tree.minContext = tree.maxContext = tree.foundState = 0;
}

PpmBlockStart PpmModel::startBlock(uint32_t* escape) {
  uint32_t flags = input.byte();
  bool restart = (flags & PpmRestart) != 0;
  uint32_t megabytes = restart ? input.byte() : 0;
  if (!restart && !hasMemory()) return PpmBlockFailed;
  if (flags & PpmNewEscape) *escape = input.byte();
  rangeLow = 0;
  rangeSize = 0xFFFFFFFF;
  rangeCode = 0;
  for (uint32_t i = 0; i < PpmCodeBytes; ++i) rangeCode = rangeCode << 8 | input.byte();
  if (restart) {
    uint32_t order = PpmOrderOfCode(flags);
    if (order < PpmMinOrder) {
      release();
      return PpmBlockFailed;
    }
    uint32_t bytes = PpmMemoryOfByte(megabytes);
#ifdef KAZ_FUZZ_PPM_MAX_MB
    // The fuzz build only: a model of hundreds of megabytes makes every leak
    // check of the run scan it, which costs more than the decoding.
    if (bytes > (uint32_t)KAZ_FUZZ_PPM_MAX_MB << 20) bytes = (uint32_t)KAZ_FUZZ_PPM_MAX_MB << 20;
#endif
    if (!tree.mem.reserve(bytes)) {
      release();
      return PpmBlockNoMemory;
    }
    tree.start(order);
  }
  return tree.minContext != 0 ? PpmBlockReady : PpmBlockFailed;
}

void PpmModel::normalize() {
  for (;;) {
    if ((rangeLow ^ (rangeLow + rangeSize)) >= RangeTop) {
      if (rangeSize >= RangeBottom) return;
      rangeSize = (0u - rangeLow) & (RangeBottom - 1);
    }
    rangeCode = rangeCode << 8 | input.byte();
    rangeSize <<= 8;
    rangeLow <<= 8;
  }
}

// After an escape: the next shorter context with unmasked symbols, then the
// symbol among those, or the escape again. False for damaged data.
bool PpmModel::decodeMasked(uint32_t ctx) {
  PpmTree& t = tree;
  uint32_t n;
  do {
    ++t.orderFall;
    ctx = t.minContext = t.suffix(ctx);
    if (!t.holdsContext(ctx)) return false;
  } while ((n = t.numStats(ctx)) <= t.numMasked);
  uint32_t p = t.stats(ctx);
  if (!t.holdsStates(p, n)) return false;
  uint32_t unmasked = n - t.numMasked;
  uint32_t escFreq;
  PpmSee* see = t.escapeEstimate(ctx, unmasked, &escFreq);
  // The unmasked states in order, and their total.
  uint32_t candidates[256];
  uint32_t found = 0, total = 0;
  // Branch-free: whether a state is masked is as good as random.
  for (; n > 0 && found < unmasked; --n, p += PpmStateSize) {
    uint32_t keep = t.charMask[t.symbol(p)] != t.escCount;
    candidates[found] = p;
    found += keep;
    total += t.freq(p) & (0u - keep);
  }
  uint32_t scale = escFreq + total;
  rangeSize /= scale;
  if (rangeSize == 0) return false;
  uint32_t value = rangeCode - rangeLow;
  if (value >= scale * rangeSize) return false;
  if (value < total * rangeSize) {
    uint32_t k = 0, high = t.freq(candidates[0]);
    while (high * rangeSize <= value) high += t.freq(candidates[++k]);
    take(high - t.freq(candidates[k]), high);
    t.maskedHit(ctx, see, candidates[k]);
  } else {
    take(total, scale);
    t.maskedMiss(ctx, see, candidates, found, scale);
  }
  return true;
}

int32_t PpmModel::decodeByte() {
  PpmTree& t = tree;
  uint32_t ctx = t.minContext;
  if (!t.holdsContext(ctx)) return -1;
  uint32_t n = t.numStats(ctx);
  if (n != 1) {
    uint32_t p = t.stats(ctx);
    if (!t.holdsStates(p, n)) return -1;
    uint32_t scale = t.summFreq(ctx);
    rangeSize /= scale;
    if (rangeSize == 0) return -1;
    uint32_t value = rangeCode - rangeLow;
    if (value >= scale * rangeSize) return -1;
    uint32_t high = t.freq(p);
    if (value < high * rangeSize) {
      take(0, high);
      t.takeFirst(ctx, scale);
    } else {
      if (!t.foundState) return -1;
      for (;;) {
        if (--n == 0) {
          take(high, scale);
          t.escapeFrom(ctx);
          break;
        }
        p += PpmStateSize;
        high += t.freq(p);
        if (high * rangeSize > value) {
          take(high - t.freq(p), high);
          t.takeLater(ctx, p);
          break;
        }
      }
    }
  } else {
    uint16_t* bs = t.binProbability(ctx);
    rangeSize >>= PpmBinTotalBits;
    if (rangeCode - rangeLow < *bs * rangeSize) {
      take(0, *bs);
      t.binHit(ctx, bs);
    } else {
      take(*bs, PpmBinScale);
      t.binMiss(ctx, bs);
    }
  }
  while (!t.foundState) {
    normalize();
    if (!decodeMasked(t.minContext)) return -1;
  }
  int32_t symbol = (int32_t)t.symbol(t.foundState);
  t.afterSymbol();
  normalize();
  return symbol;
}
