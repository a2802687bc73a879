// How the encoder codes one step of a parse: the token, the inverse maps
// from lengths and distances to the slots of the format (format/lz_format.h,
// which the decoder reads too), and the recent-distance state that both
// sides keep in step.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "format/lz_format.h"

namespace kazlz {

inline constexpr uint32_t WindowSize = MaxDistance;  // farthest distance a match may reach

// Slot of a length value v = length - NewLengthMin (new distance) or
// length - RepLengthMin (repeat), v in 0..255: the inverse of LengthBase.
struct LengthSlotTable {
  uint8_t slot[256];
  constexpr LengthSlotTable() : slot() {
    for (uint32_t s = 0; s < LengthSlots; ++s)
      for (uint32_t v = LengthBase[s]; v < LengthBase[s] + (1u << LengthExtra[s]); ++v) slot[v] = (uint8_t)s;
  }
};
inline constexpr LengthSlotTable LengthSlotOfTable{};
inline constexpr const uint8_t (&LengthSlotOf)[256] = LengthSlotOfTable.slot;

// Slot of distance - 1: the inverse of DistBase, worked out from the value's
// top bits (the tests compare it with the table at every slot's ends).
inline uint32_t DistSlot(uint32_t v) {
  if (v < 4) return v;
  if (v < 0x20000) {
    uint32_t hb = 31 - __builtin_clz(v);
    return 2 * hb + ((v >> (hb - 1)) & 1);
  }
  if (v < 0x100000) return 34 + ((v - 0x20000) >> 16);
  return 48 + ((v - 0x100000) >> 18);
}

// Slot of a short distance (1..MaxShortDistance), the inverse of ShortDistBase.
inline uint32_t ShortDistSlot(uint32_t dist) {
  uint32_t v = dist - 1;
  if (v < 8) return v >> 2;
  if (v < 16) return 2;
  if (v < 32) return 3;
  if (v < 64) return 4;
  if (v < 128) return 5;
  if (v < 192) return 6;
  return 7;
}

// How one step of the parse is coded.
enum TokenKind : uint8_t {
  TokLiteral = 0,
  TokNew = 1,        // 271..298 with a distance
  TokShort = 2,      // 263..270
  TokLast = 3,       // 258
  TokRep0 = 4,       // 259..262 = TokRep0 + n
  TokFilter = 8,     // 257: a filter record follows
  TokRecordByte = 9, // one byte of that record (dist), 8 direct bits
};

struct Token {
  uint32_t dist;   // distance, or the literal byte
  uint16_t length;
  uint8_t kind;
  uint8_t pad;
};

// The four recent distances and the last length, kept exactly as the
// decoder keeps them (lastDist always equals oldDist[0] in LZ data).
struct RepState {
  uint32_t oldDist[4];
  uint32_t lastLength;

  void clear() {
    oldDist[0] = oldDist[1] = oldDist[2] = oldDist[3] = 0;
    lastLength = 0;
  }
  // The cheapest way to code a match, or -1 when no code reaches it.
  int kindFor(uint32_t length, uint32_t dist) const {
    if (dist == oldDist[0] && length == lastLength) return TokLast;
    for (int n = 0; n < 4; n++)
      if (dist == oldDist[n]) {
        if (length <= MaxRepLength) return TokRep0 + n;
        break;
      }
    if (length == 2) return dist <= MaxShortDistance ? TokShort : -1;
    if (length >= MinNewLength(dist) && length <= MaxNewLength(dist)) return TokNew;
    return -1;
  }
  void apply(int kind, uint32_t length, uint32_t dist) {
    switch (kind) {
      case TokLiteral:
      case TokLast:
        return;
      case TokNew:
      case TokShort:
        oldDist[3] = oldDist[2];
        oldDist[2] = oldDist[1];
        oldDist[1] = oldDist[0];
        oldDist[0] = dist;
        lastLength = length;
        return;
      default: {
        int n = kind - TokRep0;
        for (int i = n; i > 0; i--) oldDist[i] = oldDist[i - 1];
        oldDist[0] = dist;
        lastLength = length;
        return;
      }
    }
  }
};

}  // namespace kazlz
