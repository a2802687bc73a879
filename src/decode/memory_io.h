// Packed input from a buffer and unpacked output into a buffer, with the
// CRC-32 of the output as extraction keeps it: runs the decoder without an
// archive or a file (the archiver's tests, benchmarks and fuzz targets).
#pragma once
#include "decode/decode_io.h"

class MemoryDecodeIo final : public DecodeIo {
 public:
  const uint8_t* input = nullptr;
  int64_t inputLeft = 0;
  uint8_t* output = nullptr;
  size_t outputRoom = 0;
  uint32_t crc = 0xFFFFFFFF;  // of every byte offered, also those that did not fit

  void setInput(const uint8_t* data, int64_t size) {
    input = data;
    inputLeft = size;
  }
  void setOutput(uint8_t* buffer, size_t size) {
    output = buffer;
    outputRoom = size;
    crc = 0xFFFFFFFF;
  }
  int32_t readPacked(uint8_t* buffer, int32_t size) override;
  // A piece that does not fit is dropped whole (the CRC then tells); the
  // decoder goes on, as it would with a file that is not written.
  bool writeUnpacked(const uint8_t* data, size_t size) override;
};
