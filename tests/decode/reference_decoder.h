// A plain model of the LZ decoder, written from the format's rules alone: a
// 3-byte peek per field, the limit search per symbol, one byte per step of
// every copy, the input buffer refilled and compacted at the margins the
// format's decoder keeps. Slow and obvious on purpose. Two uses:
//  - decodeEntry decodes any data as the installer must, damaged data
//    included (bytes behind the valid input read as 0): the product decoder
//    must produce exactly its bytes;
//  - decodeChecked decodes an LZ stream our encoder wrote and also checks
//    what the encoder promises beyond the format: no over-subscribed code,
//    no bit pattern without a code, no length repeat at the start of a
//    table, matches only into bytes produced since the last non-solid
//    entry, the end mark in the last byte of the data, no low-distance
//    repeat left pending.
// Filter records are not applied: decoding stops at one.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "decode/ppm_model.h"

namespace lzref {

enum class FlushRule {
  Original,  // flush when fewer than 260 bytes are free ahead of decodePos and flushedPos != decodePos
  Counted,   // flush before the longest item could overwrite a byte not yet written out
};

struct RefHuff {
  uint32_t lengthCount[16] = {};
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  std::vector<uint32_t> symbols;
  uint32_t symbolCount = 0;
};

// The table of a set of code lengths, and one symbol decoded from the next
// 16 stream bits (returns the symbol, sets the bits consumed and whether the
// bits are a code at all).
void RefBuild(RefHuff& t, const uint8_t* lengths, uint32_t count);
uint32_t RefDecodePeek(const RefHuff& t, uint32_t peek, uint32_t* consumed, bool* assigned = nullptr);
// More codes than the lengths leave room for.
bool RefOversubscribed(const RefHuff& t);

class RefDecoder {
 public:
  explicit RefDecoder(FlushRule rule = FlushRule::Counted);
  // Decodes one entry from `packed`, appending what is written to `out`.
  void decodeEntry(const std::vector<uint8_t>& packed, int version, bool solid, int64_t destSize,
                   std::vector<uint8_t>& out);
  // One version-29 entry of unknown size; false, with the first promise
  // broken in `error`, for a stream our encoder must never write.
  bool decodeChecked(const std::vector<uint8_t>& packed, bool solid, std::vector<uint8_t>& out, std::string& error);

  // The last entry stopped at a filter record, which this decoder does not
  // apply: the product decoder goes on from there.
  bool metFilterRecord = false;
  // Counts of the stream features seen, so that tests can check they were
  // used.
  struct Seen {
    uint64_t literals = 0, newMatches = 0, lastRepeats = 0, repMatches = 0, shortMatches = 0;
    uint64_t lowDistRepeats = 0, tables = 0, keptTables = 0, keepLengthHeaders = 0;
    uint32_t maxDistance = 0;
  } seen;

 private:
  FlushRule rule;
  // Input side: the packed bytes, how many of them went into the buffer.
  const std::vector<uint8_t>* packed = nullptr;
  size_t packedPos = 0;
  std::vector<uint8_t> buffer;
  int32_t bytePos = 0, bitPos = 0, inputEnd = 0, inputBorder = 0;
  // Window and state.
  std::vector<uint8_t> window;
  uint32_t decodePos = 0, flushedPos = 0, unflushed = 0;
  RefHuff mainCodes, distCodes, lowDistCodes, repLenCodes, lengthCodes;
  uint8_t prevLengths[404] = {};
  bool tablesValid = false;
  uint32_t oldDist[4] = {}, lastDist = 0, lastLength = 0, lowDistPrev = 0;
  int32_t lowDistRepeat = 0;
  int blockKind = 0;
  // PPM blocks: the product's model (tested on its own), fed one byte at a
  // time from the byte position; the escapes are interpreted here.
  PpmModel ppm;
  uint32_t ppmEscape = 2;
  int64_t destSize = 0, writtenSize = 0;
  std::vector<uint8_t>* out = nullptr;
  // For decodeChecked: bytes produced since the last non-solid start, the
  // entry's end mark, and the first promise the entry broke.
  int64_t produced = 0;
  bool endMark = false;
  std::string broken;

  void breaks(const char* what);
  uint64_t bitsConsumed() const;
  uint32_t byteAt(int32_t i) const;
  uint32_t peek16() const;
  void skipBits(uint32_t n);
  uint32_t readBits(uint32_t n);
  uint32_t decodeSymbol(const RefHuff& t);
  void build(RefHuff& t, const uint8_t* lengths, uint32_t count);
  bool refillInput();
  bool readCodeTables();
  bool readBlockEnd();
  bool decodeLzItem();
  static int32_t nextPpmByte(PpmInput* in);
  bool decodePpmItem();
  void literal(uint8_t b);
  void copyMatch(uint32_t length, uint32_t distance);
  bool flushDue() const;
  void flushWindow();
  void writeLimited(const uint8_t* data, uint32_t size);
};

}  // namespace lzref
