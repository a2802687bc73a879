// Filter records: what attaches a filter program to a block of the output,
// after main symbol SymFilterRecord in an LZ block (fields of 8 bits, not
// aligned) or after the escape byte and PpmEscFilter in a PPM block (whole
// decoded bytes). The decoder reads them, the archiver writes them, both
// from these rules.
//
// A record is a flags byte, the body's size, then the body. The body's
// fields come in this order, each number in the filter machine's
// variable-length form (FilterVM::readNumber):
//   1. FilterHasNumber: the filter number field. FilterNumberReset drops
//      every filter and pending run and defines filter 0; n > 0 names
//      filter n - 1. Without it the record names the previous record's.
//      A number equal to the count of defined filters defines a new one.
//   2. The offset: the block starts that many bytes after the position the
//      record is read at (FilterFarOffsetBonus more with FilterFarOffset).
//   3. FilterHasLength: the block's length; without it, the length last
//      used with this filter number (0 for a new one).
//   4. FilterHasRegisters: FilterRegisters bits, bit r set when a number
//      for register R[r] follows (R0..R6), then those numbers.
//   5. A new filter only: the code's size (1..FilterMaxCodeSize), then that
//      many bytes of bytecode, 8 bits each.
//   6. FilterHasUserData: a size (at most FilterMaxUserData), then that many
//      bytes, 8 bits each, for the program's global area.
#pragma once
#include <stdint.h>

// The flags byte.
inline constexpr uint32_t FilterHasNumber = 0x80;
inline constexpr uint32_t FilterFarOffset = 0x40;
inline constexpr uint32_t FilterHasLength = 0x20;
inline constexpr uint32_t FilterHasRegisters = 0x10;
inline constexpr uint32_t FilterHasUserData = 0x08;
inline constexpr uint32_t FilterBodySizeMask = 0x07;

// The body's size: (flags & FilterBodySizeMask) + 1 bytes, except where
// that comes to FilterSizeInByte (one more byte b follows: b +
// FilterSizeInByte bytes) or FilterSizeInWord (two more bytes follow: the
// size, most significant first).
inline constexpr uint32_t FilterSizeInByte = 7;
inline constexpr uint32_t FilterSizeInWord = 8;
static_assert(FilterBodySizeMask + 1 == FilterSizeInWord, "the last size code is the two-byte form");

inline constexpr uint32_t FilterNumberReset = 0;
inline constexpr uint32_t FilterFarOffsetBonus = 258;
inline constexpr uint32_t FilterRegisters = 7;
inline constexpr uint32_t FilterMaxCodeSize = 0xFFFF;
inline constexpr uint32_t FilterMaxUserData = 0xFFFF;
