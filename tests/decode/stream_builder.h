// Hand assembler for LZ streams: block headers with chosen code lengths
// (coded with the code-length alphabet), then symbols with their canonical
// codes and extra bits. Tests use it to build exactly the streams whose
// behaviour they pin down.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace lztest {

// Most significant bit first.
class Bits {
 public:
  std::vector<uint8_t> bytes;
  void put(uint32_t value, unsigned count) {  // count 0..32
    for (unsigned i = count; i-- > 0;) putBit((value >> i) & 1);
  }
  void putBit(uint32_t bit) {
    if (fill == 0) bytes.push_back(0);
    if (bit) bytes.back() |= (uint8_t)(0x80 >> fill);
    fill = (fill + 1) & 7;
  }
  void align() {
    while (fill) putBit(0);
  }
  size_t bitCount() const { return bytes.size() * 8 - (fill ? 8 - fill : 0); }

 private:
  unsigned fill = 0;
};

// Canonical codes for a set of lengths (the decoder's assignment: by length,
// then by symbol).
struct Code {
  std::vector<uint32_t> code;
  std::vector<uint8_t> length;
  explicit Code(const std::vector<uint8_t>& lengths = {});
};

enum : int { MainCount = 299, DistCount = 60, LowCount = 17, RepCount = 28, LenCount = 20, AllCount = 404 };

struct TableSet {
  std::vector<uint8_t> lengths;  // 404: main, distance, low distance, repeat length
  // Every symbol of every alphabet gets a code: 9 bits main, 6 distance,
  // 5 low distance and repeat length.
  static TableSet Flat();
};

class StreamBuilder {
 public:
  Bits out;

  // A block header. keepPrevious sets bit 14: lengths go as differences to
  // the previous set. codeLengthLengths: lengths of the 20-symbol
  // code-length code (default: 5 each).
  void tables(const TableSet& set, bool keepPrevious = false);
  void tablesRaw(const TableSet& set, bool keepPrevious, const std::vector<uint8_t>& codeLengthLengths,
                 const std::vector<int>& lengthSymbols);

  void literal(uint8_t b) { sym(main, b); }
  void literals(const char* s) {
    while (*s) literal((uint8_t)*s++);
  }
  // A match with a new distance (symbols 271..298). `length` is what gets
  // copied: the +1/+2 for far distances are taken off before coding. For
  // wide slots the low four bits follow the decoder's rules: while a repeat
  // of the last low value is running no low code is written (the distance
  // must then end in that value); lowSymbol16 starts such a repeat.
  void match(uint32_t length, uint32_t distance, bool lowSymbol16 = false);
  // The low-distance repeat as the decoder will see it.
  uint32_t lowPrev = 0;
  int lowRepeat = 0;
  void repeatLast() { sym(main, 258); }
  void repeatOld(uint32_t n, uint32_t length);  // 259 + n
  void shortMatch(uint32_t distance);           // length 2, distance 1..256
  void endBlockNewTables() {
    sym(main, 256);
    out.putBit(1);
  }
  void endEntry(bool newTableBit = false) {
    sym(main, 256);
    out.putBit(0);
    out.putBit(newTableBit);
  }
  void filterRecord() { sym(main, 257); }
  void mainSymbol(uint32_t s) { sym(main, s); }
  // Pads with zero bytes so that the decoder's 30-byte margin never shows
  // through the data a test cares about.
  std::vector<uint8_t> finish(size_t pad = 0);

  Code main, dist, low, rep, lens;
  std::vector<uint8_t> prev = std::vector<uint8_t>(AllCount, 0);

 private:
  void sym(const Code& c, uint32_t s);
  void extra(uint32_t v, unsigned n) { out.put(v, n); }
};

// Slot and extra value of a distance (1..4 194 304) and of a length.
void DistSlot(uint32_t distance, uint32_t* slot, uint32_t* base, uint32_t* width);

}  // namespace lztest
