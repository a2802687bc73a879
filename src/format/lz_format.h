// The LZ stream as both sides see it: the block header that opens a table
// set, the alphabets of a block's five codes, the symbol numbers of the main
// code, the length and distance slot tables, the rule that lengthens matches
// at far distances, and the marks after the end-of-block symbol. The
// decoder, the archiver's encoder and the tests read all of it from here, so
// that what one side writes the other reads back.
//
// Everything is constexpr: the tables exist before the first decode without
// start-up code, and the hot loops index the same constant data as before.
#pragma once
#include <stdint.h>

// A block header starts on a byte boundary; its first bits, seen as the top
// of the next 16 bits:
inline constexpr uint32_t HeaderPpmBlock = 0x8000;     // a PPM block follows (ppm_format.h), not LZ tables
inline constexpr uint32_t HeaderKeepLengths = 0x4000;  // LZ: the lengths are differences to the previous set
inline constexpr uint32_t HeaderFlagBits = 2;          // LZ: both bits; the table set follows them

// The table set opens with the lengths of the code-length code
// (LengthSymbols of them, LengthFieldBits each). The value LengthFieldEscape
// is followed by LengthFieldBits more bits z: z = 0 is the length 15 itself,
// any other z stands for z + LengthZeroRunBias zero lengths.
inline constexpr uint32_t LengthFieldBits = 4;
inline constexpr uint32_t LengthFieldEscape = 15;
inline constexpr uint32_t LengthZeroRunBias = 2;

// Then the TableLengthCount code lengths through that code: symbols below
// LenSymRepeat add themselves to the previous set's length (modulo 16); the
// others repeat the length before (treated as 0 at the start) or write
// zeros, a run of RunShortMin + RunShortBits further bits or RunLongMin +
// RunLongBits further bits times.
inline constexpr uint32_t LenSymRepeat = 16;       // the length before, short run
inline constexpr uint32_t LenSymRepeatLong = 17;   // the length before, long run
inline constexpr uint32_t LenSymZeros = 18;        // zeros, short run
inline constexpr uint32_t LenSymZerosLong = 19;    // zeros, long run
inline constexpr uint32_t RunShortBits = 3, RunShortMin = 3;
inline constexpr uint32_t RunLongBits = 7, RunLongMin = 11;
inline constexpr uint32_t RunLongMax = RunLongMin + (1u << RunLongBits) - 1;  // 138

// Alphabet sizes. A table set carries the code lengths of the first four
// codes in this order (main, distance, low distance, repeat length); the
// fifth code (LengthSymbols) codes those code lengths.
inline constexpr uint32_t MainSymbols = 299;
inline constexpr uint32_t DistSymbols = 60;
inline constexpr uint32_t LowDistSymbols = 17;
inline constexpr uint32_t RepLenSymbols = 28;
inline constexpr uint32_t LengthSymbols = 20;
inline constexpr uint32_t TableLengthCount = MainSymbols + DistSymbols + LowDistSymbols + RepLenSymbols;  // 404
inline constexpr uint32_t MaxCodeLength = 15;

// The main code: 0..255 are literals, then these.
inline constexpr uint32_t SymEndOfBlock = 256;
inline constexpr uint32_t SymFilterRecord = 257;
inline constexpr uint32_t SymLastRepeat = 258;  // the last match once more
inline constexpr uint32_t SymRepFirst = 259;    // .. 262: a match at oldDist[symbol - 259]
inline constexpr uint32_t SymShortFirst = 263;  // .. 270: length 2 at a short distance, slot symbol - 263
inline constexpr uint32_t SymMatchFirst = 271;  // .. 298: a new distance, length slot symbol - 271

// Length slots, shared by new-distance matches (shortest NewLengthMin) and
// repeat matches (shortest RepLengthMin): length = min + LengthBase[slot] +
// LengthExtra[slot] further bits.
inline constexpr uint32_t LengthSlots = 28;
inline constexpr uint8_t LengthBase[LengthSlots] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t LengthExtra[LengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t NewLengthMin = 3;
inline constexpr uint32_t RepLengthMin = 2;
inline constexpr uint32_t ShortMatchLength = 2;

// Short distances (symbols 263..270): distance = ShortDistBase[slot] + 1 +
// ShortDistExtra[slot] further bits.
inline constexpr uint32_t ShortDistSlots = 8;
inline constexpr uint8_t ShortDistBase[ShortDistSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t ShortDistExtra[ShortDistSlots] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots, derived from the number of slots per extra-bit width:
// width 0: 4 slots, 1..15: 2 each, 16: 14, 17: none, 18: 12. Walking the
// widths upwards, each slot's base is the running sum, which grows by
// 2^width. distance = DistBase[slot] + 1 + DistExtra[slot] further bits.
struct DistSlotTable {
  uint32_t base[DistSymbols];
  uint8_t extra[DistSymbols];
  constexpr DistSlotTable() : base(), extra() {
    uint32_t slot = 0, sum = 0;
    for (uint32_t width = 0; width <= 18; ++width) {
      uint32_t count = width == 0 ? 4 : width <= 15 ? 2 : width == 16 ? 14 : width == 17 ? 0 : 12;
      for (uint32_t k = 0; k < count; ++k, ++slot) {
        base[slot] = sum;
        extra[slot] = (uint8_t)width;
        sum += 1u << width;
      }
    }
  }
};
inline constexpr DistSlotTable DistSlots{};
inline constexpr const uint32_t (&DistBase)[DistSymbols] = DistSlots.base;
inline constexpr const uint8_t (&DistExtra)[DistSymbols] = DistSlots.extra;

// From slot LowDistFirstSlot on (widths of 4 and more) the low LowDistBits
// bits of a distance come from the low-distance code, whose symbol
// LowDistRepeatSym stands for the last such value in this match and the next
// LowDistRepeatRun - 1 ones. Below it, all of the width's bits are direct.
inline constexpr uint32_t LowDistFirstSlot = 10;
inline constexpr uint32_t LowDistBits = 4;
inline constexpr uint32_t LowDistRepeatSym = 16;
inline constexpr uint32_t LowDistRepeatRun = 16;

// A new-distance match is one byte longer than its length slot says from
// LongMatchDistance on, and two from FarMatchDistance on.
inline constexpr uint32_t LongMatchDistance = 0x2000;
inline constexpr uint32_t FarMatchDistance = 0x40000;
constexpr uint32_t LengthBonus(uint32_t distance) {
  return (distance >= LongMatchDistance) + (distance >= FarMatchDistance);
}

// The extremes the tables allow: 256, 4 MiB, 257, and 260 for a new
// distance at FarMatchDistance or beyond.
inline constexpr uint32_t MaxShortDistance =
    ShortDistBase[ShortDistSlots - 1] + (1u << ShortDistExtra[ShortDistSlots - 1]);
inline constexpr uint32_t MaxDistance = DistBase[DistSymbols - 1] + (1u << DistExtra[DistSymbols - 1]);
inline constexpr uint32_t MaxRepLength =
    RepLengthMin + LengthBase[LengthSlots - 1] + (1u << LengthExtra[LengthSlots - 1]) - 1;
inline constexpr uint32_t MaxMatchLength =
    NewLengthMin + LengthBase[LengthSlots - 1] + (1u << LengthExtra[LengthSlots - 1]) - 1 + LengthBonus(MaxDistance);

// The lengths a new-distance match can have at a distance.
constexpr uint32_t MinNewLength(uint32_t distance) { return NewLengthMin + LengthBonus(distance); }
constexpr uint32_t MaxNewLength(uint32_t distance) { return MaxMatchLength - 2 + LengthBonus(distance); }

// After SymEndOfBlock, seen as the top of the next 16 bits: BlockEndNewTables
// (one bit) means a table set follows at once; otherwise the entry ends (two
// bits), and BlockEndTablesNext says that the next entry of a solid stream
// starts with a table set instead of going on with these tables.
inline constexpr uint32_t BlockEndNewTables = 0x8000;
inline constexpr uint32_t BlockEndTablesNext = 0x4000;
inline constexpr uint32_t BlockEndNewTablesBits = 1;
inline constexpr uint32_t BlockEndEntryBits = 2;

static_assert(SymMatchFirst + LengthSlots == MainSymbols, "one match symbol per length slot");
static_assert(SymShortFirst + ShortDistSlots == SymMatchFirst, "one short symbol per slot");
static_assert(RepLenSymbols == LengthSlots, "the repeat-length code codes length slots");
static_assert(LowDistSymbols == LowDistRepeatSym + 1, "the repeat symbol follows the 16 low values");
static_assert(DistExtra[LowDistFirstSlot - 1] < LowDistBits && DistExtra[LowDistFirstSlot] == LowDistBits,
              "the low-distance code starts with the first slot of width 4");
// Telling rows of the derived table.
static_assert(DistBase[0] == 0 && DistExtra[0] == 0, "slot 0");
static_assert(DistBase[4] == 4 && DistExtra[4] == 1, "slot 4");
static_assert(DistBase[10] == 32 && DistExtra[10] == 4, "slot 10");
static_assert(DistBase[33] == 98304 && DistExtra[33] == 15, "slot 33");
static_assert(DistBase[34] == 131072 && DistExtra[34] == 16, "slot 34");
static_assert(DistBase[47] == 983040 && DistExtra[47] == 16, "slot 47");
static_assert(DistBase[48] == 1048576 && DistExtra[48] == 18, "slot 48");
static_assert(DistBase[59] == 3932160 && DistExtra[59] == 18, "slot 59");
static_assert(MaxDistance == 0x400000 && MaxShortDistance == 256, "distance ranges");
static_assert(MaxRepLength == 257 && MaxMatchLength == 260, "length ranges");
static_assert(MinNewLength(MaxDistance) == 5 && MaxNewLength(1) == 258, "new-distance length ranges");
static_assert(LenSymZerosLong + 1 == LengthSymbols, "the run symbols end the code-length alphabet");
static_assert(LengthFieldEscape == MaxCodeLength, "the escape value is also the longest length");
