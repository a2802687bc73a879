// The output window: wrapping match copies and the flushes that pass decoded
// bytes on to the data pipe.
#include <string.h>

#include "decode/lz_copy.h"
#include "decode/lz_state.h"
#include "decode/decode_io.h"

uint32_t CopyMatchSlow(uint8_t* window, uint32_t pos, uint32_t len, uint32_t dist) {
  // In pieces that end where either side reaches the window end. A source
  // behind the destination takes the word copies; a source ahead of it (the
  // previous pass of the window, reached by a distance beyond the decode
  // position) is read before it is overwritten, which is what memmove does.
  pos &= WindowMask;
  while (len > 0) {
    uint32_t src = (pos - dist) & WindowMask;
    uint32_t n = len;
    if (n > WindowSize - pos) n = WindowSize - pos;
    if (n > WindowSize - src) n = WindowSize - src;
    if (src < pos) {
      if (n >= 2)
        CopyNear(window + pos, pos - src, n);
      else
        window[pos] = window[src];
    } else {
      memmove(window + pos, window + src, n);
    }
    pos = (pos + n) & WindowMask;
    len -= n;
  }
  return pos;
}

void LzDecoderState::writeLimited(const uint8_t* data, uint32_t size) {
  // Output never exceeds the entry's size; the count still grows by the
  // whole piece, so that the main loop sees that more was decoded than the
  // entry holds and stops.
  if (writtenSize >= destSize) return;
  int64_t room = destSize - writtenSize;
  if (size > 0 && !outputFailed && (!io || !io->writeUnpacked(data, (size_t)(room < size ? room : size))))
    outputFailed = true;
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
  } else {
    CreditFilterAllowance(*this, unflushed);
    writeRange(flushedPos, unflushed);
    flushedPos = decodePos & WindowMask;
    unflushed = 0;
  }
  scheduleFlush();
}
