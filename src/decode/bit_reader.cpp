#include "decode/bit_reader.h"

#include "support/memory.h"
#include "support/string_ops.h"

bool BitReader::create() {
  if (buffer) return true;
  buffer = (uint8_t*)Allocate(BitReaderBufferSize);
  if (!buffer) return false;
  // Cleared so that reads past the data never see stale heap contents.
  MemFill(buffer, 0, BitReaderBufferSize);
  reset();
  return true;
}

void BitReader::destroy() {
  Release(buffer);
  buffer = nullptr;
}
