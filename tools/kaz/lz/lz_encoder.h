// The compressor of kaz: turns entries into LZ/Huffman block streams that the
// installer's decoder reads. Streaming: an entry is fed in pieces of any size
// and compressed bytes leave through the sink as they are produced, so that
// files far larger than memory can be archived.
//
// Memory stays fixed whatever the entry's size: about 10 MiB at levels 1-3
// (the data of two windows plus small hash tables) and about 50 MiB at
// levels 4-5 (a binary tree over the whole 4 MiB window), less for inputs
// smaller than the window.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "kaz/io/encoder_sink.h"

struct LzEncoderImpl;

class LzEncoder {
 public:
  // level: 1 (fastest) .. 5 (best); kaz's -m1..-m5, method bytes 0x31..0x35.
  LzEncoder(int level, EncoderSink sink, void* context);
  ~LzEncoder();
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // solid: continue the window (and, where the stream allows, the tables)
  // of the previous entry, as the decoder does for entries flagged solid.
  void startEntry(bool solid);
  // Puts a filter record (the bytes after main symbol 257) into the stream
  // where the parse has got to: the decoder reads it when its output
  // reaches the first of the unparsedBytes(), so a record for the block
  // fed next says that many bytes as its offset. Block cuts never fall
  // inside a record.
  void addFilterRecord(const uint8_t* record, size_t size);
  // Bytes fed but not yet parsed into the stream.
  uint32_t unparsedBytes() const;
  void feed(const uint8_t* data, size_t size);
  // Bytes the decoder gets from another block kind of the same stream (PPM):
  // they join the window, so later matches may reach them, but are not
  // coded here. Only after endBlock() (or before the entry's first feed).
  void addHistory(const uint8_t* data, size_t size);
  // Codes every byte fed so far and ends the block with the mark that new
  // tables follow, padded to a byte: what comes next (a PPM block header,
  // or this coder's new tables) starts on a byte boundary. Nothing is
  // written when the decoder expects a header anyway.
  void endBlock();
  // Ends the entry's stream; every byte of it has reached the sink on return.
  // endMark false: the stream ends in another block kind (a PPM block's end
  // code), so only the window is brought up to date.
  void finishEntry(bool endMark = true);

 private:
  LzEncoderImpl* impl;
};
