// Packed input: buffer refills through the data pipe, block headers with
// their code tables, and the end-of-block code.
#include <string.h>

#include "decode/lz_state.h"
#include "decode/decode_io.h"

bool LzDecoderState::refillInput() {
  int32_t pos = bytePos();
  uint32_t bit = bitPos();
  int32_t left = inputEnd - pos;
  if (left < 0) return false;
  // Compact only past the half: moving at most 16 KiB then buys at least
  // 16 KiB of new data, and the read below stays a large one.
  if (pos > InputCompactAfter) {
    memmove(input, input + pos, (size_t)left);
    pos = 0;
    inputEnd = left;
  }
  // Multiples of 16 keep decryption of the packed data in whole blocks.
  int32_t room = (LzInputSize - inputEnd) & ~15;
  int32_t n = io ? io->readPacked(input + inputEnd, room) : -1;
  if (n > room) n = room;  // a pipe that claims more than it was given room for
  if (n == -1) inputFailed = true;
  if (n > 0) {
    // Decryption works in whole 16-byte blocks and may change bytes just
    // behind the data it delivers.
    int32_t touched = inputEnd + ((n + 15) & ~15);
    if (touched > inputDirty) inputDirty = touched;
    inputEnd += n;
  }
  // Everything behind the valid data reads as 0: damaged data that runs
  // past the end decodes the same way every time. Only what compaction or
  // earlier reads left there needs clearing.
  if (inputDirty > inputEnd) memset(input + inputEnd, 0, (size_t)(inputDirty - inputEnd));
  inputDirty = inputEnd;
  inputBorder = inputEnd - InputBorderMargin;
  // The cursor may hold bytes loaded from behind the old end (or from
  // before the compaction): load it anew.
  BitsSeek(bits, input, pos, bit);
  return n != -1;
}

bool LzDecoderState::readCodeTables() {
  if (bytePos() > inputEnd - TableHeaderMargin && !refillInput()) return false;
  alignToByte();
  uint32_t h = peek16();
  if (h & HeaderPpmBlock) {
    blockKind = BlockPpm;
    return StartPpmBlock(*this);
  }
  blockKind = BlockLz;
  lowDistPrev = 0;
  lowDistRepeat = 0;
  // Without bit 14 the lengths are absolute; with it they are differences
  // to the previous table set.
  if (!(h & HeaderKeepLengths)) memset(prevLengths, 0, sizeof prevLengths);
  skipBits(HeaderFlagBits);

  // The code-length code: 4 bits per length, 15 escapes a zero run.
  uint8_t lengths[LengthSymbols];
  for (uint32_t i = 0; i < LengthSymbols;) {
    uint32_t len = readBits(LengthFieldBits);
    if (len != LengthFieldEscape) {
      lengths[i++] = (uint8_t)len;
      continue;
    }
    uint32_t zeros = readBits(LengthFieldBits);
    if (zeros == 0) {
      lengths[i++] = LengthFieldEscape;
      continue;
    }
    for (zeros += LengthZeroRunBias; zeros > 0 && i < LengthSymbols; --zeros) lengths[i++] = 0;
  }
  lengthCodes.build(lengths, LengthSymbols, LengthFastBits);

  uint8_t table[TableLengthCount];
  for (uint32_t i = 0; i < TableLengthCount;) {
    if (bytePos() > inputEnd - TableLengthMargin && !refillInput()) return false;
    uint32_t s = decodeSymbol(lengthCodes);
    if (s < LenSymRepeat) {
      table[i] = (uint8_t)((s + prevLengths[i]) & 15);
      ++i;
    } else if (s < LenSymZeros) {
      uint32_t n = s == LenSymRepeat ? readBits(RunShortBits) + RunShortMin : readBits(RunLongBits) + RunLongMin;
      // A repeat at position 0 has no previous length: it repeats 0.
      uint8_t v = i > 0 ? table[i - 1] : 0;
      for (; n > 0 && i < TableLengthCount; --n) table[i++] = v;
    } else {
      uint32_t n = s == LenSymZeros ? readBits(RunShortBits) + RunShortMin : readBits(RunLongBits) + RunLongMin;
      for (; n > 0 && i < TableLengthCount; --n) table[i++] = 0;
    }
  }
  // Set before the check below on purpose: a header cut short keeps the old
  // tables, and a solid continuation may use them.
  tablesValid = true;
  if (bytePos() > inputEnd) return false;

  mainCodes.build(table, MainSymbols, MainFastBits);
  distCodes.build(table + MainSymbols, DistSymbols, DistFastBits);
  lowDistCodes.build(table + MainSymbols + DistSymbols, LowDistSymbols, LowDistFastBits);
  repLenCodes.build(table + MainSymbols + DistSymbols + LowDistSymbols, RepLenSymbols, RepLenFastBits);
  buildFastLookups();
  memcpy(prevLengths, table, sizeof prevLengths);
  return true;
}

void LzDecoderState::clearTables() {
  uint8_t zeros[TableLengthCount] = {};
  mainCodes.build(zeros, MainSymbols, MainFastBits);
  distCodes.build(zeros, DistSymbols, DistFastBits);
  lowDistCodes.build(zeros, LowDistSymbols, LowDistFastBits);
  repLenCodes.build(zeros, RepLenSymbols, RepLenFastBits);
  lengthCodes.build(zeros, LengthSymbols, LengthFastBits);
  buildFastLookups();
}

bool LzDecoderState::readBlockEnd() {
  uint32_t h = peek16();
  bool newTable, endOfEntry;
  if (h & BlockEndNewTables) {
    newTable = true;
    endOfEntry = false;
    skipBits(BlockEndNewTablesBits);
  } else {
    endOfEntry = true;
    newTable = (h & BlockEndTablesNext) != 0;
    skipBits(BlockEndEntryBits);
  }
  tablesValid = !newTable;
  if (endOfEntry) {
    endMarkRead = true;
    return false;
  }
  return newTable ? readCodeTables() : true;
}

int32_t LzDecoderState::nextInputByte() {
  if (bytePos() > LzInputSize - InputBorderMargin) refillInput();  // its result does not matter here
  // PPM data starts at an aligned block header and is read in whole bytes,
  // so the cursor is byte-aligned here; the exact rule (whole byte at the
  // byte position, bit position kept) is kept for any other case.
  if (bits.left & 7) {
    int32_t pos = bytePos();
    uint32_t bit = bitPos();
    int32_t b = pos >= 0 && pos < LzInputAlloc ? input[pos] : 0;
    BitsSeek(bits, input, pos + 1, bit);
    return b;
  }
  return (int32_t)readBits(8);
}
