// The output window: wrapping match copies and the flushes that pass decoded
// bytes on to the data pipe.
#include "decode/lz_copy.h"
#include "decode/lz_state.h"
#include "extract/data_pipe.h"

uint32_t CopyMatchSlow(uint8_t* window, uint32_t pos, uint32_t len, uint32_t dist) {
  uint32_t src = (pos - dist) & WindowMask;
  pos &= WindowMask;
  for (uint32_t i = 0; i < len; ++i) {
    window[pos] = window[src];
    pos = (pos + 1) & WindowMask;
    src = (src + 1) & WindowMask;
  }
  return pos;
}

void LzDecoderState::writeLimited(const uint8_t* data, uint32_t size) {
  // Output never exceeds the entry's size; the count still grows by the
  // whole piece, so that the main loop sees that more was decoded than the
  // entry holds and stops.
  if (writtenSize >= destSize) return;
  int64_t room = destSize - writtenSize;
  if (size > 0) pipe->write(data, (size_t)(room < size ? room : size));
  writtenSize += size;
}

void LzDecoderState::writeRange(uint32_t from, uint32_t size) {
  if (size == 0) return;
  if (from + size <= WindowSize) {
    writeLimited(window + from, size);
  } else {
    writeLimited(window + from, WindowSize - from);
    writeLimited(window, from + size - WindowSize);
  }
}

void LzDecoderState::flushWindow() {
  if (HasPendingFilterRuns(*this)) {
    FlushFilteredWindow(*this);
    return;
  }
  writeRange(flushedPos, unflushed);
  flushedPos = decodePos & WindowMask;
  unflushed = 0;
}
