// Where the decoder takes its packed bytes from and where its unpacked
// bytes go. One call moves a whole buffer, never a single byte, so the
// indirection costs nothing on the hot path; the decoder needs nothing else
// from the layers above it and builds, tests and fuzzes on its own.
#pragma once
#include "support/types.h"

class DecodeIo {
 public:
  // Fills up to `size` bytes of packed data: the count, 0 at the end of the
  // data, -1 when no more can be read (a read failure, or the run stops).
  virtual int32_t readPacked(uint8_t* buffer, int32_t size) = 0;
  // Takes unpacked bytes; false when they could not be taken, which ends
  // the entry's decoding.
  virtual bool writeUnpacked(const uint8_t* data, size_t size) = 0;

 protected:
  ~DecodeIo() = default;
};
