// kaz's PPM compressor: the context model the installer decodes with
// (decode/ppm_tree.h) driven by a carry-less range encoder. It writes PPM
// blocks as format/ppm_format.h lays them down: a block header, then every
// byte but the escape byte as itself, the escape byte as escape and
// PpmEscLiteral, repeats as PpmEscMatch, runs of the previous byte as
// PpmEscRun, a filter record ahead of the entry's bytes as PpmEscFilter, and
// the end of the entry as PpmEscEnd.
// The escape byte is the least frequent byte of the entry's first 4 MiB,
// so that literal escapes are rare. Solid entries continue the model (a
// header without the restart bit). Repeats are only coded as such when the
// model is likely to spend more on them than the escape sequence costs.
//
// Memory: the model memory asked for, plus at most about 60 MiB for the
// window (up to 12 MiB of bytes with a price each) and the repeat index
// (20 MiB), whatever the entry's size.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "kaz/io/encoder_sink.h"

struct PpmEncoderImpl;

// Counts of what the encoder produced (for tests and benchmarks).
struct PpmEncoderStats {
  uint64_t literals;        // bytes coded by the model, literal escapes included
  uint64_t literalEscapes;  // escape, 1
  uint64_t matches;         // escape, 4
  uint64_t matchedBytes;
  uint64_t runs;            // escape, 5
  uint64_t runBytes;
  uint64_t restarts;        // model restarts for want of memory
  uint64_t filterRecords;   // escape, 3
  uint64_t literalPrice;    // what the model's bytes cost, in 1/16 bit
  uint64_t repeatPrice;     // what the escape 4 and 5 sequences cost, in 1/16 bit
};

class PpmEncoder {
 public:
  // order: 2..64, rounded down to one a header can state (2..16, 19, 22,
  // ... 64); memoryMb: 1..256 MiB of model memory.
  PpmEncoder(uint32_t order, uint32_t memoryMb, EncoderSink sink, void* context);
  ~PpmEncoder();
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // False when the model memory could not be allocated (nothing is coded then).
  bool usable() const;
  // solid: continue the model, the escape byte and the window of the
  // previous entry, as the decoder does for entries flagged solid.
  void startEntry(bool solid);
  // Codes a filter record (the bytes the decoder reads after escape, 3:
  // flags, length, body) ahead of the entry's data; only before the
  // entry's first feed(), since the record locates its block from the
  // position where the decoder meets it.
  void addFilterRecord(const uint8_t* record, size_t size);
  void feed(const uint8_t* data, size_t size);
  // Bytes the decoder gets from LZ blocks of the same stream: they join
  // the window for repeats but are not coded (the model never sees them).
  // Only between blocks: after endBlock(), or before the entry's first feed.
  void addHistory(const uint8_t* data, size_t size);
  // Codes every byte fed so far and ends the block with escape, 0: the
  // decoder reads new LZ tables (or another PPM block header) after it.
  // The model stays for the entry's next PPM block, which continues it.
  void endBlock();
  // What the decoder holds (model, escape byte, window) may not be what
  // this encoder wrote last: another encoder wrote PPM blocks since, or
  // LZ entries this encoder never saw. The next block restarts the model
  // and states its escape byte, and repeats reach no further back.
  void forgetStream();
  // Ends the entry's stream (escape, PpmEscEnd); every byte of it has
  // reached the sink on return. endMark false: the entry ends in an LZ block, after
  // endBlock(); nothing is written.
  void finishEntry(bool endMark = true);
  // Repeats (PpmEscMatch and PpmEscRun) are coded only when this is on (the default).
  void setMatches(bool on);
  const PpmEncoderStats& stats() const;
  uint32_t order() const;  // as stated in the header

 private:
  PpmEncoderImpl* impl;
};

// The order a header can state that is closest to `order` from below, and
// its order code.
uint32_t PpmCodableOrder(uint32_t order);
uint32_t PpmOrderCode(uint32_t order);
