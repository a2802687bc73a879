/*
 * Decodes LZ entries bit by bit, most significant bit first, to check encoder output. decodeEntry
 * resets history, recent distances and previous lengths unless the entry is solid, reads a table
 * header when no tables are in force, then loops over main-table symbols: literals, new matches,
 * repeats of the last or a recent distance, short matches, and the end mark, which can also bring
 * in a new header. Tables are canonical codes that build lays out and symbol walks one bit at a
 * time. Every failure leaves its reason in err.
 */
#include "codec/reference_decoder.h"

#include <string.h>

#include "format/lz_format.h"

ReferenceDecoder::ReferenceDecoder() {
  memset(prevLengths, 0, sizeof(prevLengths));
  memset(oldDist, 0, sizeof(oldDist));
}

// Past the end it yields zero bits and sets overrun, which callers check later rather than failing
// here.
uint32_t ReferenceDecoder::bits(unsigned n) {
  uint32_t v = 0;
  for (unsigned i = 0; i < n; i++) {
    size_t byte = bitPos >> 3;
    uint32_t b = 0;
    if (byte < size)
      b = (data[byte] >> (7 - (bitPos & 7))) & 1;
    else
      overrun = true;
    v = v << 1 | b;
    bitPos++;
  }
  return v;
}

bool ReferenceDecoder::build(Table& t, const uint8_t* lengths, int count) {
  t.count = count;
  memcpy(t.lengths, lengths, count);
  uint32_t lengthCount[16] = {0};
  for (int i = 0; i < count; i++) lengthCount[lengths[i]]++;
  // Unused symbols are counted and then dropped, so they take no codes.
  lengthCount[0] = 0;
  memcpy(t.lengthCount, lengthCount, sizeof(lengthCount));
  // Kraft sum in units of 2^-15: a valid prefix code never exceeds 2^15.
  uint32_t kraft = 0;
  // Lengths {1,1} sum to 32768, a complete code; {1,1,2} sum to 40960 and are rejected. Incomplete
  // codes pass.
  for (int l = 1; l < 16; l++) kraft += lengthCount[l] << (15 - l);
  if (kraft > 32768) {
    err = "over-subscribed code";
    return false;
  }
  uint32_t nextIndex[16];
  uint32_t n = 0;
  t.limit[0] = 0;
  t.firstIndex[0] = 0;
  nextIndex[0] = 0;
  for (int l = 1; l < 16; l++) {
    n = 2 * (n + lengthCount[l]);
    uint32_t lim = n << (15 - l);
    t.limit[l] = lim > 0xFFFF ? 0xFFFF : lim;
    // firstIndex[l] counts the symbols with shorter codes, so the symbols of each length sit
    // together in symbols.
    t.firstIndex[l] = t.firstIndex[l - 1] + lengthCount[l - 1];
    nextIndex[l] = t.firstIndex[l];
  }
  memset(t.symbols, 0, sizeof(t.symbols));
  for (int i = 0; i < count; i++)
    if (lengths[i]) t.symbols[nextIndex[lengths[i]]++] = i;
  return true;
}

int ReferenceDecoder::symbol(Table& t) {
  // Read bit by bit: a code of length L is a prefix whose value lies below
  // the first code of length L+1 scaled down.
  uint32_t code = 0;
  uint32_t first = 0;   // first code of the current length
  uint32_t index = 0;   // index in symbols of that code
  for (int l = 1; l < 16; l++) {
    code = code << 1 | bits(1);
    uint32_t count = t.lengthCount[l];
    // Codes of length l run from first to first + count - 1. For lengths {2,2,1}, bit 0 gives
    // symbol 2, and bits 10 and 11 give symbols 0 and 1.
    if (code < first + count) return (int)t.symbols[index + (code - first)];
    index += count;
    first = (first + count) << 1;
  }
  // Reached only when a code is incomplete and the bits fall into its gap.
  err = "bit pattern without a code";
  return -1;
}

bool ReferenceDecoder::readTables() {
  // Headers start on a byte boundary; the bits skipped to reach it are ignored.
  bitPos = (bitPos + 7) & ~(size_t)7;
  uint32_t flags = bits(2);
  if (flags & 2) {
    err = "unexpected PPM block";
    return false;
  }
  // The low flag bit keeps the previous lengths as the base for the deltas below; otherwise the
  // base is all zeros.
  if (!(flags & 1)) memset(prevLengths, 0, sizeof(prevLengths));
  else
    seen.keepLengthHeaders++;
  // A pending low-distance repeat run does not survive a new header.
  lowDistPrev = 0;
  lowDistRepeat = 0;
  uint8_t lens[20];
  for (int i = 0; i < 20;) {
    uint32_t l = bits(4);
    // 15 is an escape: a following 0 means a real length 15, and any other z gives z + 2 zero
    // lengths, so z = 3 gives five.
    if (l != 15) {
      lens[i++] = (uint8_t)l;
      continue;
    }
    uint32_t z = bits(4);
    if (z == 0) {
      lens[i++] = 15;
      continue;
    }
    for (uint32_t k = 0; k < z + 2 && i < 20; k++) lens[i++] = 0;
  }
  if (!build(lenT, lens, 20)) return false;
  uint8_t t[404];
  for (int i = 0; i < 404;) {
    int s = symbol(lenT);
    if (s < 0) return false;
    // Symbols 0..15 add to the previous length modulo 16: a previous 14 with symbol 5 gives 3.
    if (s <= 15) {
      t[i] = (uint8_t)((s + prevLengths[i]) & 15);
      i++;
    } else if (s <= 17) {
      // 16 and 17 repeat the length before, 3..10 or 11..138 times; 18 and 19 below write zero
      // runs of the same sizes.
      uint32_t n = s == 16 ? bits(3) + 3 : bits(7) + 11;
      if (i == 0) {
        err = "length repeat at the start";
        return false;
      }
      for (uint32_t k = 0; k < n && i < 404; k++, i++) t[i] = t[i - 1];
    } else {
      uint32_t n = s == 18 ? bits(3) + 3 : bits(7) + 11;
      for (uint32_t k = 0; k < n && i < 404; k++) t[i++] = 0;
    }
  }
  // The 404 lengths split in order into 299 main, 60 distance, 17 low-distance and 28
  // repeat-length codes.
  if (!build(mainT, t, 299) || !build(distT, t + 299, 60) || !build(lowT, t + 359, 17) || !build(repT, t + 376, 28))
    return false;
  // Saved only after all four tables build, as the base for the next header's deltas.
  memcpy(prevLengths, t, 404);
  tablesValid = true;
  seen.tables++;
  // Tables that needed bits past the end count as a failure even though they were built.
  return !overrun;
}

bool ReferenceDecoder::copy(uint32_t length, uint32_t dist, std::vector<uint8_t>& out) {
  if (dist == 0 || dist > 0x400000 || dist > history.size()) {
    err = "match distance " + std::to_string(dist) + " out of reach (" + std::to_string(history.size()) + " bytes)";
    return false;
  }
  if (dist > seen.maxDistance) seen.maxDistance = dist;
  // Copying one byte at a time lets overlapping matches repeat bytes just written: distance 1 and
  // length 5 give five copies of the last byte.
  for (uint32_t i = 0; i < length; i++) {
    uint8_t b = history[history.size() - dist];
    history.push_back(b);
    out.push_back(b);
  }
  return true;
}

bool ReferenceDecoder::decodeEntry(const std::vector<uint8_t>& packed, bool solid, std::vector<uint8_t>& out,
                                   std::string& error) {
  data = packed.data();
  size = packed.size();
  bitPos = 0;
  overrun = false;
  err.clear();
  if (!solid) {
    tablesValid = false;
    memset(oldDist, 0, sizeof(oldDist));
    lastDist = lastLength = 0;
    memset(prevLengths, 0, sizeof(prevLengths));
    history.clear();
  } else if (tablesValid) {
    seen.keptTables++;
  }
  bool ok = true;
  // A solid entry reads a header only if the entry before left its tables invalid.
  if (!solid || !tablesValid) ok = readTables();
  while (ok) {
    if (overrun) {
      err = "stream ends without an end-of-entry mark";
      ok = false;
      break;
    }
    int s = symbol(mainT);
    if (s < 0) {
      ok = false;
    } else if (s < 256) {
      history.push_back((uint8_t)s);
      out.push_back((uint8_t)s);
      seen.literals++;
    } else if (s >= 271) {
      int i = s - 271;
      uint32_t length = LengthBase[i] + 3 + bits(LengthExtra[i]);
      int d = symbol(distT);
      if (d < 0) {
        ok = false;
        break;
      }
      // Distances are coded minus one. Slots up to 9 read all their extra bits raw; from slot 10
      // on, only the bits above the low 4 are raw, and the low 4 come from the low-distance table.
      uint32_t dist = DistBase[d] + 1, w = DistExtra[d];
      if (w > 0 && d <= 9) dist += bits(w);
      if (w > 0 && d >= 10) {
        if (w > 4) dist += bits(w - 4) << 4;
        if (lowDistRepeat > 0) {
          lowDistRepeat--;
          dist += lowDistPrev;
        } else {
          int v = symbol(lowT);
          if (v < 0) {
            ok = false;
            break;
          }
          // 16 reuses the previous low part for this distance and the next 15 that need one.
          if (v == 16) {
            lowDistRepeat = 15;
            dist += lowDistPrev;
            seen.lowDistRepeats++;
          } else {
            dist += v;
            lowDistPrev = v;
          }
        }
      }
      // Far distances add one to the length at 0x2000 and again at 0x40000, so a length-3 slot at
      // distance 0x2000 copies 4 bytes.
      if (dist >= 0x2000) length++;
      if (dist >= 0x40000) length++;
      oldDist[3] = oldDist[2];
      oldDist[2] = oldDist[1];
      oldDist[1] = oldDist[0];
      oldDist[0] = dist;
      lastDist = dist;
      lastLength = length;
      ok = copy(length, dist, out);
      seen.newMatches++;
    } else if (s == 256) {
      // One bit chooses a new header within the entry; otherwise the entry ends, and a second bit
      // tells whether the next solid entry must read new tables.
      if (bits(1)) {
        tablesValid = false;
        ok = readTables();
      } else {
        bool newTable = bits(1) != 0;
        tablesValid = !newTable;
        if (overrun) {
          err = "stream ends inside the end-of-entry mark";
          ok = false;
        } else if ((size * 8 - bitPos) >= 8) {
          err = "bytes left after the end-of-entry mark";
          ok = false;
        }
        break;
      }
    } else if (s == 257) {
      err = "filter record";
      ok = false;
    } else if (s == 258) {
      // With no match yet, the last length is 0 and nothing is copied.
      if (lastLength) ok = copy(lastLength, lastDist, out);
      seen.lastRepeats++;
    } else if (s <= 262) {
      int n = s - 259;
      uint32_t dist = oldDist[n];
      // Recent distance n moves to the front, and the ones before it each shift back one place.
      for (int k = n; k > 0; k--) oldDist[k] = oldDist[k - 1];
      oldDist[0] = dist;
      int j = symbol(repT);
      if (j < 0) {
        ok = false;
        break;
      }
      // Repeat lengths start at 2, one below new matches.
      uint32_t length = LengthBase[j] + 2 + bits(LengthExtra[j]);
      lastDist = dist;
      lastLength = length;
      ok = copy(length, dist, out);
      seen.repMatches++;
    } else {
      int k = s - 263;
      uint32_t dist = ShortDistBase[k] + 1 + bits(ShortDistExtra[k]);
      oldDist[3] = oldDist[2];
      oldDist[2] = oldDist[1];
      oldDist[1] = oldDist[0];
      oldDist[0] = dist;
      lastDist = dist;
      lastLength = 2;
      ok = copy(2, dist, out);
      seen.shortMatches++;
    }
  }
  if (ok && lowDistRepeat != 0) {
    // Legal for the format, but our encoder promises never to leave one.
    err = "low-distance repeat left pending at the end";
    ok = false;
  }
  error = err;
  return ok;
}
