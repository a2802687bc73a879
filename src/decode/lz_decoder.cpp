// The decoder's main loop. The common case - LZ items while the input has its
// margin and the window has room - runs in decodeLzItems() (lz_fast.cpp);
// everything else (refills, flushes, block ends, filter records, PPM items,
// items near the window end or the end of the buffered input) goes through
// the plain loop in decodeEntry(), one item at a time.
#include "decode/lz_state.h"

#include <new>
#include <string.h>

#include "decode/decode_io.h"
#include "decode/lz_copy.h"
#include "format/archive_blocks.h"
#include "format/ppm_format.h"
#include "support/memory.h"

bool LzDecoder::create(DecodeIo* io) {
  destroy();
  void* block = Allocate(sizeof(LzDecoderState));
  if (!block) return false;
  memset(block, 0, sizeof(LzDecoderState));
  LzDecoderState* st = new (block) LzDecoderState;
  state = st;
  st->io = io;
  st->input = (uint8_t*)Allocate(LzInputAlloc);
  // Zero from the system's fresh pages: matches reaching bytes never
  // produced copy zeros, not heap contents, and no page is touched before
  // the decoder writes it (a small entry uses a few pages of the 4 MiB).
  st->window = (uint8_t*)AllocateZeroed(WindowSize);
  if (!st->input || !st->window) {
    destroy();
    return false;
  }
  memset(st->input, 0, LzInputAlloc);
  st->ppmEscape = PpmDefaultEscape;
  st->flushChunk = FlushThreshold;
  st->clearTables();
  st->startEntry(false);
  return true;
}

DecodeResult LzDecoder::decodeEntry(int version, bool solid, int64_t size) {
  if (!state) return DecodeNoMemory;
  if (version != VersionCompressed && version != VersionProtected) return DecodeDamaged;
  state->destSize = size;
  state->decodeEntry(solid);
  return state->result();
}

void LzDecoder::setFlushChunk(uint32_t bytes) {
  if (!state) return;
  state->flushChunk = bytes < FlushChunkMin ? FlushChunkMin : bytes > FlushThreshold ? FlushThreshold : bytes;
  state->scheduleFlush();
}

void LzDecoder::destroy() {
  if (!state) return;
  ReleaseFilters(*state);
  ReleasePpm(*state);
  ReleaseZeroed(state->window);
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
    ppmEscape = PpmDefaultEscape;
    ResetFilters(*this);
  }
  BitsSeek(bits, input, 0, 0);
  scheduleFlush();
  writtenSize = 0;
  StartFilterAllowance(*this);
  outputFailed = false;
  memoryFailed = false;
  inputFailed = false;
  endMarkRead = false;
  inputEnd = 0;
  inputBorder = 0;
  // Nothing of the previous entry's packed data may show through.
  memset(input, 0, (size_t)inputDirty);
  inputDirty = 0;
}

void LzDecoderState::decodeEntry(bool solid) {
  startEntry(solid);
  if (!refillInput()) return;
  if ((!solid || !tablesValid) && !readCodeTables()) return;

  for (;;) {
    decodePos &= WindowMask;
    if (bytePos() > inputBorder && !refillInput()) break;
    if (unflushed > flushAt) {
      flushWindow();
      if (writtenSize > destSize || outputFailed) return;
    }
    LoopAction action;
    if (blockKind == BlockPpm)
      action = decodePpmItem();
    else if (inFastRegion())
      action = decodeLzItems();
    else
      action = decodeLzItem();
    if (action == LoopContinue) continue;
    if (action == LoopBlockEnd) {
      if (readBlockEnd()) continue;
    } else if (action == LoopFilterRecord) {
      if (ReadFilterRecordLz(*this)) continue;
    }
    // Without the memory filters need the run ends; nothing more is written.
    if (memoryFailed) return;
    break;
  }
  flushWindow();
}

// Several reasons can hold at once (a refused output still counts the bytes
// past the size, say): the one that matters most to the caller wins.
DecodeResult LzDecoderState::result() const {
  if (memoryFailed) return DecodeNoMemory;
  if (outputFailed) return DecodeOutputRefused;
  if (inputFailed) return DecodeInputFailed;
  if (writtenSize > destSize) return DecodeLongerThanSize;
  return endMarkRead ? DecodeEnd : DecodeDamaged;
}

// One LZ item, plainly: used where the fast loop's margins do not hold (near
// the window end, before a flush, near the end of the buffered input).
LoopAction LzDecoderState::decodeLzItem() {
  uint32_t sym = decodeSymbol(mainCodes);
  if (sym < SymEndOfBlock) {
    window[decodePos++] = (uint8_t)sym;
    ++unflushed;
    return LoopContinue;
  }
  if (sym == SymEndOfBlock) return LoopBlockEnd;
  if (sym == SymFilterRecord) return LoopFilterRecord;
  uint32_t len, dist;
  if (sym >= SymMatchFirst) {
    uint32_t i = sym - SymMatchFirst;
    len = LengthBase[i] + NewLengthMin + readBits(LengthExtra[i]);
    uint32_t slot = decodeSymbol(distCodes);
    dist = DistBase[slot] + 1;
    uint32_t width = DistExtra[slot];
    if (slot < LowDistFirstSlot) {
      dist += readBits(width);
    } else {
      if (width > LowDistBits) dist += readBits(width - LowDistBits) << LowDistBits;
      if (lowDistRepeat > 0) {
        --lowDistRepeat;
        dist += lowDistPrev;
      } else {
        uint32_t low = decodeSymbol(lowDistCodes);
        if (low == LowDistRepeatSym) {
          lowDistRepeat = LowDistRepeatRun - 1;
          dist += lowDistPrev;
        } else {
          dist += low;
          lowDistPrev = low;
        }
      }
    }
    len += LengthBonus(dist);
    pushDistance(dist);
  } else if (sym >= SymShortFirst) {
    uint32_t k = sym - SymShortFirst;
    dist = ShortDistBase[k] + 1 + readBits(ShortDistExtra[k]);
    len = ShortMatchLength;
    pushDistance(dist);
  } else if (sym >= SymRepFirst) {
    uint32_t n = sym - SymRepFirst;
    dist = oldDist[n];
    for (; n > 0; --n) oldDist[n] = oldDist[n - 1];
    oldDist[0] = dist;
    uint32_t j = decodeSymbol(repLenCodes);
    len = LengthBase[j] + RepLengthMin + readBits(LengthExtra[j]);
  } else {
    if (lastLength == 0) return LoopContinue;  // SymLastRepeat before any match
    len = lastLength;
    dist = lastDist;
  }
  lastDist = dist;
  lastLength = len;
  decodePos = CopyMatch(window, decodePos, len, dist);
  unflushed += len;
  return LoopContinue;
}

// One item of a PPM block: a byte, or the escape byte followed by a command.
// The model reads the input buffer itself; the bit cursor follows it after
// every item so that the main loop's refill and border checks see the true
// position.
LoopAction LzDecoderState::decodePpmItem() {
  AttachPpmInput(*this);
  int32_t x = DecodePpmByte(*this);
  LoopAction action = LoopStop;
  if (x >= 0 && (uint32_t)x != ppmEscape) {
    window[decodePos++] = (uint8_t)x;
    ++unflushed;
    action = LoopContinue;
  } else if (x >= 0) {
    int32_t e = DecodePpmByte(*this);
    if (e == PpmEscNewTables) {
      // New LZ tables (or another PPM block) start at the byte position.
      DetachPpmInput(*this);
      return readCodeTables() ? LoopContinue : LoopStop;
    }
    action = decodePpmCommand(e);
  }
  DetachPpmInput(*this);
  return action;
}

LoopAction LzDecoderState::decodePpmCommand(int32_t e) {
  switch (e) {
    case PpmEscEnd:
      endMarkRead = true;
      return LoopStop;
    case -1:
      return LoopStop;
    case PpmEscFilter:
      return ReadFilterRecordPpm(*this) ? LoopContinue : LoopStop;
    case PpmEscMatch: {
      int32_t b[4];
      for (int32_t& v : b) {
        v = DecodePpmByte(*this);
        if (v < 0) return LoopStop;
      }
      uint32_t dist = ((uint32_t)b[0] << 16 | (uint32_t)b[1] << 8 | (uint32_t)b[2]) + PpmMatchMinDistance;
      uint32_t len = (uint32_t)b[3] + PpmMatchMinLength;
      decodePos = CopyMatch(window, decodePos, len, dist);
      unflushed += len;
      return LoopContinue;
    }
    case PpmEscRun: {
      int32_t v = DecodePpmByte(*this);
      if (v < 0) return LoopStop;
      decodePos = CopyMatch(window, decodePos, (uint32_t)v + PpmRunMinLength, PpmRunDistance);
      unflushed += (uint32_t)v + PpmRunMinLength;
      return LoopContinue;
    }
    default:
      // Any other command byte: the escape byte itself was meant.
      window[decodePos++] = (uint8_t)ppmEscape;
      ++unflushed;
      return LoopContinue;
  }
}
