/*
 * Encodes LZ stream pieces bit by bit for tests. Canonical codes are built from code lengths, and
 * tablesRaw writes a block header and installs the main, distance, low-distance and repeat-length
 * codes. match, repeatOld and shortMatch then turn lengths and distances into slot symbols plus
 * extra bits through those codes, so a header must come before any symbol. The header also clears
 * the low-distance repeat state that match carries from call to call. Any symbol without a code,
 * or any value out of range, aborts the process through Fail instead of writing a wrong stream.
 */
#include "decode/stream_builder.h"

#include <assert.h>
#include <stdio.h>
#include <stdlib.h>

#include "format/lz_format.h"

namespace lztest {

namespace {

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "stream builder: %s\n", what);
  abort();
}

// Takes the highest slot whose base does not exceed value; a value past that slot's extra bits, or
// below every base, aborts.
void LengthSlot(uint32_t value, uint32_t* slot) {  // value = length - base offset
  for (int i = 27; i >= 0; --i)
    if (LengthBase[i] <= value) {
      if (value - LengthBase[i] >= (1u << LengthExtra[i])) Fail("length out of range");
      *slot = (uint32_t)i;
      return;
    }
  Fail("length too small");
}
}  // namespace

Code::Code(const std::vector<uint8_t>& lengths) : code(lengths.size(), 0), length(lengths) {
  uint32_t count[16] = {};
  // Zero-length symbols are counted and then dropped, so they take no code space.
  for (uint8_t l : lengths) count[l]++;
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t c = 0;
  for (int l = 1; l <= 15; ++l) {
    // Each length starts right after all shorter codes, doubled. For lengths {2,1,2}: next[1]=0
    // and next[2]=(0+1)<<1=2, so symbol 1 gets 0 and symbols 0 and 2 get 10 and 11.
    c = (c + count[l - 1]) << 1;
    next[l] = c;
  }
  // Symbols of equal length take consecutive codes in symbol order.
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) code[i] = next[lengths[i]]++;
}

TableSet TableSet::Flat() {
  TableSet t;
  t.lengths.assign(AllCount, 5);
  for (int i = 0; i < MainCount; ++i) t.lengths[i] = 9;
  for (int i = 0; i < DistCount; ++i) t.lengths[MainCount + i] = 6;
  return t;
}

void StreamBuilder::sym(const Code& c, uint32_t s) {
  if (s >= c.length.size() || c.length[s] == 0) Fail("symbol has no code");
  out.put(c.code[s], c.length[s]);
}

void StreamBuilder::tables(const TableSet& set, bool keepPrevious) {
  std::vector<int> symbols;
  // With keepPrevious each length goes as its difference to the previous set modulo 16. No run
  // codes are used, and the code-length code gives all 20 symbols 5 bits.
  for (int i = 0; i < AllCount; ++i) symbols.push_back((set.lengths[i] - (keepPrevious ? prev[i] : 0)) & 15);
  tablesRaw(set, keepPrevious, std::vector<uint8_t>(LenCount, 5), symbols);
}

// lengthSymbols: the code-length symbols to emit; values >= 16 are run codes
// given as symbol * 1000 + count (16/18: 3..10, 17/19: 11..138).
void StreamBuilder::tablesRaw(const TableSet& set, bool keepPrevious, const std::vector<uint8_t>& cl,
                              const std::vector<int>& lengthSymbols) {
  out.align();
  out.putBit(0);
  out.putBit(keepPrevious);
  // Code-length lengths go as 4-bit fields. A run of 5 zeros becomes 15 then 3, and a real length
  // 15 becomes 15 then 0, so it is not read as a run.
  for (int i = 0; i < LenCount;) {
    // Runs of zeros take the escape 15 + count - 2 when they are long enough.
    int run = 0;
    while (i + run < LenCount && cl[i + run] == 0 && run < 17) run++;
    if (run >= 3) {
      out.put(15, 4);
      out.put(run - 2, 4);
      i += run;
      continue;
    }
    if (cl[i] == 15) {
      out.put(15, 4);
      out.put(0, 4);
    } else {
      out.put(cl[i], 4);
    }
    i++;
  }
  lens = Code(cl);
  // lengthSymbols are written as given and are not checked against set.
  for (int s : lengthSymbols) {
    if (s < 16) {
      sym(lens, (uint32_t)s);
      continue;
    }
    int code = s / 1000, n = s % 1000;
    sym(lens, (uint32_t)code);
    if (code == 16 || code == 18) {
      if (n < 3 || n > 10) Fail("short run out of range");
      out.put((uint32_t)(n - 3), 3);
    } else {
      if (n < 11 || n > 138) Fail("long run out of range");
      out.put((uint32_t)(n - 11), 7);
    }
  }
  // The codes used from here on come from set.lengths, not from the symbols just written, so the
  // two must agree for the stream to decode as the builder assumes.
  const std::vector<uint8_t>& L = set.lengths;
  main = Code(std::vector<uint8_t>(L.begin(), L.begin() + MainCount));
  dist = Code(std::vector<uint8_t>(L.begin() + MainCount, L.begin() + MainCount + DistCount));
  low = Code(std::vector<uint8_t>(L.begin() + MainCount + DistCount, L.begin() + MainCount + DistCount + LowCount));
  rep = Code(std::vector<uint8_t>(L.begin() + MainCount + DistCount + LowCount, L.end()));
  prev = L;
  // Each header clears the low-distance repeat, so the next wide-slot match writes a low symbol
  // again.
  lowPrev = 0;
  lowRepeat = 0;
}

void DistSlot(uint32_t distance, uint32_t* slot, uint32_t* base, uint32_t* width) {
  // distance - 1 is unsigned, so distance 0 wraps around, matches no slot and reaches the abort.
  for (uint32_t s = 0; s < DistSymbols; ++s)
    if (distance - 1 < DistBase[s] + (1u << DistExtra[s])) {
      *slot = s;
      *base = DistBase[s];
      *width = DistExtra[s];
      return;
    }
  Fail("distance out of range");
}

void StreamBuilder::match(uint32_t length, uint32_t distance, bool lowSymbol16) {
  // Far distances copy one or two bytes more than coded: length 5 at distance 0x40000 is coded as
  // 3, which is length slot 0.
  uint32_t coded = length - (distance >= 0x2000) - (distance >= 0x40000);
  uint32_t lslot;
  LengthSlot(coded - 3, &lslot);
  sym(main, 271 + lslot);
  out.put(coded - 3 - LengthBase[lslot], LengthExtra[lslot]);
  uint32_t slot, base, width;
  DistSlot(distance, &slot, &base, &width);
  sym(dist, slot);
  uint32_t rest = distance - 1 - base;
  // Slots up to 9 carry all their extra bits directly; from slot 10 on, the low four bits go
  // through the low-distance code.
  if (width > 0 && slot <= 9) out.put(rest, width);
  if (width > 0 && slot >= 10) {
    if (width > 4) out.put(rest >> 4, width - 4);
    uint32_t v = rest & 15;
    // While a repeat runs, no low symbol is written and the distance must end in lowPrev.
    if (lowRepeat > 0) {
      if (v != lowPrev) Fail("low distance must repeat the last one");
      lowRepeat--;
    } else if (lowSymbol16) {
      if (v != lowPrev) Fail("symbol 16 repeats the last low distance");
      sym(low, 16);
      // Symbol 16 stands for this match and the next 15 wide-slot matches.
      lowRepeat = 15;
    } else {
      sym(low, v);
      lowPrev = v;
    }
  }
}

void StreamBuilder::repeatOld(uint32_t n, uint32_t length) {
  sym(main, 259 + n);
  uint32_t j;
  // Repeat lengths count from 2, so length 2 is slot 0 of the repeat-length code.
  LengthSlot(length - 2, &j);
  sym(rep, j);
  out.put(length - 2 - LengthBase[j], LengthExtra[j]);
}

void StreamBuilder::shortMatch(uint32_t distance) {
  // Searches from slot 7 down for the largest base not above distance - 1.
  for (uint32_t k = 8; k-- > 0;)
    if (distance - 1 >= ShortDistBase[k]) {
      uint32_t v = distance - 1 - ShortDistBase[k];
      if (v >= (1u << ShortDistExtra[k])) Fail("short distance out of range");
      sym(main, 263 + k);
      out.put(v, ShortDistExtra[k]);
      return;
    }
  Fail("short distance out of range");
}

std::vector<uint8_t> StreamBuilder::finish(size_t pad) {
  // Copies the bytes so the builder can go on writing; the partly filled last byte already holds
  // zero bits.
  std::vector<uint8_t> v = out.bytes;
  v.insert(v.end(), pad, 0);
  return v;
}

}  // namespace lztest
