// Decodes the packed data of one entry (LZ and PPM blocks, filter records)
// through a 4 MiB window. One decoder serves a whole run so that solid
// entries continue its state.
#pragma once
#include "support/types.h"

class DecodeIo;
struct LzDecoderState;  // everything else the decoder keeps

enum : uint32_t { WindowSize = 0x400000, WindowMask = WindowSize - 1 };

class LzDecoder {
 public:
  int64_t destSize = 0;  // unpacked size of the entry, set before every decodeEntry

  LzDecoder() = default;
  ~LzDecoder() { destroy(); }
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Both false when memory runs out; the decoder then decodes nothing.
  bool create(DecodeIo* io);
  bool initWindow();
  // version: the entry's unpVersion (29 and 36 decode, others write nothing);
  // solid: the entry's SolidEntry flag. False when a PPM block header asked
  // for more model memory than there is: the run cannot go on (damaged data
  // of any other kind ends the entry quietly and returns true).
  bool decodeEntry(int version, bool solid);
  void destroy();
  // The last decodeEntry stopped because memory for filters ran out; the
  // decoder reports nothing itself.

  LzDecoderState* state = nullptr;
};
