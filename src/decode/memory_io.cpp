/*
 * Feeds packed input from one buffer and copies output into another, with a CRC-32 over every
 * offered byte.
 */
#include "decode/memory_io.h"

#include "support/crc32.h"
#include "support/string_ops.h"

int32_t MemoryDecodeIo::readPacked(uint8_t* buffer, int32_t size) {
  if (!input) return -1;
  int64_t n = size < inputLeft ? size : inputLeft;
  if (n <= 0) return 0;
  MemCopy(buffer, input, (size_t)n);
  input += n;
  inputLeft -= n;
  return (int32_t)n;
}

bool MemoryDecodeIo::writeUnpacked(const uint8_t* data, size_t size) {
  // Returns true even for a dropped piece, so decoding goes on.
  if (output && size <= outputRoom) {
    MemCopy(output, data, size);
    output += size;
    outputRoom -= size;
  }
  crc = Crc32Update(crc, data, (uint32_t)size);
  return true;
}
