// Turns parsed tokens into blocks of the packed stream: builds the Huffman
// tables from the tokens' real frequencies, codes the table header (with the
// delta-to-previous-lengths form when that is shorter), writes the symbols
// and the end-of-block and end-of-entry marks. It keeps the part of the
// decoder's state that the bit stream depends on: the previous code lengths,
// whether tables are live, and the low-distance repeat value.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "kaz/lz/bit_writer.h"
#include "kaz/lz/lz_tokens.h"

namespace kazlz {

struct HeaderDesign;

struct SymbolCounts {
  uint32_t main[MainSymbols];
  uint32_t dist[DistSymbols];
  uint32_t lowDist[LowDistSymbols];
  uint32_t repLen[RepLenSymbols];
  uint64_t extraBits;  // direct bits that follow the symbols
};

class BlockWriter {
 public:
  BitWriter out;

  BlockWriter();
  void startEntry(bool solid);
  // Codes the tokens, either with the tables in force (when they can code
  // every symbol and that is cheaper) or after new ones.
  void writeTokens(const Token* tokens, size_t count);
  // Ends the block with the mark that new tables follow (when the decoder
  // has tables to read it with) and pads to a byte: the decoder reads the
  // next block header there, which may be another block kind's.
  void endBlock();
  // Writes the end-of-entry mark and pads to a byte; the tables stay valid
  // for a following solid entry.
  void finishEntry();

  // Code lengths now in force, in table order (main, dist, lowDist, repLen);
  // all zero before the first table.
  const uint8_t* lengths() const { return cur; }
  bool hasTables() const { return tablesLive; }
  // What a literal has cost on average in the latest table, in quarter bits.
  int32_t literalCost() const { return literalQuarterBits; }

  // Counting helpers, public for the parsers' statistics.
  static void CountTokens(const Token* tokens, size_t count, uint32_t lowDistStart, bool allowRepeat, SymbolCounts* counts,
                          uint32_t* lowDistEnd);

 private:
  uint8_t prevLengths[TableLengthCount];  // what the decoder holds for delta coding
  uint8_t cur[TableLengthCount];
  uint16_t codes[TableLengthCount];
  bool tablesLive = false;      // decoder has tables for the current position
  bool headerExpected = true;   // decoder reads a header before the first symbol
  uint32_t lowDistPrev = 0;
  int32_t literalQuarterBits = 32;

  void writeHeader(const uint8_t* lengths, const HeaderDesign& design);
  void emitTokens(const Token* tokens, size_t count, const uint8_t* plan);
};

// Bits taken by a table header coding `lengths` against `prev` (or against
// zeros when keep is false); fills the code-length symbols when seq is given.
uint32_t TableHeaderBits(const uint8_t* lengths, const uint8_t* prev, bool keep);

}  // namespace kazlz
