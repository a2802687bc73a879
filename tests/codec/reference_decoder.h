// A plain decoder for the LZ block streams, written for the tests from the
// format's rules alone (one byte at a time, no speed tricks) and stricter
// than the installer's decoder: it rejects over-subscribed codes, matches
// that reach before the data or beyond the window, symbols without a code,
// and streams that do not end exactly with an end-of-entry mark.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

class ReferenceDecoder {
 public:
  ReferenceDecoder();
  // Decodes one entry's packed bytes, appending the output to out.
  // Returns false with a reason in error for a stream it cannot accept.
  bool decodeEntry(const std::vector<uint8_t>& packed, bool solid, std::vector<uint8_t>& out, std::string& error);

  // Counts of the stream features seen, so tests can check they were used.
  struct Seen {
    uint64_t literals = 0, newMatches = 0, lastRepeats = 0, repMatches = 0, shortMatches = 0;
    uint64_t lowDistRepeats = 0, tables = 0, keptTables = 0, keepLengthHeaders = 0;
    uint32_t maxDistance = 0;
  } seen;

 private:
  struct Table {
    uint8_t lengths[299];
    int count = 0;
    uint32_t lengthCount[16];
    uint32_t limit[16], firstIndex[16];
    uint32_t symbols[299];
  };
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t bitPos = 0;
  bool overrun = false;
  std::vector<uint8_t> history;  // everything decoded since the last non-solid start
  Table mainT, distT, lowT, repT, lenT;
  uint8_t prevLengths[404];
  bool tablesValid = false;
  uint32_t oldDist[4];
  uint32_t lastDist = 0, lastLength = 0;
  uint32_t lowDistPrev = 0;
  int lowDistRepeat = 0;
  std::string err;

  uint32_t bits(unsigned n);
  bool build(Table& t, const uint8_t* lengths, int count);
  int symbol(Table& t);
  bool readTables();
  bool copy(uint32_t length, uint32_t dist, std::vector<uint8_t>& out);
};
