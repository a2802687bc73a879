// PPM blocks as both sides see them: the block header that (re)starts the
// model and the range coder, and the commands that follow the escape byte
// inside a block. The decoder and the archiver's PPM encoder read them
// from here; the model itself (decode/ppm_tree.h) is one piece of code that
// both run.
#pragma once
#include <stdint.h>

// The block header's first byte. PpmBlockFlag is HeaderPpmBlock of
// lz_format.h seen from the byte: it tells a PPM block from LZ tables.
inline constexpr uint32_t PpmBlockFlag = 0x80;
inline constexpr uint32_t PpmNewEscape = 0x40;  // an escape byte follows
inline constexpr uint32_t PpmRestart = 0x20;    // the model restarts: a memory byte follows
inline constexpr uint32_t PpmOrderCodeMask = 0x1F;  // the order code, with PpmRestart only
// After it: the memory byte (PpmRestart), the escape byte (PpmNewEscape),
// then the range coder's first PpmCodeBytes bytes, most significant first.
inline constexpr uint32_t PpmCodeBytes = 4;

// Model memory: the memory byte b asks for b + 1 MiB.
inline constexpr uint32_t PpmMaxMemoryMb = 256;
constexpr uint32_t PpmMemoryOfByte(uint32_t b) { return (b + 1) << 20; }
constexpr uint32_t PpmByteOfMemoryMb(uint32_t megabytes) { return megabytes - 1; }

// The order of an order code 0..31: 1..16, then 19, 22, ... 64. Order 1
// cannot be decoded: a header that asks for it releases the model.
constexpr uint32_t PpmOrderOfCode(uint32_t code) {
  uint32_t order = (code & PpmOrderCodeMask) + 1;
  return order > 16 ? 16 + (order - 16) * 3 : order;
}
inline constexpr uint32_t PpmMinOrder = 2;
inline constexpr uint32_t PpmMaxOrder = PpmOrderOfCode(PpmOrderCodeMask);

// A non-solid entry starts with this escape byte; a header with
// PpmNewEscape sets another for the rest of the stream.
inline constexpr uint32_t PpmDefaultEscape = 2;

// What follows the escape byte. Any value but these (PpmEscLiteral among
// them) stands for the escape byte itself as a literal.
enum PpmEscapeCommand : uint32_t {
  PpmEscNewTables = 0,  // a block header (LZ tables or PPM) follows at the next byte
  PpmEscLiteral = 1,
  PpmEscEnd = 2,        // the entry's data ends
  PpmEscFilter = 3,     // a filter record follows (filter_record.h), in whole bytes
  PpmEscMatch = 4,      // three distance bytes (most significant first) and a length byte
  PpmEscRun = 5,        // a length byte: copies of the byte before
};

// Escape 4 copies (length byte + PpmMatchMinLength) bytes from (distance
// bytes + PpmMatchMinDistance) back; escape 5 copies (length byte +
// PpmRunMinLength) bytes from PpmRunDistance back.
inline constexpr uint32_t PpmMatchMinDistance = 2;
inline constexpr uint32_t PpmMatchMinLength = 32;
inline constexpr uint32_t PpmMatchMaxLength = 255 + PpmMatchMinLength;
inline constexpr uint32_t PpmRunDistance = 1;
inline constexpr uint32_t PpmRunMinLength = 4;
inline constexpr uint32_t PpmRunMaxLength = 255 + PpmRunMinLength;

static_assert(PpmMaxOrder == 64 && PpmOrderOfCode(16) == 19, "order codes");
static_assert(PpmMemoryOfByte(PpmByteOfMemoryMb(PpmMaxMemoryMb)) == PpmMaxMemoryMb << 20, "the memory byte's range");
