// Packed data in memory decoded into a buffer with one call, the way
// libdeflate's decompress call works: the decoder as the tests, the
// benchmarks and the fuzz targets run it. One BufferDecoder serves a run of
// entries, so that a solid entry continues the state of the one before.
#pragma once
#include "decode/decode_io.h"
#include "decode/lz_decoder.h"

// What the decoder must know of an entry besides its packed bytes.
struct EntryCoding {
  int64_t size = INT64_MAX;  // unpacked size, past which nothing is written (INT64_MAX: unknown)
  bool solid = false;        // the entry continues the previous one's state
  int version = 29;          // the entry's unpVersion: 29 and 36 decode
};

class BufferDecoder final : private DecodeIo {
 public:
  // False when memory runs out; decode then returns DecodeNoMemory.
  bool create() { return lz.create(this); }
  // Decodes `inSize` packed bytes into `out`, which has room for `outRoom`
  // bytes; *written is the count stored. Output beyond the room is refused:
  // what fits is stored, and decoding ends with DecodeOutputRefused.
  DecodeResult decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outRoom, size_t* written,
                      const EntryCoding& entry = EntryCoding());
  // The CRC-32 of the bytes the last decode stored, kept as extraction keeps
  // it while writing, so that a benchmark times the same work.
  uint32_t crc() const { return ~runningCrc; }

  LzDecoder lz;  // public for the tests that look at the decoder's state

 private:
  const uint8_t* input = nullptr;
  size_t inputLeft = 0;
  uint8_t* output = nullptr;
  size_t outputRoom = 0;
  size_t outputCount = 0;
  uint32_t runningCrc = 0xFFFFFFFF;

  int32_t readPacked(uint8_t* buffer, int32_t size) override;
  bool writeUnpacked(const uint8_t* data, size_t size) override;
};
