// The fast loop: LZ items for as long as the main loop's checks would do
// nothing. The state lives in locals meanwhile (stores into the window may
// alias anything reachable through `this`, locals they cannot touch), the bit
// cursor is refilled a word at a time, and symbols come from lookups that
// already hold what the item needs.
#include "decode/lz_copy.h"
#include "decode/lz_state.h"

#if defined(__GNUC__)
#define KAZ_LIKELY(x) __builtin_expect(!!(x), 1)
#define KAZ_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define KAZ_LIKELY(x) (x)
#define KAZ_UNLIKELY(x) (x)
#endif

// Literals are pre-decoded in the main lookup and carry a flag, so that one
// branch separates them from everything else; length symbols carry their
// base length and extra-bit count. (Two literals per lookup were
// tried: literal codes are rarely short enough for two to fit, and building
// such a table for every block cost more than it saved.) Distance entries
// carry base + 1 and width of their slot: a match needs no further table
// loads before its extra bits.
// The entries of one code of length L <= fastBits fill an aligned run of
// 2^(fastBits - L) slots in HuffTable::fast; each run is converted once.
static uint32_t RunLength(uint32_t fastEntry, uint32_t fastBits) {
  uint32_t len = fastEntry & HuffFastLengthMask;
  return len == 0 ? 1 : 1u << (fastBits - len);
}

static void FillRun(uint32_t* lookup, uint32_t p, uint32_t n, uint32_t value) {
  for (uint32_t k = 0; k < n; ++k) lookup[p + k] = value;
}

void LzDecoderState::buildFastLookups() {
  for (uint32_t p = 0, end = 1u << mainCodes.fastBits, n; p < end; p += n) {
    uint32_t e = mainCodes.fast[p];
    uint32_t len = e & HuffFastLengthMask, sym = e >> 4;
    n = RunLength(e, mainCodes.fastBits);
    if (len != 0 && sym < SymEndOfBlock)
      e = LiteralFlag | len << 16 | sym;
    else if (len != 0 && sym >= SymMatchFirst)
      e |= (uint32_t)(LengthBase[sym - SymMatchFirst] + NewLengthMin) << 13 |
           (uint32_t)LengthExtra[sym - SymMatchFirst] << 21;
    FillRun(mainLookup, p, n, e);
  }
  for (uint32_t p = 0, end = 1u << distCodes.fastBits, n; p < end; p += n) {
    uint32_t e = distCodes.fast[p];
    uint32_t slot = e >> 4;
    n = RunLength(e, distCodes.fastBits);
    FillRun(distLookup, p, n,
            (e & HuffFastLengthMask) == 0
                ? 0
                : (DistBase[slot] + 1) << 9 | (uint32_t)DistExtra[slot] << 4 | (e & HuffFastLengthMask));
  }
  for (uint32_t p = 0, end = 1u << repLenCodes.fastBits, n; p < end; p += n) {
    uint32_t e = repLenCodes.fast[p];
    uint32_t slot = e >> 4;
    n = RunLength(e, repLenCodes.fastBits);
    FillRun(repLookup, p, n,
            (e & HuffFastLengthMask) == 0
                ? 0
                : (uint32_t)(LengthBase[slot] + RepLengthMin) << 4 | (uint32_t)LengthExtra[slot] << 12 |
                      (e & HuffFastLengthMask));
  }
}

LoopAction LzDecoderState::decodeLzItems() {
  BitCursor b = bits;
  const uint8_t* const in = input;
  uint8_t* const win = window;
  const uint32_t startPos = decodePos;
  uint32_t pos = startPos;
  uint32_t d0 = oldDist[0], d1 = oldDist[1], d2 = oldDist[2], d3 = oldDist[3];
  uint32_t lastD = lastDist, lastL = lastLength;
  uint32_t lowPrev = lowDistPrev;
  int32_t lowRepeat = lowDistRepeat;
  const HuffTable& mainT = mainCodes;
  const HuffTable& distT = distCodes;
  const HuffTable& lowT = lowDistCodes;
  const HuffTable& repT = repLenCodes;
  const uint32_t mainShift = 64 - mainT.fastBits;
  const uint32_t distShift = 64 - distT.fastBits;
  const uint32_t repShift = 64 - repT.fastBits;

  // The caller checked inFastRegion(); the same test, on the locals, decides
  // whether another item follows: pos < posEnd keeps both the unflushed count
  // below flushAt and pos itself below FlushThreshold.
  // The bounds keep the margin of one literal that inFastRegion() keeps, so
  // that the item after a literal may skip them.
  uint32_t room = flushAt - unflushed;
  const uint32_t posEnd = (FlushThreshold - startPos < room ? FlushThreshold : startPos + room) - 1;
  const int32_t bitEnd = (inputBorder + 1) * 8 - 15;
  LoopAction action = LoopContinue;

  // Refilled only when an item might need more than is held: literals then
  // usually run from the bits already in the register, off the refill's
  // dependency chain. 38 bits cover a main code, length bits, a distance
  // code and up to 3 direct distance bits (wider slots refill).
  // The main-code entry of the next item is looked up ahead, after the
  // refill: after a match before its copy, so that the table load runs
  // while the bytes move. At the top of every item at least 38 bits are
  // held and `e` is their entry; refills only add bits below, so e stays
  // valid through them.
  if (b.left < 38) BitsFill(b, in);
  uint32_t e = mainLookup[b.buf >> mainShift];
  do {
    if (e >= LiteralFlag) {
      win[pos++] = (uint8_t)e;
      BitsSkip(b, (e >> 16) & 31);
      // A second item right away, without the loop's checks: the loop
      // bounds keep a margin of one literal, so they would have passed.
      // At least 23 bits are left, enough for the main code.
      e = mainLookup[b.buf >> mainShift];
      if (e >= LiteralFlag) {
        win[pos++] = (uint8_t)e;
        BitsSkip(b, (e >> 16) & 31);
        if (b.left < 38) BitsFill(b, in);
        e = mainLookup[b.buf >> mainShift];
        continue;
      }
      if (b.left < 38) BitsFill(b, in);
    }
    if (KAZ_UNLIKELY((e & HuffFastLengthMask) == 0)) {
      // A code longer than the lookup: decode it plainly and rebuild the
      // entry it would have had.
      uint32_t r = mainT.decodeLong((uint32_t)(b.buf >> 48));
      uint32_t sym = r & 0xFFFF;
      if (sym < SymEndOfBlock) {
        BitsSkip(b, r >> 16);
        win[pos++] = (uint8_t)sym;
        if (b.left < 38) BitsFill(b, in);
        e = mainLookup[b.buf >> mainShift];
        continue;
      }
      e = sym << 4 | r >> 16;
      if (sym >= SymMatchFirst)
        e |= (uint32_t)(LengthBase[sym - SymMatchFirst] + NewLengthMin) << 13 |
             (uint32_t)LengthExtra[sym - SymMatchFirst] << 21;
    }
    BitsSkip(b, e & HuffFastLengthMask);
    uint32_t sym = (e >> 4) & 511;

    // Every match kind ends in the one copy below, so that the copy code
    // exists once in this loop.
    uint32_t len, dist;
    if (sym >= SymMatchFirst) {
      // A match with a new distance.
      len = ((e >> 13) & 255) + BitsRead(b, (e >> 21) & 7);
      uint32_t de = distLookup[b.buf >> distShift];
      if (KAZ_UNLIKELY((de & HuffFastLengthMask) == 0)) {
        uint32_t r = distT.decodeLong((uint32_t)(b.buf >> 48));
        uint32_t slot = r & 0xFFFF;
        de = (DistBase[slot] + 1) << 9 | (uint32_t)DistExtra[slot] << 4 | r >> 16;
      }
      BitsSkip(b, de & HuffFastLengthMask);
      dist = de >> 9;
      uint32_t width = (de >> 4) & 31;
      if (width < LowDistBits) {
        dist += BitsRead(b, width);  // the slots below LowDistFirstSlot
      } else {
        // Wide slots: the high part directly, the low four bits from their
        // own code (or the last such value, repeated).
        BitsFill(b, in);
        dist += BitsRead(b, width - LowDistBits) << LowDistBits;
        if (lowRepeat > 0) {
          --lowRepeat;
          dist += lowPrev;
        } else {
          uint32_t lr = lowT.decodePeek(BitsPeek(b, 16));
          BitsSkip(b, lr >> 16);
          uint32_t low = lr & 0xFFFF;
          if (low == LowDistRepeatSym) {
            lowRepeat = LowDistRepeatRun - 1;
            dist += lowPrev;
          } else {
            dist += low;
            lowPrev = low;
          }
        }
      }
      len += LengthBonus(dist);
      d3 = d2;
      d2 = d1;
      d1 = d0;
      d0 = dist;
    } else if (sym >= SymShortFirst) {
      // Length 2 at a short distance.
      uint32_t k = sym - SymShortFirst;
      dist = ShortDistBase[k] + 1 + BitsRead(b, ShortDistExtra[k]);
      len = ShortMatchLength;
      d3 = d2;
      d2 = d1;
      d1 = d0;
      d0 = dist;
    } else if (sym >= SymRepFirst) {
      // One of the four recent distances, moved to the front.
      switch (sym) {
        case SymRepFirst:
          dist = d0;
          break;
        case SymRepFirst + 1:
          dist = d1;
          d1 = d0;
          break;
        case SymRepFirst + 2:
          dist = d2;
          d2 = d1;
          d1 = d0;
          break;
        default:
          dist = d3;
          d3 = d2;
          d2 = d1;
          d1 = d0;
          break;
      }
      d0 = dist;
      uint32_t re = repLookup[b.buf >> repShift];
      if (KAZ_UNLIKELY((re & HuffFastLengthMask) == 0)) {
        uint32_t r = repT.decodeLong((uint32_t)(b.buf >> 48));
        uint32_t j = r & 0xFFFF;
        re = (uint32_t)(LengthBase[j] + RepLengthMin) << 4 | (uint32_t)LengthExtra[j] << 12 | r >> 16;
      }
      BitsSkip(b, re & HuffFastLengthMask);
      len = ((re >> 4) & 255) + BitsRead(b, (re >> 12) & 7);
    } else if (sym == SymLastRepeat) {
      len = lastL;  // 0 before the first match: nothing to copy
      dist = lastD;
    } else {
      action = sym == SymEndOfBlock ? LoopBlockEnd : LoopFilterRecord;
      break;
    }
    lastD = dist;
    lastL = len;
    if (b.left < 38) BitsFill(b, in);
    e = mainLookup[b.buf >> mainShift];
    // In this loop pos + len stays 40 bytes below the window end.
    if (KAZ_LIKELY(dist <= pos)) {
      CopyNearWithSlack(win + pos, dist, len);
      pos += len;
    } else if (len != 0) {
      pos = CopyMatchSlow(win, pos, len, dist);
    }
  } while (KAZ_LIKELY(pos < posEnd) && KAZ_LIKELY(BitsPosition(b) < bitEnd));

  bits = b;
  unflushed += pos - startPos;
  decodePos = pos;
  oldDist[0] = d0;
  oldDist[1] = d1;
  oldDist[2] = d2;
  oldDist[3] = d3;
  lastDist = lastD;
  lastLength = lastL;
  lowDistPrev = lowPrev;
  lowDistRepeat = lowRepeat;
  return action;
}
