#include "decode/bit_reader.h"

#include "extract/error_reporter.h"
#include "support/memory.h"
#include "support/string_ops.h"

void BitReader::create() {
  if (buffer) return;
  buffer = (uint8_t*)Allocate(BitReaderBufferSize);
  if (!buffer) Errors.reportMemoryError();
  // Cleared so that reads past the data never see stale heap contents.
  MemFill(buffer, 0, BitReaderBufferSize);
  reset();
}

void BitReader::destroy() {
  Release(buffer);
  buffer = nullptr;
}
