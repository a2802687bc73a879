// The fast parses (levels 1-3): greedy or one-step lazy matching over hash
// chains, choosing among the chain's matches and the four recent distances
// by an estimate of the bits each saves against coding literals.
#include "kaz/lz/lz_encoder_state.h"

namespace kazlz {

namespace {

// kind holds a TokenKind; for a literal, gain stays 0.
struct Choice {
  int32_t gain;  // estimated bits saved, in quarter bits
  uint32_t length, dist;
  int kind;
};


// DistSlot takes distance minus one, as the format's slots do.
inline int32_t DistanceBits(uint32_t dist) {
  uint32_t s = DistSlot(dist - 1);
  return DistExtra[s];
}

inline int32_t LengthBits(uint32_t v) { return LengthExtra[LengthSlotOf[v > 255 ? 255 : v]]; }

// Rough price in quarter bits: a fixed base per kind plus 4 per extra bit. Rep n costs 4 more than
// rep n-1, which favours the lower slots.
inline int32_t CostOf(int kind, uint32_t length, uint32_t dist) {
  switch (kind) {
    case TokLast:
      return 20;
    case TokShort:
      return 36 + 4 * ShortDistExtra[ShortDistSlot(dist)];
    case TokNew:
      return 52 + 4 * (LengthBits(length - LengthBonus(dist) - 3) + DistanceBits(dist));
    default:
      return 32 + 4 * (kind - TokRep0) + 4 * LengthBits(length - 2);
  }
}

// Only a strictly larger gain replaces the best, so on a tie the earlier candidate wins. For
// example, a length of 4 at 32 quarter bits per literal saves 128 minus its cost.
inline void Consider(Choice& best, int kind, uint32_t length, uint32_t dist, int32_t literal) {
  int32_t gain = (int32_t)length * literal - CostOf(kind, length, dist);
  if (gain > best.gain) best = Choice{gain, length, dist, kind};
}

// The best way to code the bytes at p, or gain 0 for a literal. Stores p in
// the chains.
Choice BestAt(LzEncoderImpl& e, int32_t p, const LevelParams& lp, int depth) {
  Choice best{0, 0, 0, TokLiteral};
  const uint8_t* buf = e.buf.data();
  const int32_t lit = e.writer.literalCost();
  uint32_t maxLen = (uint32_t)(e.filled - p);
  if (maxLen > MaxMatchLength) maxLen = MaxMatchLength;
  if (maxLen < 2) return best;
  int32_t low = e.lowest(p);
  const RepState& r = e.reps;
  uint32_t repMax = maxLen < MaxRepLength ? maxLen : MaxRepLength;
  for (int n = 0; n < 4; n++) {
    uint32_t d = r.oldDist[n];
    // A zero slot is unset, and a distance reaching before lowest(p) may not be used.
    if (d == 0 || (int32_t)d > p - low) continue;
    bool seen = false;
    // A distance already in a lower slot is skipped, because that slot codes it more cheaply.
    for (int k = 0; k < n; k++) seen |= r.oldDist[k] == d;
    if (seen) continue;
    const uint8_t* s = buf + p - d;
    if (s[0] != buf[p] || s[1] != buf[p + 1]) continue;
    uint32_t len = MatchLength(s, buf + p, repMax);
    // TokLast codes exactly lastLength bytes, so it is only possible when the match runs at least
    // that far.
    if (n == 0 && r.lastLength && r.lastLength <= len) Consider(best, TokLast, r.lastLength, d, lit);
    Consider(best, TokRep0 + n, len, d, lit);
  }
  if (maxLen >= 4) {
    // Positions before p go into the chains before the search and p itself only after it, so p
    // never matches itself.
    e.insertUpTo(p);
    Match ms[MaxMatchLength + 4];
    uint32_t n = e.chain.findAll(buf, p, low, maxLen, depth, lp.nice, ms);
    e.insertUpTo(p + 1);
    for (uint32_t i = 0; i < n; i++) {
      uint32_t d = ms[i].dist, len = ms[i].length;
      // The length is clamped to what a new distance allows; kindFor may still choose a repeat
      // code.
      if (len > MaxNewLength(d)) len = MaxNewLength(d);
      int kind = r.kindFor(len, d);
      if (kind < 0) continue;
      Consider(best, kind, len, d, lit);
    }
  }
  if (lp.longMatches) {
    uint32_t d = 0, len = e.far.at(p, &d);
    if (len >= 4) {
      if (len > maxLen) len = maxLen;
      if (len > MaxNewLength(d)) len = MaxNewLength(d);
      int kind = r.kindFor(len, d);
      if (kind >= 0) Consider(best, kind, len, d, lit);
    }
  }
  return best;
}

}  // namespace

void ParseLazy(LzEncoderImpl& e, int32_t end) {
  const LevelParams& lp = *e.params;
  int32_t p = e.pos;
  while (p < end) {
    Choice c = BestAt(e, p, lp, lp.depth);
    if (c.gain <= 0) {
      e.emitLiteral(p++);
    } else {
      if (lp.lazy) {
        while (c.length < lp.lazyLimit && p + 1 < end) {
          // When the current match is already good, the next position is searched with a quarter
          // of the depth.
          Choice next = BestAt(e, p + 1, lp, c.length >= lp.good ? lp.depth / 4 : lp.depth);
          // Moving on emits a literal at p, so the next choice must beat the current one by more
          // than half a literal's cost.
          if (next.gain <= c.gain + e.writer.literalCost() / 2) break;
          e.emitLiteral(p++);
          c = next;
        }
      }
      e.emitMatch(c.kind, c.length, c.dist);
      p += (int32_t)c.length;
      // Unless insertAll is set, the inner positions of a match longer than 16 are skipped.
      // Raising insertedTo keeps them from being inserted later.
      if (lp.insertAll || c.length <= 16)
        e.insertUpTo(p);
      else if (e.insertedTo < p)
        e.insertedTo = p;
    }
    // pos is brought up to date before the collected tokens are cut into blocks.
    if (e.tokens.size() >= lp.blockTokens) {
      e.pos = p;
      e.flushTokens();
    }
  }
  e.pos = p;
}

}  // namespace kazlz
