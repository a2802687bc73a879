// Decodes the packed data of one entry (LZ and PPM blocks, filter records)
// through a 4 MiB window. One decoder serves a whole run so that solid
// entries continue its state. Packed data in memory decodes into a buffer
// with one call through decode/buffer_decoder.h.
#pragma once
#include "support/types.h"

class DecodeIo;
struct LzDecoderState;  // everything else the decoder keeps

enum : uint32_t { WindowSize = 0x400000, WindowMask = WindowSize - 1, FlushChunkMin = 0x1000 };

// Why decodeEntry stopped. Only DecodeNoMemory asks the caller to act:
// damaged data of any kind ends the entry quietly (the caller's size and CRC
// checks tell it from a good entry), and an input or output that failed has
// said so itself.
enum DecodeResult : int32_t {
  DecodeEnd = 0,           // the data's end mark
  DecodeDamaged,           // the data ran out or made no sense before its end mark (an unknown version included)
  DecodeLongerThanSize,    // more was decoded than the entry's size; the bytes past it were not written
  DecodeInputFailed,       // the input could not be read (a read failure, a missing volume, a stop)
  DecodeOutputRefused,     // the output did not take bytes
  DecodeNoMemory,          // memory for the decoder, its filters or the PPM model could not be had
};

class LzDecoder {
 public:
  LzDecoder() = default;
  ~LzDecoder() { destroy(); }
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Takes the decoder's memory (the window included); false when it runs
  // out, and the decoder then decodes nothing.
  bool create(DecodeIo* io);
  // version: the entry's unpVersion (29 and 36 decode, others write
  // nothing); solid: the entry's SolidEntry flag; size: the entry's
  // unpacked size, past which nothing is written.
  DecodeResult decodeEntry(int version, bool solid, int64_t size);
  // Flushes after about `bytes` decoded bytes instead of a window's worth
  // (at least FlushChunkMin): decoding notices only at a flush that more
  // was decoded than the entry holds, so a small chunk bounds the work of a
  // damaged entry (for fuzzing; extraction keeps the large writes).
  void setFlushChunk(uint32_t bytes);
  void destroy();

  LzDecoderState* state = nullptr;
};
