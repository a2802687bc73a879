// Which files kaz packs behind a filter, and the filter record that goes
// in front of their data. Only x86 code is filtered: its call and jump
// operands turned absolute compress markedly better.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace kazlz {

// Files of this size or more are not filtered: one record covers the whole
// file, and the installer's routine refuses larger blocks.
enum : uint32_t { X86FilterMaxSize = 0x3C000, X86FilterMinSize = 64 };

// x86 code by its content: an executable header (MZ/PE or ELF for x86) or,
// failing that, call opcodes (E8) at least four times as often as in
// random bytes.
bool LooksLikeX86(const uint8_t* data, size_t size);

// The bytes after main symbol 257 of a record that discards all filters,
// defines filter 0 as the standard call/jump program and applies it to the
// `blockSize` bytes that start at the record's position.
std::vector<uint8_t> X86FilterRecord(uint32_t blockSize);

// The variable-length number of filter records, shortest form, into any
// bit writer with put(value, count) for counts up to 16.
template <typename Writer>
void PutFilterNumber(Writer& b, uint32_t v) {
  if (v < 16) {
    b.put(0, 2);
    b.put(v, 4);
  } else if (v < 256) {
    b.put(1, 2);
    b.put(v, 8);
  } else if (v < 0x10000) {
    b.put(2, 2);
    b.put(v, 16);
  } else {
    b.put(3, 2);
    b.put(v >> 16, 16);
    b.put(v & 0xFFFF, 16);
  }
}

}  // namespace kazlz
