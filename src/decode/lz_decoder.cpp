// The decoder's main loop. The common case - LZ items while the input has its
// margin and the window has room - runs in decodeLzItems() on local copies of
// the state, checking both conditions once per item; everything else (refills,
// flushes, block ends, filter records, PPM items) goes through the plain loop
// in decodeEntry(), one item at a time.
#include "decode/lz_state.h"

#include <new>
#include <string.h>

#include "decode/lz_copy.h"
#include "extract/data_pipe.h"
#include "extract/error_reporter.h"
#include "support/memory.h"

#if defined(__GNUC__)
#define KAZ_LIKELY(x) __builtin_expect(!!(x), 1)
#define KAZ_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define KAZ_LIKELY(x) (x)
#define KAZ_UNLIKELY(x) (x)
#endif

void LzDecoder::create(DataPipe* pipe) {
  destroy();
  void* block = Allocate(sizeof(LzDecoderState));
  if (!block) Errors.reportMemoryError();
  memset(block, 0, sizeof(LzDecoderState));
  LzDecoderState* st = new (block) LzDecoderState;
  st->pipe = pipe;
  st->input = (uint8_t*)Allocate(LzInputAlloc);
  if (!st->input) {
    Release(block);
    Errors.reportMemoryError();
  }
  memset(st->input, 0, LzInputAlloc);
  st->ppmEscape = 2;
  state = st;
}

void LzDecoder::initWindow() {
  if (!state) return;
  if (!state->window) {
    state->window = (uint8_t*)Allocate(WindowSize);
    if (!state->window) Errors.reportMemoryError();
    // Cleared: matches reaching bytes never produced copy zeros, not heap
    // contents.
    memset(state->window, 0, WindowSize);
  }
  state->startEntry(false);
}

void LzDecoder::decodeEntry(int version, bool solid) {
  if (!state || !state->window) return;
  state->destSize = destSize;
  state->decodeEntry(version, solid);
}

void LzDecoder::destroy() {
  if (!state) return;
  ReleaseFilters(*state);
  ReleasePpm(*state);
  Release(state->window);
  Release(state->input);
  state->~LzDecoderState();
  Release(state);
  state = nullptr;
}

void LzDecoderState::startEntry(bool solid) {
  if (!solid) {
    tablesValid = false;
    for (uint32_t& d : oldDist) d = 0;
    lastDist = lastLength = 0;
    memset(prevLengths, 0, sizeof prevLengths);
    decodePos = flushedPos = 0;
    unflushed = 0;
    ppmEscape = 2;
    ResetFilters(*this);
  }
  BitsSeek(bits, input, 0, 0);
  writtenSize = 0;
  inputEnd = 0;
  inputBorder = 0;
  // Nothing of the previous entry's packed data may show through.
  memset(input, 0, (size_t)inputDirty);
  inputDirty = 0;
}

void LzDecoderState::decodeEntry(int version, bool solid) {
  if (version != 29 && version != 36) return;
  startEntry(solid);
  if (!refillInput()) return;
  if ((!solid || !tablesValid) && !readCodeTables()) return;

  for (;;) {
    decodePos &= WindowMask;
    if (bytePos() > inputBorder && !refillInput()) break;
    if (unflushed > FlushThreshold) {
      flushWindow();
      if (writtenSize > destSize) return;
    }
    LoopAction action = blockKind == BlockPpm ? decodePpmItem() : decodeLzItems();
    if (action == LoopContinue) continue;
    if (action == LoopBlockEnd) {
      if (readBlockEnd()) continue;
    } else if (action == LoopFilterRecord) {
      if (ReadFilterRecordLz(*this)) continue;
    }
    break;
  }
  flushWindow();
}

// Decodes one LZ item, then more for as long as the checks of the main loop
// would do nothing: the input position has not passed inputBorder and the
// window holds room for one more item of any kind without wrapping. The state
// lives in locals meanwhile: stores into the window may alias anything
// reachable through `this`, locals they cannot touch.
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

  // Another item may follow while pos < posEnd (room before a flush is due,
  // and no wrap of the destination) and the bit position is below bitEnd.
  uint32_t posEnd = 0;
  if (startPos <= FlushThreshold && unflushed <= FlushThreshold) {
    uint32_t room = FlushThreshold - unflushed;
    posEnd = FlushThreshold - startPos < room ? FlushThreshold + 1 : startPos + room + 1;
  }
  const int32_t bitEnd = (inputBorder + 1) * 8;
  LoopAction action = LoopContinue;

  const uint32_t mainShift = 64 - mainT.fastBits;
  for (;;) {
    BitsFill(b, in);  // >= 56 bits: symbol, length bits and distance symbol
    uint32_t e = mainT.fast[b.buf >> mainShift];
    uint32_t sym;
    if (KAZ_LIKELY(e & HuffFastLengthMask)) {
      BitsSkip(b, e & HuffFastLengthMask);
      sym = e >> 4;
    } else {
      uint32_t r = mainT.decodeLong((uint32_t)(b.buf >> 48));
      BitsSkip(b, r >> 16);
      sym = r & 0xFFFF;
    }

    if (sym < 256) {
      win[pos++] = (uint8_t)sym;
    } else {
      // Every match kind ends in the one copy below, so that the copy code
      // exists once in this loop.
      uint32_t len, dist;
      if (sym >= 271) {
        // A match with a new distance.
        uint32_t i = sym - 271;
        len = LengthBase[i] + 3 + BitsRead(b, LengthExtra[i]);
        uint32_t r = distT.decodePeek(BitsPeek(b, 16));
        BitsSkip(b, r >> 16);
        uint32_t slot = r & 0xFFFF;
        dist = DistSlots.base[slot] + 1;
        uint32_t width = DistSlots.extra[slot];
        if (slot <= 9) {
          dist += BitsRead(b, width);  // at most 3 bits
        } else {
          // Wide slots: the high part directly, the low four bits from
          // their own code (or the last such value, repeated).
          BitsFill(b, in);
          dist += BitsRead(b, width - 4) << 4;
          if (lowRepeat > 0) {
            --lowRepeat;
            dist += lowPrev;
          } else {
            uint32_t lr = lowT.decodePeek(BitsPeek(b, 16));
            BitsSkip(b, lr >> 16);
            uint32_t low = lr & 0xFFFF;
            if (low == 16) {
              lowRepeat = 15;
              dist += lowPrev;
            } else {
              dist += low;
              lowPrev = low;
            }
          }
        }
        len += (dist >= 0x2000) + (dist >= 0x40000);
        d3 = d2;
        d2 = d1;
        d1 = d0;
        d0 = dist;
      } else if (sym >= 263) {
        // Length 2 at a short distance.
        uint32_t k = sym - 263;
        dist = ShortDistBase[k] + 1 + BitsRead(b, ShortDistExtra[k]);
        len = 2;
        d3 = d2;
        d2 = d1;
        d1 = d0;
        d0 = dist;
      } else if (sym >= 259) {
        // One of the four recent distances, moved to the front.
        switch (sym) {
          case 259:
            dist = d0;
            break;
          case 260:
            dist = d1;
            d1 = d0;
            break;
          case 261:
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
        uint32_t r = repT.decodePeek(BitsPeek(b, 16));
        BitsSkip(b, r >> 16);
        uint32_t j = r & 0xFFFF;
        len = LengthBase[j] + 2 + BitsRead(b, LengthExtra[j]);
      } else if (sym == 258) {
        len = lastL;  // 0 before the first match: nothing to copy
        dist = lastD;
      } else {
        action = sym == 256 ? LoopBlockEnd : LoopFilterRecord;
        break;
      }
      lastD = dist;
      lastL = len;
      if (KAZ_LIKELY(len != 0)) pos = CopyMatch(win, pos, len, dist);
    }
    if (KAZ_UNLIKELY(pos >= posEnd) || KAZ_UNLIKELY(BitsPosition(b) >= bitEnd)) break;
  }

  bits = b;
  // The first item may have wrapped; later ones never do.
  unflushed += (pos - startPos) & WindowMask;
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

// One item of a PPM block: a byte, or the escape byte followed by a command.
LoopAction LzDecoderState::decodePpmItem() {
  int32_t x = DecodePpmByte(*this);
  if (x < 0) return LoopStop;
  if ((uint32_t)x != ppmEscape) {
    window[decodePos++] = (uint8_t)x;
    ++unflushed;
    return LoopContinue;
  }
  int32_t e = DecodePpmByte(*this);
  switch (e) {
    case 0:
      return readCodeTables() ? LoopContinue : LoopStop;
    case 2:
    case -1:
      return LoopStop;
    case 3:
      return ReadFilterRecordPpm(*this) ? LoopContinue : LoopStop;
    case 4: {
      int32_t b[4];
      for (int32_t& v : b) {
        v = DecodePpmByte(*this);
        if (v < 0) return LoopStop;
      }
      uint32_t dist = ((uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | (uint32_t)b[2]) + 2;
      uint32_t len = (uint32_t)b[3] + 32;
      decodePos = CopyMatch(window, decodePos, len, dist);
      unflushed += len;
      return LoopContinue;
    }
    case 5: {
      int32_t v = DecodePpmByte(*this);
      if (v < 0) return LoopStop;
      decodePos = CopyMatch(window, decodePos, (uint32_t)v + 4, 1);
      unflushed += (uint32_t)v + 4;
      return LoopContinue;
    }
    default:
      // Any other command byte: the escape byte itself was meant.
      window[decodePos++] = (uint8_t)ppmEscape;
      ++unflushed;
      return LoopContinue;
  }
}
