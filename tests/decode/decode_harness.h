// The product decoder on byte vectors: one decoder for a run of entries, as
// extraction keeps it, with the CRC and the reason it stopped.
#pragma once
#include <stdint.h>

#include <vector>

#include "decode/buffer_decoder.h"

namespace lztest {

struct Decoded {
  std::vector<uint8_t> bytes;
  uint32_t crc = 0;  // complemented CRC-32 of the bytes
  DecodeResult result = DecodeDamaged;
};

class FastDecoder {
 public:
  // Room for `capacity` bytes of output, or for the entry's size and one
  // byte more (which shows output past the size) when that is larger.
  explicit FastDecoder(size_t capacity = 16u << 20) : capacity(capacity) { decoder.create(); }
  Decoded decode(const std::vector<uint8_t>& packed, int version, bool solid, int64_t destSize) {
    size_t room = capacity;
    if (destSize < INT64_MAX && (uint64_t)destSize + 1 > room) room = (size_t)destSize + 1;
    if (out.size() < room) out.resize(room);
    EntryCoding entry;
    entry.size = destSize;
    entry.solid = solid;
    entry.version = version;
    size_t n = 0;
    Decoded d;
    d.result = decoder.decode(packed.data(), packed.size(), out.data(), room, &n, entry);
    d.bytes.assign(out.begin(), out.begin() + (ptrdiff_t)n);
    d.crc = decoder.crc();
    return d;
  }
  Decoded decode(const std::vector<uint8_t>& packed, int64_t destSize = INT64_MAX) {
    return decode(packed, 29, false, destSize);
  }
  // The bytes of an entry of `size` bytes, for round trips.
  std::vector<uint8_t> bytes(const std::vector<uint8_t>& packed, bool solid, size_t size) {
    return decode(packed, 29, solid, (int64_t)size).bytes;
  }

  BufferDecoder decoder;

 private:
  size_t capacity;
  std::vector<uint8_t> out;
};

}  // namespace lztest
