// The best parses (levels 4 and 5): all matches of a segment are collected
// first, then a shortest-path search over the segment's positions prices
// every literal, recent-distance match and new match with the code lengths
// in force (or, in a second round, with the lengths the first round's own
// statistics give) and keeps the cheapest way to each position.
#include <math.h>
#include <string.h>

#include "kaz/lz/huffman_builder.h"
#include "kaz/lz/lz_encoder_state.h"

namespace kazlz {

namespace {

// Prices are in 1/16 bit, so an 8-bit code costs 128; Infinite marks a position not reached yet.
enum : uint32_t { Infinite = 0xFFFFFFFFu, Scale = 16 };  // prices in 1/16 bit

// Per-symbol prices laid out for ParseRound's inner loop; build must run again whenever the Prices
// change, and distance reads them through p.
struct PriceTables {
  uint32_t literal[256];
  // E.g. a new match of length 5 at distance 0x3000 (bonus 1) uses index 1; each entry adds the
  // extra bits of its length slot to the symbol's price.
  uint32_t newLength[256];  // by length - bonus - 3
  uint32_t repLength[256];  // by length - 2
  uint32_t repSym[4], last;
  uint32_t shortDist[MaxShortDistance + 1];
  const Prices* p;

  void build(const Prices& pr) {
    p = &pr;
    for (int i = 0; i < 256; i++) {
      literal[i] = pr.main[i];
      uint32_t s = LengthSlotOf[i];
      newLength[i] = pr.main[SymMatchFirst + s] + Scale * LengthExtra[s];
      repLength[i] = pr.repLen[s] + Scale * LengthExtra[s];
    }
    for (int n = 0; n < 4; n++) repSym[n] = pr.main[SymRepFirst + n];
    last = pr.main[SymLastRepeat];
    // Distance 0 is never coded as a short distance.
    shortDist[0] = Infinite;
    for (uint32_t d = 1; d <= MaxShortDistance; d++) {
      uint32_t k = ShortDistSlot(d);
      shortDist[d] = pr.main[SymShortFirst + k] + Scale * ShortDistExtra[k];
    }
  }
  uint32_t distance(uint32_t dist) const {
    uint32_t v = dist - 1, s = DistSlot(v), w = DistExtra[s];
    // Slots above 9 code their low 4 bits with the lowDist alphabet, so only w - 4 raw bits
    // remain.
    if (s <= 9) return p->dist[s] + Scale * w;
    return p->dist[s] + Scale * (w - 4) + p->lowDist[(v - DistBase[s]) & 15];
  }
};

// Prices from the tokens' own statistics: the information content of each
// symbol, at least one bit (what a prefix code can reach).
void PriceAlphabet(const uint32_t* freq, uint32_t n, uint32_t unused, uint32_t* out) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < n; i++) total += freq[i];
  // Price = log2(total / freq) in 1/16 bit, rounded and at least 16: with total 1000 and freq 125
  // it is 3 bits, 48; an unused symbol costs `unused` bits.
  for (uint32_t i = 0; i < n; i++) {
    if (!freq[i]) {
      out[i] = unused * Scale;
      continue;
    }
    double bits = log2((double)total / freq[i]);
    uint32_t v = (uint32_t)(bits * Scale + 0.5);
    out[i] = v < Scale ? Scale : v;
  }
}

void PricesFromTokens(const Token* tokens, size_t count, Prices* out) {
  SymbolCounts c;
  BlockWriter::CountTokens(tokens, count, 0, false, &c, nullptr);
  // Every block ends with this symbol, so it is given a count and a price.
  c.main[SymEndOfBlock]++;
  PriceAlphabet(c.main, MainSymbols, 13, out->main);
  PriceAlphabet(c.dist, DistSymbols, 9, out->dist);
  PriceAlphabet(c.lowDist, LowDistSymbols, 6, out->lowDist);
  PriceAlphabet(c.repLen, RepLenSymbols, 7, out->repLen);
}

// One shortest-path round over the segment [start, start + n) with the
// matches already collected; leaves the chosen tokens in e.segmentTokens.
void ParseRound(LzEncoderImpl& e, int32_t start, uint32_t n, const PriceTables& pt) {
  const uint8_t* buf = e.buf.data();
  const LevelParams& lp = *e.params;
  auto& nodes = e.nodes;
  auto& nodeReps = e.nodeReps;
  // nodes[i] holds the cheapest cost of reaching start + i and the last token of that path.
  nodes.resize(n + 1);
  nodeReps.resize(n + 1);
  for (uint32_t i = 0; i <= n; i++) nodes[i].cost = Infinite;
  nodes[0].cost = 0;
  nodes[0].length = 0;
  nodeReps[0] = e.reps;
  uint32_t skipUntil = 0;
  for (uint32_t i = 0; i < n; i++) {
    LzEncoderImpl::Node& node = nodes[i];
    if (node.cost == Infinite) continue;
    if (i > 0) {
      // Edges only go forward, so by the time i is reached every edge into it has been relaxed,
      // and its recent-distance state follows from its predecessor's state and the last token.
      nodeReps[i] = nodeReps[i - node.length];
      nodeReps[i].apply(node.kind, node.length, node.dist);
    }
    // Positions inside a match of at least nice length keep their state but get no outgoing edges.
    if (i < skipUntil) continue;
    const RepState& r = nodeReps[i];
    int32_t p = start + (int32_t)i;
    uint32_t maxLen = n - i;
    if (maxLen > MaxMatchLength) maxLen = MaxMatchLength;
    uint32_t base = node.cost;
    auto relax = [&](uint32_t to, uint32_t cost, int kind, uint32_t length, uint32_t dist) {
      LzEncoderImpl::Node& t = nodes[to];
      if (cost < t.cost) {
        t.cost = cost;
        t.length = (uint16_t)length;
        t.kind = (uint8_t)kind;
        t.dist = dist;
      }
    };
    // The literal edge makes every next position reachable; dist carries the byte.
    relax(i + 1, base + pt.literal[buf[p]], TokLiteral, 1, buf[p]);
    if (maxLen < 2) continue;
    uint32_t longest = 0;
    int32_t low = e.lowest(p);
    uint32_t repMax = maxLen < MaxRepLength ? maxLen : MaxRepLength;
    for (int k = 0; k < 4; k++) {
      uint32_t d = r.oldDist[k];
      // Unset slots (0) and distances before the window are skipped, as is a distance already held
      // by a lower slot, which would code it first.
      if (d == 0 || (int32_t)d > p - low) continue;
      bool seen = false;
      for (int j = 0; j < k; j++) seen |= r.oldDist[j] == d;
      if (seen) continue;
      const uint8_t* s = buf + p - d;
      if (s[0] != buf[p] || s[1] != buf[p + 1]) continue;
      uint32_t len = MatchLength(s, buf + p, repMax);
      uint32_t sym = base + pt.repSym[k];
      // Each length from 2 to len becomes an edge, and TokLast is added when slot 0 matches at
      // least the previous length.
      for (uint32_t l = 2; l <= len; l++) relax(i + l, sym + pt.repLength[l - 2], TokRep0 + k, l, d);
      if (k == 0 && r.lastLength && r.lastLength <= len) relax(i + r.lastLength, base + pt.last, TokLast, r.lastLength, d);
      if (len > longest) longest = len;
    }
    // matchStart[i] to matchStart[i + 1] are position i's matches, in increasing length. Each
    // covers lengths from just above the previous one: (4, dist 10) then (9, dist 5000) give 2 as
    // a short match, 3..4 at 10, then 5..9 at 5000.
    uint32_t from = e.matchStart[i], to = e.matchStart[i + 1];
    uint32_t prevLen = 1;
    for (uint32_t m = from; m < to; m++) {
      uint32_t d = e.matchCache[m].dist, mlen = e.matchCache[m].length;
      // A recent distance was priced by the loop above, but it still raises prevLen.
      bool isRep = d == r.oldDist[0] || d == r.oldDist[1] || d == r.oldDist[2] || d == r.oldDist[3];
      uint32_t top = mlen < maxLen ? mlen : maxLen;
      if (top > MaxNewLength(d)) top = MaxNewLength(d);
      if (!isRep) {
        uint32_t l = prevLen + 1;
        if (l == 2) {
          if (d <= MaxShortDistance && top >= 2) relax(i + 2, base + pt.shortDist[d], TokShort, 2, d);
          l = 3;
        }
        uint32_t minLen = MinNewLength(d), bonus = LengthBonus(d);
        if (l < minLen) l = minLen;
        if (l <= top) {
          uint32_t dc = base + pt.distance(d);
          for (; l <= top; l++) relax(i + l, dc + pt.newLength[l - bonus - 3], TokNew, l, d);
        }
        if (top > longest) longest = top;
      }
      if (mlen > prevLen) prevLen = mlen;
    }
    // Later positions inside this long match are not expanded.
    if (longest >= lp.nice) skipUntil = i + longest;
  }
  // Walk back from the end and turn the path into tokens.
  auto& out = e.segmentTokens;
  out.clear();
  // Each node's length steps back to its predecessor, so the tokens come out last first and are
  // reversed below.
  for (uint32_t i = n; i > 0; i -= nodes[i].length) {
    const LzEncoderImpl::Node& node = nodes[i];
    out.push_back(Token{node.dist, node.length, node.kind, 0});
  }
  for (size_t a = 0, b = out.size(); a + 1 < b; a++, b--) {
    Token t = out[a];
    out[a] = out[b - 1];
    out[b - 1] = t;
  }
}

}  // namespace

void Prices::fromLengths(const uint8_t* lengths) {
  const uint8_t* l = lengths;
  // lengths holds the main, dist, lowDist and repLen code lengths in that order; a symbol of
  // length 0 gets a fixed price in bits.
  for (uint32_t i = 0; i < MainSymbols; i++) main[i] = Scale * (l[i] ? l[i] : 13);
  l += MainSymbols;
  for (uint32_t i = 0; i < DistSymbols; i++) dist[i] = Scale * (l[i] ? l[i] : 9);
  l += DistSymbols;
  for (uint32_t i = 0; i < LowDistSymbols; i++) lowDist[i] = Scale * (l[i] ? l[i] : 6);
  l += LowDistSymbols;
  for (uint32_t i = 0; i < RepLenSymbols; i++) repLen[i] = Scale * (l[i] ? l[i] : 7);
}

void Prices::defaults() {
  // Prices used before any statistics exist.
  for (uint32_t i = 0; i < MainSymbols; i++) main[i] = Scale * (i < 256 ? 8 : 9);
  main[SymLastRepeat] = Scale * 6;
  for (uint32_t i = SymRepFirst; i < SymShortFirst; i++) main[i] = Scale * 7;
  for (uint32_t i = 0; i < DistSymbols; i++) dist[i] = Scale * 6;
  for (uint32_t i = 0; i < LowDistSymbols; i++) lowDist[i] = Scale * 4;
  for (uint32_t i = 0; i < RepLenSymbols; i++) repLen[i] = Scale * 4;
}

void ParseOptimalSegment(LzEncoderImpl& e, int32_t segEnd) {
  const LevelParams& lp = *e.params;
  const uint8_t* buf = e.buf.data();
  int32_t start = e.pos;
  uint32_t n = (uint32_t)(segEnd - start);
  // Collect the matches of every position.
  e.matchCache.clear();
  e.matchStart.resize(n + 1);
  Match ms[MaxMatchLength + 8];
  uint32_t skipUntil = 0;
  if (lp.longMatches) e.far.scan(buf, e.filled, e.histStart);
  for (uint32_t i = 0; i < n; i++) {
    int32_t p = start + (int32_t)i;
    e.matchStart[i] = (uint32_t)e.matchCache.size();
    uint32_t maxLen = (uint32_t)(e.filled - p);
    if (maxLen > MaxMatchLength) maxLen = MaxMatchLength;
    // matchStart[i] is already set, so a position with fewer than 4 bytes left gets an empty
    // range.
    if (maxLen < 4) continue;
    int32_t low = e.lowest(p);
    if (lp.tree) {
      if (i < skipUntil) {  // inside a long match: store it only where asked
        if (lp.insertAll) e.tree.insertOnly(buf, p, low, maxLen, lp.depth, lp.nice);
        continue;
      }
      uint32_t c = e.tree.findAndInsert(buf, p, low, maxLen, lp.depth, lp.nice, ms);
      e.matchCache.insert(e.matchCache.end(), ms, ms + c);
      if (c && ms[c - 1].length >= lp.nice) skipUntil = i + ms[c - 1].length;
    } else {
      // The chain must hold every position before p when searching.
      e.insertUpTo(p);
      if (i < skipUntil) continue;
      uint32_t c = e.chain.findAll(buf, p, low, maxLen, lp.depth, lp.nice, ms);
      if (lp.longMatches) {
        uint32_t d = 0, len = e.far.at(p, &d);
        if (len > maxLen) len = maxLen;
        // The far match is added only when longer than the longest found, so lengths stay
        // increasing.
        if (len >= 4 && len > (c ? ms[c - 1].length : 0)) ms[c++] = Match{len, d};
      }
      e.matchCache.insert(e.matchCache.end(), ms, ms + c);
      if (c && ms[c - 1].length >= lp.nice) skipUntil = i + ms[c - 1].length;
    }
  }
  e.matchStart[n] = (uint32_t)e.matchCache.size();
  // Inserts the rest of the segment so the next segment can reach it.
  if (!lp.tree) e.insertUpTo(segEnd);

  PriceTables pt;
  Prices refined;
  pt.build(e.prices);
  for (int round = 0; round < lp.passes; round++) {
    // Later rounds price with the statistics of the previous round's tokens.
    if (round > 0) {
      PricesFromTokens(e.segmentTokens.data(), e.segmentTokens.size(), &refined);
      pt.build(refined);
    }
    ParseRound(e, start, n, pt);
  }
  for (const Token& t : e.segmentTokens) {
    if (t.kind == TokLiteral)
      e.tokens.push_back(t);
    else
      e.emitMatch(t.kind, t.length, t.dist);
  }
  e.pos = segEnd;
  if (e.tokens.size() >= lp.blockTokens) e.flushTokens();
  // The segment's own statistics become the prices of the next segment.
  PricesFromTokens(e.segmentTokens.data(), e.segmentTokens.size(), &e.prices);
}

}  // namespace kazlz
