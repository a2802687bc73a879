// A plain model of the LZ decoder, written straight from the format's rules:
// a 3-byte peek per field, the limit search per symbol, one byte per step
// of every copy. Slow and obvious on purpose: the fast decoder must produce
// exactly its bytes. Bytes behind the valid input read as 0, as in the
// product decoder.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "decode/ppm_model.h"

namespace lzref {

enum class FlushRule {
  Original,  // flush when fewer than 260 bytes are free and flushedPos != decodePos
  Counted,   // flush when fewer than 300 bytes are free, counting unflushed bytes
};

struct RefHuff {
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  std::vector<uint32_t> symbols;
  uint32_t symbolCount = 0;
};

// The table of a set of code lengths, and one symbol decoded from the next
// 16 stream bits (returns the symbol, sets the bits consumed).
void RefBuild(RefHuff& t, const uint8_t* lengths, uint32_t count);
uint32_t RefDecodePeek(const RefHuff& t, uint32_t peek, uint32_t* consumed);

class RefDecoder {
 public:
  explicit RefDecoder(FlushRule rule = FlushRule::Counted);
  // Decodes one entry from `packed`, appending what is written to `out`.
  void decodeEntry(const std::vector<uint8_t>& packed, int version, bool solid, int64_t destSize,
                   std::vector<uint8_t>& out);
  // The last entry stopped at a filter record, which this decoder does not
  // apply: the product decoder goes on from there.
  bool metFilterRecord = false;

 private:
  FlushRule rule;
  // Input side.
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

  uint32_t byteAt(int32_t i) const;
  uint32_t peek16() const;
  void skipBits(uint32_t n);
  uint32_t readBits(uint32_t n);
  uint32_t decodeSymbol(const RefHuff& t);
  bool refillInput();
  bool readCodeTables();
  bool readBlockEnd();
  static int32_t nextPpmByte(PpmInput* in);
  bool decodePpmItem();
  void copyMatch(uint32_t length, uint32_t distance);
  void flushWindow();
  void writeLimited(const uint8_t* data, uint32_t size);
};

}  // namespace lzref
