// Everything an LzDecoder keeps between calls, and the pieces of the decoder
// that live in separate files (input and code tables, window output, the
// hooks for filter records and PPM blocks).
#pragma once
#include "decode/huff_table.h"
#include "decode/lz_bits.h"
#include "decode/lz_decoder.h"
#include "decode/ppm_model.h"
#include "format/lz_format.h"
#include "format/ppm_format.h"

enum : uint32_t {
  // The longest item: an LZ match is at most 258 + 2, a PPM match (escape 4)
  // at most 255 + 32 bytes.
  LongestItem = 287,
  // The window is flushed once fewer than this many bytes are free ahead of
  // decodePos, so no item can ever write over bytes not yet written out.
  FlushMargin = 300,
  FlushThreshold = WindowSize - FlushMargin,  // most unflushed bytes before an item

  // A mainLookup entry with LiteralFlag holds a literal (bits 0..7) and its
  // code length (bits 16..19). Other entries are those of mainCodes.fast
  // (symbol << 4 | length), for symbols 271..298 with the base length + 3 in
  // bits 13..20 and the extra-bit count in bits 21..23.
  LiteralFlag = 0x80000000u,
};

// No item reaches unwritten bytes; and an LZ match (at most 260 bytes) that
// starts below FlushThreshold leaves the 32 bytes that the fast loop's chunk
// copies run past the match end inside the window.
static_assert(WindowSize >= MaxDistance, "a match could reach past the window");
static_assert(LongestItem >= MaxMatchLength, "an LZ match is longer than the longest item");
static_assert(LongestItem >= PpmMatchMaxLength && LongestItem >= PpmRunMaxLength,
              "a PPM copy is longer than the longest item");
static_assert(FlushMargin > LongestItem, "an item could overrun unwritten bytes");
static_assert(FlushMargin >= MaxMatchLength + 32, "no room for the fast copies' overrun");

// Widths of the direct lookups per table (see HuffTable): wide for the main
// and distance codes that every item reads, narrow for the small alphabets.
enum : uint32_t {
  MainFastBits = 10,
  DistFastBits = 9,
  LowDistFastBits = 8,
  RepLenFastBits = 8,
  LengthFastBits = 8,
};

enum : int32_t {
  InputCompactAfter = 16384,  // consumed bytes before the buffer is compacted
  InputBorderMargin = 30,     // per decoded item
  TableHeaderMargin = 25,
  TableLengthMargin = 5,
};

enum BlockKind : uint8_t { BlockLz = 0, BlockPpm = 1 };

// What the item loops hand back to the main loop.
enum LoopAction : int32_t {
  LoopContinue = 0,
  LoopStop,          // leave the loop: flush and return
  LoopBlockEnd,      // main symbol 256 was read
  LoopFilterRecord,  // main symbol 257 was read
};

struct FilterState;  // filter definitions, pending runs, the machine (filter_hooks.cpp)

struct LzDecoderState {
  DecodeIo* io;
  // Why the entry's decoding ended (result() turns them into the caller's
  // DecodeResult); all cleared at every entry start.
  bool outputFailed;  // the output refused bytes: decoding of the entry ends
  // Memory for filters or the PPM model could not be had: decoding of the
  // entry ends, and the run cannot go on.
  bool memoryFailed;
  bool inputFailed;   // a read of packed data failed (-1)
  bool endMarkRead;   // the entry's end mark was read (LZ block end or PPM escape 2)
  FilterState* filters;  // null until the first filter record
  // Instructions interpreted filter programs may still execute in this
  // entry: set at its start, grown by every byte its data produces as the
  // window is flushed (filter_hooks.cpp).
  uint64_t filterAllowance;

  // Input: the buffer (LzInputAlloc bytes; every byte at or after inputEnd
  // reads as 0) and the cursor over it.
  uint8_t* input;
  int32_t inputEnd;
  int32_t inputBorder;  // inputEnd - 30: beyond it the main loop refills
  int32_t inputDirty;   // every byte from here on is 0 (>= inputEnd)
  BitCursor bits;

  // Output window (WindowSize bytes, cleared on allocation).
  uint8_t* window;
  uint32_t decodePos;   // next byte to produce
  uint32_t flushedPos;  // first byte not yet passed on
  uint32_t unflushed;   // bytes from flushedPos to decodePos (a full window is full, not empty)
  // Bytes decoded between flushes (FlushThreshold unless the owner asked
  // for less), and the unflushed count past which the next flush is due:
  // flushChunk beyond what the last flush held back for a pending filter,
  // never beyond FlushThreshold. Only at a flush does decoding learn that
  // the entry's size was passed, so a smaller chunk bounds the work a
  // short entry can cause.
  uint32_t flushChunk;
  uint32_t flushAt;

  HuffTable mainCodes;
  HuffTable distCodes;
  HuffTable lowDistCodes;
  HuffTable repLenCodes;
  HuffTable lengthCodes;
  // Lookups of the fast loop, rebuilt with every table set (lz_fast.cpp):
  // the main code with literals and lengths pre-decoded, the distance code
  // with its slot's base and width (base + 1 << 9 | width << 4 | length), the
  // repeat-length code likewise (base + 2 << 4 | extra << 12 | length).
  uint32_t mainLookup[1u << MainFastBits];
  uint32_t distLookup[1u << DistFastBits];
  uint32_t repLookup[1u << RepLenFastBits];
  uint8_t prevLengths[TableLengthCount];
  bool tablesValid;

  uint32_t oldDist[4];
  uint32_t lastDist;
  uint32_t lastLength;
  uint32_t lowDistPrev;
  int32_t lowDistRepeat;

  uint8_t blockKind;
  uint32_t ppmEscape;
  // The model of PPM blocks; its memory is taken only when a block header
  // asks for it. Its input cursor is pointed at `input` at the byte position
  // for every PPM item (compaction moves the bytes) and the bit cursor is
  // brought back to it afterwards.
  PpmModel ppm;
  bool ppmPastEnd;    // the model read beyond the data: it gets zeros, the entry ends

  int64_t destSize;     // the entry's unpacked size: nothing past it is written
  int64_t writtenSize;

  // Main flow (lz_decoder.cpp).
  void startEntry(bool solid);
  void decodeEntry(bool solid);
  DecodeResult result() const;
  LoopAction decodeLzItem();
  LoopAction decodePpmItem();
  LoopAction decodePpmCommand(int32_t command);
  void pushDistance(uint32_t dist) {
    oldDist[3] = oldDist[2];
    oldDist[2] = oldDist[1];
    oldDist[1] = oldDist[0];
    oldDist[0] = dist;
  }

  // The fast loop (lz_fast.cpp) runs while the main loop's checks would do
  // nothing: no flush due (and so no window end near), input position not
  // past inputBorder - with a margin of one literal (a byte, a code of up to
  // 15 bits), because the fast loop takes the item after a literal without
  // checking.
  bool inFastRegion() const {
    return decodePos + 1 < FlushThreshold && unflushed + 1 < flushAt &&
           BitsPosition(bits) + 15 < (inputBorder + 1) * 8;
  }
  LoopAction decodeLzItems();
  void buildFastLookups();

  // Input and block headers (lz_input.cpp).
  int32_t bytePos() const { return BitsPosition(bits) >> 3; }
  uint32_t bitPos() const { return (uint32_t)BitsPosition(bits) & 7; }
  uint32_t peek16() {
    BitsFill(bits, input);
    return BitsPeek(bits, 16);
  }
  void skipBits(uint32_t n) {  // 0..16
    BitsFill(bits, input);
    BitsSkip(bits, n);
  }
  uint32_t readBits(uint32_t n) {  // 0..16
    BitsFill(bits, input);
    return BitsRead(bits, n);
  }
  uint32_t decodeSymbol(const HuffTable& table) {
    BitsFill(bits, input);
    uint32_t r = table.decodePeek(BitsPeek(bits, 16));
    BitsSkip(bits, r >> 16);
    return r & 0xFFFF;
  }
  void alignToByte() { skipBits(bits.left & 7); }
  bool refillInput();
  bool readCodeTables();
  // Tables of all-zero lengths: what a decoder has before its first header
  // (a solid entry may follow a header that was cut short).
  void clearTables();
  bool readBlockEnd();
  // The byte at the byte position, then one byte on (for the PPM model).
  int32_t nextInputByte();

  // Output (lz_window.cpp).
  void flushWindow();
  void scheduleFlush() { flushAt = flushChunk < FlushThreshold - unflushed ? unflushed + flushChunk : FlushThreshold; }
  void writeRange(uint32_t from, uint32_t size);
  void writeLimited(const uint8_t* data, uint32_t size);
};

// Hooks for filter records (filter_hooks.cpp) and PPM blocks (ppm_hooks.cpp).
void StartFilterAllowance(LzDecoderState& st);
void CreditFilterAllowance(LzDecoderState& st, uint32_t bytes);
bool ReadFilterRecordLz(LzDecoderState& st);
bool ReadFilterRecordPpm(LzDecoderState& st);
void ResetFilters(LzDecoderState& st);
bool HasPendingFilterRuns(const LzDecoderState& st);
void FlushFilteredWindow(LzDecoderState& st);
void ReleaseFilters(LzDecoderState& st);
bool StartPpmBlock(LzDecoderState& st);
static inline int32_t DecodePpmByte(LzDecoderState& st) { return st.ppm.decodeByte(); }
void ReleasePpm(LzDecoderState& st);
// Points the model's input cursor at the byte position, and brings the bit
// cursor back to where the model stopped reading.
void AttachPpmInput(LzDecoderState& st);
void DetachPpmInput(LzDecoderState& st);
