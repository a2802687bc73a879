// The model's rare paths: (re)start, rescaling and the tree update that adds
// the coded symbol to the contexts it escaped from and creates the contexts
// of the next position.
#include "decode/ppm_tree.h"

const PpmTables PpmFixed;
const uint8_t PpmExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

namespace {
// Binary contexts start from these escape estimates, by the low 3 bits of
// the probability column, divided by the symbol frequency + 1.
const uint16_t InitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
}  // namespace

void PpmTree::start(uint32_t order) {
  escCount = 1;
  maxOrder = order;
  restartModel();
  seeOrderMinus1.summ = 0;
  seeOrderMinus1.shift = PpmPeriodBits;
  seeOrderMinus1.count = 0;
}

// An empty tree: the root context with all 256 symbols at frequency 1.
void PpmTree::restartModel() {
  memset(charMask, 0, sizeof charMask);
  mem.restart();
  initRunLength = -(int32_t)(maxOrder < 12 ? maxOrder : 12) - 1;
  // A fresh units area always has room for these (at least 1 MiB of memory).
  uint32_t root = mem.allocContext();
  minContext = maxContext = root;
  setSuffix(root, 0);
  orderFall = (int32_t)maxOrder;
  setNumStats(root, 256);
  setSummFreq(root, 256 + 1);
  uint32_t states = mem.allocUnits(256 / 2);
  foundState = states;
  setStats(root, states);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t s = states + i * PpmStateSize;
    mem.heap[s] = (uint8_t)i;
    setFreq(s, 1);
    setSuccessor(s, 0);
  }
  runLength = initRunLength;
  prevSuccess = 0;
  for (uint32_t i = 0; i < 128; ++i)
    for (uint32_t k = 0; k < 8; ++k)
      for (uint32_t m = 0; m < 64; m += 8) binSumm[i][k + m] = (uint16_t)(PpmBinScale - InitBinEsc[k] / (i + 2));
  for (uint32_t i = 0; i < PpmSeeRows; ++i)
    for (uint32_t k = 0; k < PpmSeeColumns; ++k) see[i][k].init(5 * i + 10);
}

// Halves the frequencies of a context whose found state went past the
// maximum (keeping the states sorted), drops states that fall to 0 and
// shrinks the state array, or turns the context into a binary one.
void PpmTree::rescale(uint32_t ctx) {
  uint32_t oldCount = numStats(ctx), first = stats(ctx);
  for (uint32_t p = foundState; p != first; p -= PpmStateSize) swapStates(p, p - PpmStateSize);
  setFreq(first, freq(first) + 4);
  uint32_t summ = summFreq(ctx) + 4;
  int32_t escFreq = (int32_t)summ - (int32_t)freq(first);
  uint32_t adder = orderFall != 0;
  uint32_t f = (freq(first) + adder) >> 1;
  setFreq(first, f);
  summ = f;
  uint32_t p = first;
  for (uint32_t i = oldCount - 1; i > 0; --i) {
    p += PpmStateSize;
    escFreq -= (int32_t)freq(p);
    f = (freq(p) + adder) >> 1;
    setFreq(p, f);
    summ += f;
    if (f > freq(p - PpmStateSize)) {
      uint8_t moved[PpmStateSize];
      memcpy(moved, mem.heap + p, PpmStateSize);
      uint32_t q = p;
      do {
        memcpy(mem.heap + q, mem.heap + q - PpmStateSize, PpmStateSize);
        q -= PpmStateSize;
      } while (q != first && f > freq(q - PpmStateSize));
      memcpy(mem.heap + q, moved, PpmStateSize);
    }
  }
  uint32_t count = oldCount;
  if (freq(p) == 0) {
    uint32_t zeros = 0;
    do {
      ++zeros;
      p -= PpmStateSize;
    } while (freq(p) == 0);
    escFreq += (int32_t)zeros;
    count -= zeros;
    setNumStats(ctx, count);
    if (count == 1) {
      uint8_t only[PpmStateSize];
      memcpy(only, mem.heap + first, PpmStateSize);
      do {
        only[1] = (uint8_t)(only[1] - (only[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      mem.freeUnits(first, (oldCount + 1) >> 1);
      foundState = oneState(ctx);
      memcpy(mem.heap + foundState, only, PpmStateSize);
      return;
    }
  }
  escFreq -= escFreq >> 1;
  setSummFreq(ctx, summ + (uint32_t)escFreq);
  uint32_t n0 = (oldCount + 1) >> 1, n1 = (count + 1) >> 1;
  if (n0 != n1) setStats(ctx, mem.shrinkUnits(first, n0, n1));
  foundState = stats(ctx);
}

uint32_t PpmTree::createChild(uint32_t parent, uint32_t state, uint32_t sym, uint32_t f, uint32_t next) {
  uint32_t c = mem.allocContext();
  if (c == PpmNoUnit) return 0;
  setNumStats(c, 1);
  uint32_t s = oneState(c);
  mem.heap[s] = (uint8_t)sym;
  setFreq(s, f);
  setSuccessor(s, next);
  setSuffix(c, parent);
  setSuccessor(state, c);
  return c;
}

// Creates the missing contexts between the found state's successor and the
// shorter contexts that already have a real successor for the symbol, each
// with the one symbol that followed in the text. p1: the found symbol's
// state in minContext's suffix, when updateModel already looked it up.
// 0 when memory runs out (or the tree is not what it must be).
uint32_t PpmTree::createSuccessors(bool skip, uint32_t p1) {
  uint32_t pc = minContext, upBranch = successor(foundState);
  uint32_t chain[PpmMaxOrder];
  uint32_t n = 0;
  uint32_t fsSymbol = symbol(foundState);
  if (!skip) {
    chain[n++] = foundState;
    if (!suffix(pc)) goto made;
  }
  {
    uint32_t p = p1;
    if (p) pc = suffix(pc);
    for (;;) {
      if (!p) {
        pc = suffix(pc);
        if (!pc) return 0;  // the root has no suffix: cannot happen in a sound tree
        if (numStats(pc) != 1) {
          p = findState(pc, fsSymbol);
          if (!p) return 0;
        } else {
          p = oneState(pc);
        }
      }
      if (successor(p) != upBranch) {
        pc = successor(p);
        break;
      }
      if (n >= PpmMaxOrder) return 0;
      chain[n++] = p;
      p = 0;
      if (!suffix(pc)) break;
    }
  }
made:
  if (n == 0) return pc;
  {
    uint32_t upSymbol = mem.heap[upBranch];
    uint32_t upSuccessor = upBranch + 1;
    uint32_t upFreq;
    if (numStats(pc) != 1) {
      if (pc <= mem.text) return 0;
      uint32_t p = findState(pc, upSymbol);
      if (!p) return 0;
      uint32_t cf = freq(p) - 1;
      uint32_t s0 = summFreq(pc) - numStats(pc) - cf;
      // s0 counts the context's escape frequency, which never falls to 0;
      // the guard only keeps a division by zero out of reach.
      if (2 * cf <= s0)
        upFreq = 1 + (5 * cf > s0);
      else
        upFreq = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0 + (s0 == 0));
    } else {
      upFreq = freq(oneState(pc));
    }
    do {
      pc = createChild(pc, chain[--n], upSymbol, upFreq, upSuccessor);
      if (!pc) return 0;
    } while (n);
  }
  return pc;
}

// The full update after a symbol: bump it in the suffix context, add it to
// every context between maxContext and the one it was found in, and move
// to the next position's contexts (creating them as needed). Restarts the
// model when the memory runs out.
void PpmTree::updateModel() {
  uint32_t fsSymbol = symbol(foundState), fsFreq = freq(foundState), fsSuccessor = successor(foundState);
  uint32_t p = 0, pc;
  if (fsFreq < PpmMaxFreq / 4 && (pc = suffix(minContext)) != 0) {
    if (numStats(pc) != 1) {
      p = stats(pc);
      if (symbol(p) != fsSymbol) {
        p = findState(pc, fsSymbol);
        if (!p) goto restart;
        if (freq(p) >= freq(p - PpmStateSize)) {
          swapStates(p, p - PpmStateSize);
          p -= PpmStateSize;
        }
      }
      if (freq(p) < PpmMaxFreq - 9) {
        setFreq(p, freq(p) + 2);
        setSummFreq(pc, summFreq(pc) + 2);
      }
    } else {
      p = oneState(pc);
      setFreq(p, freq(p) + (freq(p) < 32));
    }
  }
  if (orderFall == 0) {
    uint32_t next = createSuccessors(true, p);
    setSuccessor(foundState, next);
    minContext = maxContext = next;
    if (!next) goto restart;
    return;
  }
  {
    mem.heap[mem.text++] = (uint8_t)fsSymbol;
    uint32_t next = mem.text;
    if (mem.text >= mem.unitsStart) goto restart;
    if (fsSuccessor) {
      if (fsSuccessor <= mem.text && (fsSuccessor = createSuccessors(false, p)) == 0) goto restart;
      if (--orderFall == 0) {
        next = fsSuccessor;
        mem.text -= maxContext != minContext;
      }
    } else {
      setSuccessor(foundState, next);
      fsSuccessor = minContext;
    }
    uint32_t ns = numStats(minContext);
    uint32_t s0 = summFreq(minContext) - ns - (fsFreq - 1);
    for (pc = maxContext; pc != minContext; pc = suffix(pc)) {
      if (!pc) goto restart;  // the chain must reach minContext
      uint32_t ns1 = numStats(pc);
      if (ns1 != 1) {
        if ((ns1 & 1) == 0) {
          uint32_t grown = mem.expandUnits(stats(pc), ns1 >> 1);
          if (grown == PpmNoUnit) goto restart;
          setStats(pc, grown);
        }
        uint32_t sf = summFreq(pc);
        setSummFreq(pc, sf + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1)));
      } else {
        uint32_t states = mem.allocUnits(1);
        if (states == PpmNoUnit) goto restart;
        memcpy(mem.heap + states, mem.heap + oneState(pc), PpmStateSize);
        setStats(pc, states);
        uint32_t f = freq(states);
        f = f < PpmMaxFreq / 4 - 1 ? f + f : PpmMaxFreq - 4;
        setFreq(states, f);
        setSummFreq(pc, f + initEsc + (ns > 3));
      }
      uint32_t sf = summFreq(pc);
      uint32_t cf = 2 * fsFreq * (sf + 6);
      uint32_t total = s0 + sf;
      if (cf < 6 * total) {
        cf = 1 + (cf > total) + (cf >= 4 * total);
        setSummFreq(pc, sf + 3);
      } else {
        cf = 4 + (cf >= 9 * total) + (cf >= 12 * total) + (cf >= 15 * total);
        setSummFreq(pc, sf + cf);
      }
      uint32_t added = stats(pc) + ns1 * PpmStateSize;
      mem.heap[added] = (uint8_t)fsSymbol;
      setFreq(added, cf);
      setSuccessor(added, next);
      setNumStats(pc, ns1 + 1);
    }
    maxContext = minContext = fsSuccessor;
    return;
  }
restart:
  ++restarts;
  restartModel();
  escCount = 0;
}
