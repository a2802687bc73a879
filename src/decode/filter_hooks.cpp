// Filter records (main symbol 257 in LZ blocks, escape 3 in PPM blocks) and
// the filtered flush. Filters are not supported yet: a record is treated as
// damaged data, which stops decoding of the entry after a final flush; the
// size and CRC checks of the caller then report the entry. The filter
// machine replaces these functions without touching the main loop.
#include "decode/lz_state.h"

bool ReadFilterRecordLz(LzDecoderState&) { return false; }

bool ReadFilterRecordPpm(LzDecoderState&) { return false; }

// Called at the start of every non-solid entry.
void ResetFilters(LzDecoderState&) {}

// While runs are pending, flushWindow() hands over to FlushFilteredWindow().
// A filtered flush that leaves an incomplete block in the window sets
// flushedPos to the block start and `unflushed` to the bytes from there to
// decodePos: the main loop decides when to flush by that count.
bool HasPendingFilterRuns(const LzDecoderState&) { return false; }

void FlushFilteredWindow(LzDecoderState& st) {
  st.writeRange(st.flushedPos, st.unflushed);
  st.flushedPos = st.decodePos & WindowMask;
  st.unflushed = 0;
}

// Frees definitions, runs and the machine's memory when the decoder goes.
void ReleaseFilters(LzDecoderState&) {}
