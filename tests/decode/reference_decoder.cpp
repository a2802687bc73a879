/*
 * Decodes LZ entries, and the PPM blocks mixed into them, the plain way, so the fast decoder can
 * be compared with it and streams can be held to stricter rules. Packed bytes are copied into a 32
 * KiB buffer and read most significant bit first through peek16, with canonical Huffman tables
 * built by RefBuild. readCodeTables chooses per block between LZ items and a PpmModel that reads
 * bytes through nextPpmByte. Both kinds of item write into a 4 MiB window, which flushWindow
 * copies to the output, cut at destSize. decodeEntry is called once per entry in order, because
 * solid entries keep the window, distances and tables; broken keeps the first problem met, and
 * decodeChecked turns it into a verdict.
 */
#include "decode/reference_decoder.h"

#include <string.h>

#include "format/lz_format.h"

namespace lzref {

namespace {
// Mask wraps positions in the window, which works because Window is a power of two.
const uint32_t Window = 0x400000;
const uint32_t Mask = Window - 1;
// The longest item a block can hold: an LZ match of 258 + 2, a PPM repeat
// of 255 + 32 bytes.
const uint32_t LongestItem = 287;
}  // namespace

// Sets up a 32 KiB input buffer and a zero-filled window.
RefDecoder::RefDecoder(FlushRule r) : rule(r), buffer(0x8000, 0), window(Window, 0) {
  // Before the first header every table is that of all-zero lengths.
  uint8_t zeros[404] = {};
  // An all-zero table decodes any pattern as 15 bits to symbol 0, marked as having no code.
  RefBuild(mainCodes, zeros, 299);
  RefBuild(distCodes, zeros, 60);
  RefBuild(lowDistCodes, zeros, 17);
  RefBuild(repLenCodes, zeros, 28);
  RefBuild(lengthCodes, zeros, 20);
}

void RefDecoder::breaks(const char* what) {
  // Only the first problem is kept, so decodeChecked reports the earliest one.
  if (broken.empty()) broken = what;
}

// The buffer holds the packed bytes from packedPos - inputEnd on.
uint64_t RefDecoder::bitsConsumed() const {
  return ((uint64_t)packedPos - (uint64_t)inputEnd + (uint64_t)bytePos) * 8 + (uint64_t)bitPos;
}

// Bytes outside the buffered range read as 0 instead of reaching past the buffer.
uint32_t RefDecoder::byteAt(int32_t i) const { return i >= 0 && i < inputEnd ? buffer[i] : 0; }

uint32_t RefDecoder::peek16() const {
  // Takes 24 bits from bytePos and drops bitPos leading bits: at bitPos 3 the shift is 5, leaving
  // the 16 bits that start at bit 3 of the current byte.
  uint32_t v = byteAt(bytePos) << 16 | byteAt(bytePos + 1) << 8 | byteAt(bytePos + 2);
  return (v >> (8 - bitPos)) & 0xFFFF;
}

void RefDecoder::skipBits(uint32_t n) {
  bitPos += n;
  bytePos += bitPos / 8;
  bitPos %= 8;
}

uint32_t RefDecoder::readBits(uint32_t n) {
  uint32_t v = peek16() >> (16 - n);
  skipBits(n);
  return v;
}

// limit[L] is the first left-justified 16-bit pattern past the codes of length L, firstIndex[L] is
// where symbols of length L start in symbols, and symbols lists the coded symbols by length, then
// by value.
void RefBuild(RefHuff& t, const uint8_t* lengths, uint32_t count) {
  uint32_t* lengthCount = t.lengthCount;
  for (uint32_t L = 0; L < 16; ++L) lengthCount[L] = 0;
  for (uint32_t i = 0; i < count; ++i) lengthCount[lengths[i]]++;
  // Length 0 means no code, so those symbols take no place in the code space.
  lengthCount[0] = 0;
  t.symbols.assign(count, 0);
  uint32_t nextIndex[16];
  t.limit[0] = 0;
  t.firstIndex[0] = 0;
  nextIndex[0] = 0;
  uint32_t n = 0;
  for (uint32_t L = 1; L <= 15; ++L) {
    // n is the next free code one bit longer. With one 1-bit and one 2-bit code, limit[1] is
    // 0x8000 and limit[2] is 0xC000, so patterns from 0xC000 up have no code.
    n = 2 * (n + lengthCount[L]);
    uint32_t lim = n << (15 - L);
    t.limit[L] = lim > 0xFFFF ? 0xFFFF : lim;
    t.firstIndex[L] = t.firstIndex[L - 1] + lengthCount[L - 1];
    nextIndex[L] = t.firstIndex[L];
  }
  for (uint32_t i = 0; i < count; ++i)
    if (lengths[i]) t.symbols[nextIndex[lengths[i]]++] = i;
  t.symbolCount = count;
}

bool RefOversubscribed(const RefHuff& t) {
  // Kraft's sum in units of 2^-15: a prefix code never exceeds 2^15.
  uint32_t kraft = 0;
  // Each code of length L takes 2^(15 - L) units.
  for (uint32_t L = 1; L <= 15; ++L) kraft += t.lengthCount[L] << (15 - L);
  return kraft > 1u << 15;
}

uint32_t RefDecodePeek(const RefHuff& t, uint32_t peek, uint32_t* consumed, bool* assigned) {
  // Codes are at most 15 bits long, so the last peeked bit is dropped.
  uint32_t v = peek & 0xFFFE;
  uint32_t L = 15;
  // The first length whose limit lies above the pattern is the code's length; a pattern above
  // every limit up to 14 is taken as 15 bits.
  for (uint32_t k = 1; k <= 14; ++k)
    if (v < t.limit[k]) {
      L = k;
      break;
    }
  *consumed = L;
  // The codes of length L follow one another from limit[L - 1] on.
  uint32_t offset = (v - t.limit[L - 1]) >> (16 - L);
  // The pattern has a code only if it falls within the lengthCount[L] codes of that length.
  if (assigned) *assigned = offset < t.lengthCount[L];
  uint32_t index = offset + t.firstIndex[L];
  // An index past the table falls back to entry 0, so an unassigned pattern still yields a symbol.
  if (index >= t.symbolCount) index = 0;
  return t.symbols[index];
}

uint32_t RefDecoder::decodeSymbol(const RefHuff& t) {
  uint32_t L;
  bool assigned;
  // The bits are consumed and the symbol returned even when the pattern has no code, and decoding
  // goes on with it.
  uint32_t s = RefDecodePeek(t, peek16(), &L, &assigned);
  if (!assigned) breaks("a bit pattern without a code");
  skipBits(L);
  return s;
}

void RefDecoder::build(RefHuff& t, const uint8_t* lengths, uint32_t count) {
  RefBuild(t, lengths, count);
  // Over-subscription is only recorded; the table is used as built.
  if (RefOversubscribed(t)) breaks("an over-subscribed code");
}

bool RefDecoder::refillInput() {
  // A negative count means reading has run past the buffered data, which ends the entry.
  int32_t left = inputEnd - bytePos;
  if (left < 0) return false;
  // Once more than 16384 bytes are consumed, the unread rest moves to the front to make room.
  if (bytePos > 16384) {
    memmove(buffer.data(), buffer.data() + bytePos, (size_t)left);
    bytePos = 0;
    inputEnd = left;
  }
  // Fills the room left, rounded down to a multiple of 16: with 100 bytes buffered, 32656 more are
  // taken.
  int32_t m = (32768 - inputEnd) / 16 * 16;
  size_t avail = packed->size() - packedPos;
  int32_t n = (int32_t)(avail < (size_t)m ? avail : (size_t)m);
  if (n > 0) memcpy(buffer.data() + inputEnd, packed->data() + packedPos, (size_t)n);
  packedPos += (size_t)n;
  if (n > 0) inputEnd += n;
  // The main loop refills once bytePos passes this point, 30 bytes before the buffered end.
  inputBorder = inputEnd - 30;
  return true;
}

int32_t RefDecoder::nextPpmByte(PpmInput* in) {
  // The PPM model's byte source shares bytePos with the bit reader, so when the model gives way to
  // LZ tables the bit reader resumes at the byte after the model's last one.
  RefDecoder* d = (RefDecoder*)in->owner;
  // Refills near the buffer's end; past the data's end, bytes read as 0.
  if (d->bytePos > 32768 - 30) d->refillInput();
  return (int32_t)d->byteAt(d->bytePos++);
}

void RefDecoder::literal(uint8_t b) {
  // produced counts every byte decoded since the last non-solid start and bounds the distances
  // copyMatch accepts; unflushed counts bytes not yet written out.
  window[decodePos] = b;
  decodePos = (decodePos + 1) & Mask;
  unflushed++;
  produced++;
}

bool RefDecoder::decodePpmItem() {
  int32_t x = ppm.decodeByte();
  if (x < 0) return false;
  // Any byte other than the escape byte is a literal. After the escape byte, the next decoded byte
  // selects the command.
  if ((uint32_t)x != ppmEscape) {
    literal((uint8_t)x);
    return true;
  }
  int32_t e = ppm.decodeByte();
  switch (e) {
    case 0:
      return readCodeTables();
    case 2:
      endMark = true;
      return false;
    case 3:
      metFilterRecord = true;
      breaks("a filter record");
      return false;
    case 4: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; ++i) {
        int32_t b = ppm.decodeByte();
        if (b < 0) return false;
        distance = distance << 8 | (uint32_t)b;
      }
      int32_t length = ppm.decodeByte();
      if (length < 0) return false;
      // Three bytes give the distance, most significant first, and one gives the length: bytes 0,
      // 0, 5 and then 10 copy 42 bytes from 7 back.
      copyMatch((uint32_t)length + 32, distance + 2);
      return true;
    }
    case 5: {
      int32_t length = ppm.decodeByte();
      if (length < 0) return false;
      // Copies a run of the last byte, 4 to 259 bytes long.
      copyMatch((uint32_t)length + 4, 1);
      return true;
    }
    default:
      if (e < 0) return false;
      literal((uint8_t)ppmEscape);  // any other byte: the escape byte was meant
      return true;
  }
}

bool RefDecoder::readCodeTables() {
  // Makes sure 25 bytes are buffered before the header and the 20 length-code lengths are read.
  if (bytePos > inputEnd - 25)
    if (!refillInput()) return false;
  // Tables start on a byte boundary.
  skipBits((8 - bitPos) % 8);
  uint32_t h = peek16();
  // A set top bit starts a PPM block, and the model gets nextPpmByte as its byte source.
  if (h & 0x8000) {
    blockKind = 1;
    ppm.input.next = ppm.input.end = nullptr;
    ppm.input.refill = nextPpmByte;
    ppm.input.owner = this;
    return ppm.startBlock(&ppmEscape) == PpmBlockReady;
  }
  blockKind = 0;
  // Low-distance state starts afresh with every LZ table.
  lowDistPrev = 0;
  lowDistRepeat = 0;
  // With 0x4000 set, the new lengths are deltas on the previous ones; otherwise they are deltas on
  // zeros.
  if (h & 0x4000)
    seen.keepLengthHeaders++;
  else
    memset(prevLengths, 0, sizeof prevLengths);
  skipBits(2);
  uint8_t lengths[20];
  // Reads twenty 4-bit lengths in which 15 is an escape: 15 then 0 is the length 15, and 15 then z
  // is z + 2 zeros, so 15, 3 gives 5 zeros.
  for (int i = 0; i < 20;) {
    uint32_t L = readBits(4);
    if (L != 15) {
      lengths[i++] = (uint8_t)L;
    } else {
      uint32_t z = readBits(4);
      if (z == 0) {
        lengths[i++] = 15;
      } else {
        for (uint32_t k = 0; k < z + 2 && i < 20; ++k) lengths[i++] = 0;
      }
    }
  }
  build(lengthCodes, lengths, 20);
  uint8_t T[404];
  // 404 lengths cover the four codes: main 299, distance 60, low distance 17, repeat length 28.
  for (int i = 0; i < 404;) {
    if (bytePos > inputEnd - 5)
      if (!refillInput()) return false;
    uint32_t s = decodeSymbol(lengthCodes);
    if (s <= 15) {
      // Symbols 0 to 15 add to the previous table's length mod 16: a previous 9 and symbol 10 give
      // 3.
      T[i] = (uint8_t)((s + prevLengths[i]) % 16);
      i++;
    } else if (s == 16 || s == 17) {
      // 16 repeats the previous length 3 to 10 times and 17 repeats it 11 to 138 times; 18 and 19
      // write as many zeros. Every run stops at the end of the array.
      uint32_t n = s == 16 ? readBits(3) + 3 : readBits(7) + 11;
      if (i == 0) breaks("a length repeat at the start of a table");
      uint8_t prev = i > 0 ? T[i - 1] : 0;
      for (uint32_t k = 0; k < n && i < 404; ++k) T[i++] = prev;
    } else {
      uint32_t n = s == 18 ? readBits(3) + 3 : readBits(7) + 11;
      for (uint32_t k = 0; k < n && i < 404; ++k) T[i++] = 0;
    }
  }
  tablesValid = true;
  // If the lengths ran past the buffered data, the old codes stay in place.
  if (bytePos > inputEnd) return false;
  build(mainCodes, T, 299);
  build(distCodes, T + 299, 60);
  build(lowDistCodes, T + 359, 17);
  build(repLenCodes, T + 376, 28);
  // The new lengths become the base for the next delta-coded table.
  memcpy(prevLengths, T, 404);
  seen.tables++;
  return true;
}

// Symbol 256: a 1 bit means new tables follow within the entry; a 0 bit
// ends the entry, and the bit after it says whether the next (solid) entry
// starts with new tables.
bool RefDecoder::readBlockEnd() {
  if (readBits(1)) {
    tablesValid = false;
    return readCodeTables();
  }
  tablesValid = readBits(1) == 0;
  endMark = true;
  return false;
}

void RefDecoder::copyMatch(uint32_t length, uint32_t distance) {
  // A bad distance is only recorded; the copy still runs from the zero-filled or older window
  // bytes.
  if (distance == 0 || distance > Window || distance > produced) breaks("a match reaching before the data");
  if (distance > seen.maxDistance) seen.maxDistance = distance;
  uint32_t src = decodePos - distance;
  // Copies byte by byte, so an overlapping copy repeats: distance 1 with length 5 writes the last
  // byte five times.
  for (uint32_t i = 0; i < length; ++i) {
    window[decodePos] = window[src & Mask];
    decodePos = (decodePos + 1) & Mask;
    src = (src + 1) & Mask;
  }
  unflushed += length;
  produced += length;
}

bool RefDecoder::flushDue() const {
  // Under the Original rule, a flush happens when decodePos has come within 260 bytes of
  // flushedPos going round the window.
  if (rule == FlushRule::Original) return flushedPos != decodePos && ((flushedPos - decodePos) & Mask) < 260;
  // Otherwise a flush happens when fewer than 287 bytes of the window are free: 4194100 unflushed
  // bytes leave 204, so it flushes, while 4194000 leave 304, so it waits.
  return Window - unflushed < LongestItem;
}

void RefDecoder::writeLimited(const uint8_t* data, uint32_t size) {
  // writtenSize grows by the full size even when the output is cut, so it exceeds destSize once a
  // flush is cut short, which the main loop takes as the stop.
  if (writtenSize < destSize) {
    int64_t n = destSize - writtenSize < size ? destSize - writtenSize : size;
    out->insert(out->end(), data, data + n);
    writtenSize += size;
  }
}

void RefDecoder::flushWindow() {
  uint32_t from = flushedPos, to = decodePos;
  if (rule == FlushRule::Original) {
    // From flushedPos up to decodePos, as positions: equal means nothing.
    if (from <= to) {
      writeLimited(window.data() + from, to - from);
    } else {
      writeLimited(window.data() + from, Window - from);
      writeLimited(window.data(), to);
    }
  } else if (unflushed > 0) {
    if (from + unflushed <= Window) {
      writeLimited(window.data() + from, unflushed);
    } else {
      writeLimited(window.data() + from, Window - from);
      writeLimited(window.data(), from + unflushed - Window);
    }
  }
  flushedPos = decodePos;
  unflushed = 0;
}

bool RefDecoder::decodeLzItem() {
  uint32_t s = decodeSymbol(mainCodes);
  if (s < 256) {
    literal((uint8_t)s);
    seen.literals++;
  } else if (s >= 271) {
    // Length slots 271 to 298 give LengthBase + 3 plus their extra bits.
    uint32_t i = s - 271;
    uint32_t length = LengthBase[i] + 3;
    if (LengthExtra[i] > 0) length += readBits(LengthExtra[i]);
    uint32_t d = decodeSymbol(distCodes);
    uint32_t distance = DistBase[d] + 1;
    uint32_t w = DistExtra[d];
    // Slots up to 9 read all their extra bits directly.
    if (w > 0 && d <= 9) distance += readBits(w);
    if (w > 0 && d >= 10) {
      // From slot 10 on, the extra bits above the low four are read directly, and the low four
      // come from the low-distance code.
      if (w > 4) distance += readBits(w - 4) * 16;
      if (lowDistRepeat > 0) {
        lowDistRepeat--;
        distance += lowDistPrev;
      } else {
        uint32_t v = decodeSymbol(lowDistCodes);
        // Symbol 16 reuses the previous low bits for this match and the next 15 that need them,
        // without changing lowDistPrev.
        if (v == 16) {
          lowDistRepeat = 15;
          distance += lowDistPrev;
          seen.lowDistRepeats++;
        } else {
          distance += v;
          lowDistPrev = v;
        }
      }
    }
    // Far matches are longer: coded length 3 at distance 0x50000 copies 5 bytes.
    if (distance >= 0x2000) length += 1;
    if (distance >= 0x40000) length += 1;
    // A new distance pushes the four remembered ones back, dropping the oldest.
    oldDist[3] = oldDist[2];
    oldDist[2] = oldDist[1];
    oldDist[1] = oldDist[0];
    oldDist[0] = distance;
    lastDist = distance;
    lastLength = length;
    copyMatch(length, distance);
    seen.newMatches++;
  } else if (s == 256) {
    return readBlockEnd();
  } else if (s == 257) {
    metFilterRecord = true;
    breaks("a filter record");
    return false;
  } else if (s == 258) {
    // Before any match since the last non-solid start, nothing is copied.
    if (lastLength != 0) copyMatch(lastLength, lastDist);
    seen.lastRepeats++;
  } else if (s <= 262) {
    uint32_t n = s - 259;
    uint32_t distance = oldDist[n];
    // The chosen distance moves to the front and those before it move back one: with n = 2, a, b,
    // c, d become c, a, b, d.
    for (uint32_t k = n; k > 0; --k) oldDist[k] = oldDist[k - 1];
    oldDist[0] = distance;
    uint32_t j = decodeSymbol(repLenCodes);
    uint32_t length = LengthBase[j] + 2;
    if (LengthExtra[j] > 0) length += readBits(LengthExtra[j]);
    lastDist = distance;
    lastLength = length;
    copyMatch(length, distance);
    seen.repMatches++;
  } else {
    uint32_t k = s - 263;
    // Short matches copy 2 bytes, at distances from 1 to 256.
    uint32_t distance = ShortDistBase[k] + 1 + readBits(ShortDistExtra[k]);
    oldDist[3] = oldDist[2];
    oldDist[2] = oldDist[1];
    oldDist[1] = oldDist[0];
    oldDist[0] = distance;
    lastDist = distance;
    lastLength = 2;
    copyMatch(2, distance);
    seen.shortMatches++;
  }
  return true;
}

void RefDecoder::decodeEntry(const std::vector<uint8_t>& data, int version, bool solid, int64_t size,
                             std::vector<uint8_t>& output) {
  metFilterRecord = false;
  endMark = false;
  broken.clear();
  packed = &data;
  packedPos = 0;
  bytePos = bitPos = 0;
  inputEnd = 0;
  inputBorder = 0;
  // Other versions produce nothing and leave the output untouched.
  if (version != 29 && version != 36) return;
  out = &output;
  destSize = size;
  // A non-solid entry forgets the window, distances, lengths and PPM escape byte; a solid one
  // keeps all of them.
  if (!solid) {
    tablesValid = false;
    memset(oldDist, 0, sizeof oldDist);
    lastDist = lastLength = 0;
    memset(prevLengths, 0, sizeof prevLengths);
    decodePos = flushedPos = 0;
    unflushed = 0;
    ppmEscape = 2;
    produced = 0;
  } else if (tablesValid) {
    seen.keptTables++;
  }
  writtenSize = 0;
  if (!refillInput()) return;
  // Tables are read at the start unless a solid entry carries over valid ones.
  if (!solid || !tablesValid)
    if (!readCodeTables()) return;

  for (;;) {
    decodePos &= Mask;
    if (bytePos > inputBorder)
      if (!refillInput()) break;
    if (flushDue()) {
      flushWindow();
      // Past the size limit, the entry stops without its final flush, since everything allowed is
      // already written.
      if (writtenSize > destSize) return;
    }
    // Each item returns false on an end mark, a filter record or data that cannot be read.
    if (!(blockKind == 1 ? decodePpmItem() : decodeLzItem())) break;
  }
  flushWindow();
}

bool RefDecoder::decodeChecked(const std::vector<uint8_t>& data, bool solid, std::vector<uint8_t>& output,
                               std::string& error) {
  decodeEntry(data, 29, solid, INT64_MAX, output);
  uint64_t dataBits = (uint64_t)data.size() * 8;
  // Checks in order that an end mark was met, that it was read within the data, and that fewer
  // than 8 bits follow it, so only padding to the byte's end may remain.
  if (!endMark)
    breaks("no end mark");
  else if (bitsConsumed() > dataBits)
    breaks("the data ends before its end mark does");
  else if (dataBits - bitsConsumed() >= 8)
    breaks("bytes left after the end mark");
  // A low-distance repeat still pending at the end is refused even when the end mark is fine.
  if (lowDistRepeat != 0) breaks("a low-distance repeat left pending");
  error = broken;
  return broken.empty();
}

}  // namespace lzref
