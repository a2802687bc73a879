// The shape of the packed stream as the encoder sees it: alphabets, the
// length and distance slot tables, and the recent-distance state that both
// sides keep in step. Everything here mirrors what the installer's decoder
// does, so that the encoder only produces what it can read back.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace kazlz {

enum : uint32_t {
  WindowSize = 0x400000,  // farthest distance a match may reach
  MainSymbols = 299,
  DistSymbols = 60,
  LowDistSymbols = 17,
  RepLenSymbols = 28,
  LengthCodeSymbols = 20,
  TableSymbols = MainSymbols + DistSymbols + LowDistSymbols + RepLenSymbols,  // 404
  MaxCodeLength = 15,
  SymEndOfBlock = 256,
  SymLastRepeat = 258,
  SymRepFirst = 259,   // .. 262: oldDist[0..3]
  SymShortFirst = 263, // .. 270: length 2 at a short distance
  SymMatchFirst = 271, // .. 298: new distance, length slot = symbol - 271
  LowDistRepeatSym = 16,
  LowDistRepeatRun = 16,  // matches covered by one repeat symbol
  MaxShortDist = 256,
  MaxRepLength = 257,     // 2 + LengthBase[27] + 31
  MaxLength = 260,        // new distance at distance >= 0x40000
};

extern const uint8_t LengthBase[28];
extern const uint8_t LengthExtra[28];
extern const uint32_t DistBase[60];
extern const uint8_t DistExtra[60];
extern const uint8_t ShortDistBase[8];
extern const uint8_t ShortDistExtra[8];
// Slot of a length value v = length - 3 (new distance) or length - 2
// (repeat), v in 0..255.
extern const uint8_t LengthSlotOf[256];

// Slot of distance - 1.
inline uint32_t DistSlot(uint32_t v) {
  if (v < 4) return v;
  if (v < 0x20000) {
    uint32_t hb = 31 - __builtin_clz(v);
    return 2 * hb + ((v >> (hb - 1)) & 1);
  }
  if (v < 0x100000) return 34 + ((v - 0x20000) >> 16);
  return 48 + ((v - 0x100000) >> 18);
}

// Slot of a short distance (1..256) coded with symbols 263..270.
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

// The decoder lengthens new-distance matches at far distances; these are
// what it adds.
inline uint32_t LengthBonus(uint32_t dist) {
  return (dist >= 0x2000 ? 1u : 0u) + (dist >= 0x40000 ? 1u : 0u);
}
inline uint32_t MinNewLength(uint32_t dist) { return 3 + LengthBonus(dist); }
inline uint32_t MaxNewLength(uint32_t dist) { return 258 + LengthBonus(dist); }

// How one step of the parse is coded.
enum TokenKind : uint8_t {
  TokLiteral = 0,
  TokNew = 1,        // 271..298 with a distance
  TokShort = 2,      // 263..270
  TokLast = 3,       // 258
  TokRep0 = 4,       // 259..262 = TokRep0 + n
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
    if (length == 2) return dist <= MaxShortDist ? TokShort : -1;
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
