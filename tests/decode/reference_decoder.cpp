#include "decode/reference_decoder.h"

#include <string.h>

#include "format/lz_format.h"

namespace lzref {

namespace {
const uint32_t Mask = 0x3FFFFF;
}  // namespace

RefDecoder::RefDecoder(FlushRule r) : rule(r), buffer(0x8000, 0), window(0x400000, 0) {
  // Before the first header every table is that of all-zero lengths.
  uint8_t zeros[404] = {};
  RefBuild(mainCodes, zeros, 299);
  RefBuild(distCodes, zeros, 60);
  RefBuild(lowDistCodes, zeros, 17);
  RefBuild(repLenCodes, zeros, 28);
  RefBuild(lengthCodes, zeros, 20);
}

uint32_t RefDecoder::byteAt(int32_t i) const { return i >= 0 && i < inputEnd ? buffer[i] : 0; }

uint32_t RefDecoder::peek16() const {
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

void RefBuild(RefHuff& t, const uint8_t* lengths, uint32_t count) {
  uint32_t lengthCount[16] = {};
  for (uint32_t i = 0; i < count; ++i) lengthCount[lengths[i]]++;
  lengthCount[0] = 0;
  t.symbols.assign(count, 0);
  uint32_t nextIndex[16];
  t.limit[0] = 0;
  t.firstIndex[0] = 0;
  nextIndex[0] = 0;
  uint32_t n = 0;
  for (uint32_t L = 1; L <= 15; ++L) {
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

uint32_t RefDecodePeek(const RefHuff& t, uint32_t peek, uint32_t* consumed) {
  uint32_t v = peek & 0xFFFE;
  uint32_t L = 15;
  for (uint32_t k = 1; k <= 14; ++k)
    if (v < t.limit[k]) {
      L = k;
      break;
    }
  *consumed = L;
  uint32_t index = ((v - t.limit[L - 1]) >> (16 - L)) + t.firstIndex[L];
  if (index >= t.symbolCount) index = 0;
  return t.symbols[index];
}

uint32_t RefDecoder::decodeSymbol(const RefHuff& t) {
  uint32_t L;
  uint32_t s = RefDecodePeek(t, peek16(), &L);
  skipBits(L);
  return s;
}

bool RefDecoder::refillInput() {
  int32_t left = inputEnd - bytePos;
  if (left < 0) return false;
  if (bytePos > 16384) {
    memmove(buffer.data(), buffer.data() + bytePos, (size_t)left);
    bytePos = 0;
    inputEnd = left;
  }
  int32_t m = (32768 - inputEnd) / 16 * 16;
  size_t avail = packed->size() - packedPos;
  int32_t n = (int32_t)(avail < (size_t)m ? avail : (size_t)m);
  if (n > 0) memcpy(buffer.data() + inputEnd, packed->data() + packedPos, (size_t)n);
  packedPos += (size_t)n;
  if (n > 0) inputEnd += n;
  inputBorder = inputEnd - 30;
  return true;
}

int32_t RefDecoder::nextPpmByte(PpmInput* in) {
  RefDecoder* d = (RefDecoder*)in->owner;
  if (d->bytePos > 32768 - 30) d->refillInput();
  return (int32_t)d->byteAt(d->bytePos++);
}

bool RefDecoder::decodePpmItem() {
  int32_t x = ppm.decodeByte();
  if (x < 0) return false;
  if ((uint32_t)x != ppmEscape) {
    window[decodePos++] = (uint8_t)x;
    unflushed++;
    return true;
  }
  int32_t e = ppm.decodeByte();
  if (e == 0) return readCodeTables();
  if (e == 2 || e == 3 || e < 0) return false;  // end of entry; filter records are not supported
  if (e == 4) {
    uint32_t distance = 0;
    for (int i = 0; i < 3; ++i) {
      int32_t b = ppm.decodeByte();
      if (b < 0) return false;
      distance = distance << 8 | (uint32_t)b;
    }
    int32_t length = ppm.decodeByte();
    if (length < 0) return false;
    copyMatch((uint32_t)length + 32, distance + 2);
  } else if (e == 5) {
    int32_t length = ppm.decodeByte();
    if (length < 0) return false;
    copyMatch((uint32_t)length + 4, 1);
  } else {
    window[decodePos++] = (uint8_t)ppmEscape;
    unflushed++;
  }
  return true;
}

bool RefDecoder::readCodeTables() {
  if (bytePos > inputEnd - 25)
    if (!refillInput()) return false;
  skipBits((8 - bitPos) % 8);
  uint32_t h = peek16();
  if (h & 0x8000) {
    blockKind = 1;
    ppm.input.next = ppm.input.end = nullptr;
    ppm.input.refill = nextPpmByte;
    ppm.input.owner = this;
    return ppm.startBlock(&ppmEscape) == PpmBlockReady;
  }
  blockKind = 0;
  lowDistPrev = 0;
  lowDistRepeat = 0;
  if (!(h & 0x4000)) memset(prevLengths, 0, sizeof prevLengths);
  skipBits(2);
  uint8_t lengths[20];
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
  RefBuild(lengthCodes, lengths, 20);
  uint8_t T[404];
  for (int i = 0; i < 404;) {
    if (bytePos > inputEnd - 5)
      if (!refillInput()) return false;
    uint32_t s = decodeSymbol(lengthCodes);
    if (s <= 15) {
      T[i] = (uint8_t)((s + prevLengths[i]) % 16);
      i++;
    } else if (s == 16 || s == 17) {
      uint32_t n = s == 16 ? readBits(3) + 3 : readBits(7) + 11;
      uint8_t prev = i > 0 ? T[i - 1] : 0;
      for (uint32_t k = 0; k < n && i < 404; ++k) T[i++] = prev;
    } else {
      uint32_t n = s == 18 ? readBits(3) + 3 : readBits(7) + 11;
      for (uint32_t k = 0; k < n && i < 404; ++k) T[i++] = 0;
    }
  }
  tablesValid = true;
  if (bytePos > inputEnd) return false;
  RefBuild(mainCodes, T, 299);
  RefBuild(distCodes, T + 299, 60);
  RefBuild(lowDistCodes, T + 359, 17);
  RefBuild(repLenCodes, T + 376, 28);
  memcpy(prevLengths, T, 404);
  return true;
}

bool RefDecoder::readBlockEnd() {
  uint32_t h = peek16();
  bool newTable, endOfEntry;
  if (h & 0x8000) {
    newTable = true;
    endOfEntry = false;
    skipBits(1);
  } else {
    endOfEntry = true;
    newTable = (h & 0x4000) != 0;
    skipBits(2);
  }
  tablesValid = !newTable;
  if (endOfEntry) return false;
  if (newTable) return readCodeTables();
  return true;
}

void RefDecoder::copyMatch(uint32_t length, uint32_t distance) {
  uint32_t src = decodePos - distance;
  for (uint32_t i = 0; i < length; ++i) {
    window[decodePos] = window[src & Mask];
    decodePos = (decodePos + 1) & Mask;
    src = (src + 1) & Mask;
  }
  unflushed += length;
}

void RefDecoder::writeLimited(const uint8_t* data, uint32_t size) {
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
      writeLimited(window.data() + from, 0x400000 - from);
      writeLimited(window.data(), to);
    }
  } else if (unflushed > 0) {
    if (from + unflushed <= 0x400000) {
      writeLimited(window.data() + from, unflushed);
    } else {
      writeLimited(window.data() + from, 0x400000 - from);
      writeLimited(window.data(), from + unflushed - 0x400000);
    }
  }
  flushedPos = decodePos;
  unflushed = 0;
}

void RefDecoder::decodeEntry(const std::vector<uint8_t>& data, int version, bool solid, int64_t size,
                             std::vector<uint8_t>& output) {
  metFilterRecord = false;
  if (version != 29 && version != 36) return;
  packed = &data;
  packedPos = 0;
  out = &output;
  destSize = size;
  if (!solid) {
    tablesValid = false;
    memset(oldDist, 0, sizeof oldDist);
    lastDist = lastLength = 0;
    memset(prevLengths, 0, sizeof prevLengths);
    decodePos = flushedPos = 0;
    unflushed = 0;
    ppmEscape = 2;
  }
  bytePos = bitPos = 0;
  writtenSize = 0;
  inputEnd = 0;
  inputBorder = 0;
  if (!refillInput()) return;
  if (!solid || !tablesValid)
    if (!readCodeTables()) return;

  for (;;) {
    decodePos &= Mask;
    if (bytePos > inputBorder)
      if (!refillInput()) break;
    bool flushDue = rule == FlushRule::Original
                        ? flushedPos != decodePos && ((flushedPos - decodePos) & Mask) < 260
                        : unflushed > 0x400000 - 300;
    if (flushDue) {
      flushWindow();
      if (writtenSize > destSize) return;
    }
    if (blockKind == 1) {
      if (!decodePpmItem()) break;
      continue;
    }
    uint32_t s = decodeSymbol(mainCodes);
    if (s < 256) {
      window[decodePos++] = (uint8_t)s;
      unflushed++;
    } else if (s >= 271) {
      uint32_t i = s - 271;
      uint32_t length = LengthBase[i] + 3;
      if (LengthExtra[i] > 0) length += readBits(LengthExtra[i]);
      uint32_t d = decodeSymbol(distCodes);
      uint32_t distance = DistBase[d] + 1;
      uint32_t w = DistExtra[d];
      if (w > 0 && d <= 9) distance += readBits(w);
      if (w > 0 && d >= 10) {
        if (w > 4) distance += readBits(w - 4) * 16;
        if (lowDistRepeat > 0) {
          lowDistRepeat--;
          distance += lowDistPrev;
        } else {
          uint32_t v = decodeSymbol(lowDistCodes);
          if (v == 16) {
            lowDistRepeat = 15;
            distance += lowDistPrev;
          } else {
            distance += v;
            lowDistPrev = v;
          }
        }
      }
      if (distance >= 0x2000) length += 1;
      if (distance >= 0x40000) length += 1;
      oldDist[3] = oldDist[2];
      oldDist[2] = oldDist[1];
      oldDist[1] = oldDist[0];
      oldDist[0] = distance;
      lastDist = distance;
      lastLength = length;
      copyMatch(length, distance);
    } else if (s == 256) {
      if (!readBlockEnd()) break;
    } else if (s == 257) {
      metFilterRecord = true;  // filter records are not applied here
      break;
    } else if (s == 258) {
      if (lastLength != 0) copyMatch(lastLength, lastDist);
    } else if (s <= 262) {
      uint32_t n = s - 259;
      uint32_t distance = oldDist[n];
      for (uint32_t k = n; k > 0; --k) oldDist[k] = oldDist[k - 1];
      oldDist[0] = distance;
      uint32_t j = decodeSymbol(repLenCodes);
      uint32_t length = LengthBase[j] + 2;
      if (LengthExtra[j] > 0) length += readBits(LengthExtra[j]);
      lastDist = distance;
      lastLength = length;
      copyMatch(length, distance);
    } else {
      uint32_t k = s - 263;
      uint32_t distance = ShortDistBase[k] + 1 + readBits(ShortDistExtra[k]);
      oldDist[3] = oldDist[2];
      oldDist[2] = oldDist[1];
      oldDist[1] = oldDist[0];
      oldDist[0] = distance;
      lastDist = distance;
      lastLength = 2;
      copyMatch(2, distance);
    }
  }
  flushWindow();
}

}  // namespace lzref
