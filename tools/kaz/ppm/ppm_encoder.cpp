// The PPM compressor. Coding a symbol mirrors PpmModel::decodeByte: the same
// walk through the contexts and the same model steps, with the interval
// found from the symbol instead of from the code value. Around it: the
// entry's bytes in a buffer with a window of history, a hash index of that
// history for repeats, and the price the model paid for every byte, which
// decides whether a repeat is cheaper as an escape sequence.
#include "kaz/ppm/ppm_encoder.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "decode/ppm_model.h"
#include "decode/ppm_tree.h"
#include "format/lz_format.h"
#include "format/ppm_format.h"

namespace {

const uint32_t RangeTop = 1u << 24;
const uint32_t RangeBottom = 1u << 15;

// The decoder's window: a repeat may reach back at most this far.
const uint32_t MatchMaxDistance = MaxDistance;

const size_t Lookahead = PpmMatchMaxLength + 64;  // bytes kept ahead of the coder while streaming
// The escape byte is chosen from an entry's first 4 MiB, so the coder waits
// for them (or the entry's end); that also makes the output independent of
// how the entry is cut into feed() calls.
const size_t EscapeSample = (size_t)4 << 20;
const size_t CodeChunk = EscapeSample;  // bytes collected before the coder runs
const size_t History = MatchMaxDistance;  // bytes kept behind the coder
const uint32_t HashBits = 20;
const uint32_t ChainMask = MatchMaxDistance - 1;
// Deeper chains find the longer of several copies of a passage that text
// corpora repeat (licences, changelog entries); 32 gains about 0.2 % on
// them over 8, and more gains next to nothing.
const uint32_t ChainDepth = 32;
const uint32_t HashedBytes = PpmMatchMinLength;  // a repeat is found by its first 32 bytes

// Prices in 1/16 bit.
const uint32_t PriceShift = 4;
// A repeat is coded as such when the model's likely price for its bytes
// exceeds the escape sequence's price by this margin, which stands for the
// bytes after it: the model sees the escape sequence, not the repeated
// bytes, so the next few bytes are predicted from short contexts only.
const uint32_t RepeatMargin = 56 << PriceShift;
// What the model is taken to pay for a byte it never saw (coded by LZ):
// a repeat of such bytes is judged as if they cost this much.
const uint16_t HistoryPrice = 6 << PriceShift;

}  // namespace

const uint32_t StartMatchPrice = 48 << PriceShift;
const uint32_t StartRunPrice = 24 << PriceShift;

struct PpmEncoderImpl {
  PpmTree tree;
  uint32_t order = 0, orderCode = 0, megabytes = 0;
  EncoderSink sink = nullptr;
  void* context = nullptr;
  bool usable = false;
  bool matchesOn = true;
  bool modelLive = false;  // a model exists that a solid entry continues
  uint32_t escape = PpmDefaultEscape;  // the decoder's escape byte
  PpmEncoderStats stats = {};

  // Range encoder.
  uint32_t low = 0, range = 0;
  std::vector<uint8_t> out;
  uint64_t outTotal = 0;  // bytes coded in this block so far (for prices)

  // The entry's bytes: history from histStart, coded up to pos, then the
  // bytes not yet coded.
  std::vector<uint8_t> buf;
  std::vector<uint16_t> price;  // per byte of buf below pos
  size_t pos = 0;
  size_t histStart = 0;  // first byte a repeat may reach
  size_t hashedTo = 0;   // positions below this are in the index
  // The index: hash chains over the window, by stream position + 1 (low
  // 32 bits; a stale or wrapped entry fails the distance checks).
  uint64_t base = 0;            // stream position of buf[0]
  std::vector<uint32_t> head;   // hash of 32 bytes -> latest position
  std::vector<uint32_t> chain;  // position -> the one before it with that hash
  bool blockOpen = false;
  bool solidEntry = false;  // the decoder keeps its escape byte (and model) for the next block
  bool escapeKnown = true;  // the decoder's escape byte is `escape`
  uint32_t lastDistance = 0;
  uint32_t matchPrice = StartMatchPrice;  // running estimate of an escape-4 sequence
  uint32_t runPrice = StartRunPrice;      // and of an escape-5 sequence
  // A filter record waiting for the coder to reach the entry's first byte.
  std::vector<uint8_t> record;

  // --- range encoder ---
  void normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= RangeTop) {
        if (range >= RangeBottom) return;
        range = (0u - low) & (RangeBottom - 1);
      }
      out.push_back((uint8_t)(low >> 24));
      ++outTotal;
      range <<= 8;
      low <<= 8;
    }
  }
  void encode(uint32_t from, uint32_t to, uint32_t scale) {
    range /= scale;
    low += from * range;
    range *= to - from;
    normalize();
  }
  void encodeBinary(uint32_t from, uint32_t to) {
    range >>= PpmBinTotalBits;
    low += from * range;
    range *= to - from;
    normalize();
  }
  void flushCoder() {
    for (int i = 0; i < 4; ++i) {
      out.push_back((uint8_t)(low >> 24));
      low <<= 8;
    }
  }
  // Bits spent so far, in 1/16 bit: the bytes out and what the range has
  // narrowed since the last one.
  uint64_t spent() const {
    uint32_t top = 31 - (uint32_t)__builtin_clz(range | 1);
    uint32_t fraction = (uint32_t)(((uint64_t)range << (31 - top)) >> 27) & 15;
    return (outTotal << 7) + ((32u << PriceShift) - ((top << PriceShift) + fraction));
  }

  // --- the model ---
  void encodeSymbol(uint32_t c);
  bool encodeMasked(uint32_t c);

  // --- blocks and entries ---
  void startBlock();
  void chooseEscape(bool solid, uint32_t* chosen, bool* changed);
  void codeBytes(size_t limit);
  void emitBytes() {
    if (!out.empty()) sink(context, out.data(), out.size());
    out.clear();
  }
  void slide();
  void index(size_t to);
  uint32_t hashAt(size_t p) const;
  uint32_t matchLength(size_t p, size_t from, size_t limit) const;
  uint64_t likelyPrice(size_t from, uint32_t distance, uint32_t length) const;
  void codeLiteral(uint8_t b);
  // Codes every byte held and ends the block with escape, `command`
  // (new tables, or the end of the entry).
  void closeBlock(uint32_t command) {
    if (!blockOpen) startBlock();
    codeBytes(buf.size());
    encodeSymbol(escape);
    encodeSymbol(command);
    flushCoder();
    blockOpen = false;
    slide();
    emitBytes();
  }
};

// --- one symbol ---

void PpmEncoderImpl::encodeSymbol(uint32_t c) {
  PpmTree& t = tree;
  uint32_t ctx = t.minContext;
  uint32_t n = t.numStats(ctx);
  if (n != 1) {
    uint32_t p = t.stats(ctx), scale = t.summFreq(ctx);
    uint32_t from = t.freq(p);
    if (t.symbol(p) == c) {
      encode(0, from, scale);
      t.takeFirst(ctx, scale);
    } else {
      for (;;) {
        if (--n == 0) {
          encode(from, scale, scale);
          t.escapeFrom(ctx);
          break;
        }
        p += PpmStateSize;
        if (t.symbol(p) == c) {
          encode(from, from + t.freq(p), scale);
          t.takeLater(ctx, p);
          break;
        }
        from += t.freq(p);
      }
    }
  } else {
    uint16_t* bs = t.binProbability(ctx);
    if (t.symbol(PpmTree::oneState(ctx)) == c) {
      encodeBinary(0, *bs);
      t.binHit(ctx, bs);
    } else {
      encodeBinary(*bs, PpmBinScale);
      t.binMiss(ctx, bs);
    }
  }
  while (!t.foundState)
    if (!encodeMasked(c)) return;
  t.afterSymbol();
}

// Escaping until `c` is found; the root holds every symbol, so this ends
// there at the latest. False only if the tree lost that property.
bool PpmEncoderImpl::encodeMasked(uint32_t c) {
  PpmTree& t = tree;
  uint32_t ctx = t.minContext, n;
  do {
    ++t.orderFall;
    ctx = t.minContext = t.suffix(ctx);
    if (!ctx) return false;
  } while ((n = t.numStats(ctx)) <= t.numMasked);
  uint32_t unmasked = n - t.numMasked;
  uint32_t escFreq;
  PpmSee* see = t.escapeEstimate(ctx, unmasked, &escFreq);
  uint32_t candidates[256];
  uint32_t found = 0, total = 0, at = 0, from = 0;
  for (uint32_t p = t.stats(ctx); n > 0 && found < unmasked; --n, p += PpmStateSize) {
    if (t.charMask[t.symbol(p)] == t.escCount) continue;
    if (t.symbol(p) == c) {
      at = p;
      from = total;
    }
    total += t.freq(p);
    candidates[found++] = p;
  }
  uint32_t scale = escFreq + total;
  if (at) {
    encode(from, from + t.freq(at), scale);
    t.maskedHit(ctx, see, at);
  } else {
    encode(total, scale, scale);
    t.maskedMiss(ctx, see, candidates, found, scale);
  }
  return true;
}

// --- blocks ---

uint32_t PpmCodableOrder(uint32_t order) {
  if (order < PpmMinOrder) order = PpmMinOrder;
  if (order > PpmMaxOrder) order = PpmMaxOrder;
  if (order <= 16) return order;
  return 16 + (order - 16) / 3 * 3;
}

uint32_t PpmOrderCode(uint32_t order) {
  order = PpmCodableOrder(order);
  return order <= 16 ? order - 1 : 16 + (order - 16) / 3 - 1;
}

// The escape byte for the bytes about to be coded: the least frequent one
// of the next EscapeSample bytes; the present one when it is as rare.
void PpmEncoderImpl::chooseEscape(bool solid, uint32_t* chosen, bool* changed) {
  uint32_t current = solid ? escape : PpmDefaultEscape;
  uint64_t counts[256] = {};
  size_t end = buf.size() - pos > EscapeSample ? pos + EscapeSample : buf.size();
  for (size_t i = pos; i < end; ++i) ++counts[buf[i]];
  uint32_t best = current;
  for (uint32_t b = 0; b < 256; ++b)
    if (counts[b] < counts[best]) best = b;
  *chosen = best;
  *changed = best != escape || !solid;
  if (!solid && best == PpmDefaultEscape) *changed = false;  // a non-solid entry starts with it
}

void PpmEncoderImpl::startBlock() {
  bool restart = !solidEntry || !modelLive;
  uint32_t chosen;
  bool changed;
  chooseEscape(solidEntry, &chosen, &changed);
  if (!escapeKnown) changed = true;
  uint32_t flags = PpmBlockFlag;
  if (restart) flags |= PpmRestart | orderCode;
  if (changed) flags |= PpmNewEscape;
  out.push_back((uint8_t)flags);
  if (restart) out.push_back((uint8_t)PpmByteOfMemoryMb(megabytes));
  if (changed) out.push_back((uint8_t)chosen);
  escape = chosen;
  if (restart) tree.start(order);
  modelLive = true;
  escapeKnown = true;
  solidEntry = true;  // later blocks of the entry continue
  low = 0;
  range = 0xFFFFFFFF;
  outTotal = 0;
  blockOpen = true;
}

// --- repeats ---

uint32_t PpmEncoderImpl::hashAt(size_t p) const {
  uint64_t h = 0;
  for (uint32_t i = 0; i < HashedBytes; i += 8) {
    uint64_t w;
    memcpy(&w, buf.data() + p + i, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  }
  return (uint32_t)(h >> (64 - HashBits));
}

// Adds the positions below `to` whose 32 bytes are all in the buffer.
void PpmEncoderImpl::index(size_t to) {
  if (buf.size() < HashedBytes) return;
  size_t last = buf.size() - HashedBytes;
  if (to > last + 1) to = last + 1;
  for (; hashedTo < to; ++hashedTo) {
    uint32_t& h = head[hashAt(hashedTo)];
    uint32_t at = (uint32_t)(base + hashedTo);
    chain[at & ChainMask] = h;
    h = at + 1;
  }
}

uint32_t PpmEncoderImpl::matchLength(size_t p, size_t from, size_t limit) const {
  uint32_t n = 0;
  while (n < limit && buf[from + n] == buf[p + n]) ++n;
  return n;
}

// What the model paid (or would have paid) for the bytes a repeat copies,
// as the likely price of coding them again (a repeat shorter than its distance copies its own
// pattern).
uint64_t PpmEncoderImpl::likelyPrice(size_t from, uint32_t distance, uint32_t length) const {
  uint64_t sum = 0;
  for (uint32_t k = 0; k < length; ++k) sum += price[from + (distance >= length ? k : k % distance)];
  return sum;
}

void PpmEncoderImpl::codeLiteral(uint8_t b) {
  uint64_t before = spent();
  encodeSymbol(b);
  if (b == escape) {
    encodeSymbol(PpmEscLiteral);
    ++stats.literalEscapes;
  }
  uint64_t cost = spent() - before;
  price[pos] = (uint16_t)(cost > 0xFFFF ? 0xFFFF : cost);
  stats.literalPrice += cost;
  ++stats.literals;
  ++pos;
}

// Codes the bytes up to `limit` (which leaves Lookahead bytes unless the
// entry is ending).
void PpmEncoderImpl::codeBytes(size_t limit) {
  if (price.size() < buf.size()) price.resize(buf.size());
  if (!record.empty()) {
    // Its bytes go through the model as they are: the decoder reads them
    // with the model after escape, 3, and never as escape sequences.
    encodeSymbol(escape);
    encodeSymbol(PpmEscFilter);
    for (uint8_t b : record) encodeSymbol(b);
    record.clear();
    ++stats.filterRecords;
  }
  while (pos < limit) {
    size_t left = buf.size() - pos;
    uint32_t bestLength = 0, bestDistance = 0;
    if (matchesOn && left >= PpmRunMinLength) {
      index(pos);
      uint32_t maxLength = left < PpmMatchMaxLength ? (uint32_t)left : PpmMatchMaxLength;
      // A run of the previous byte.
      if (pos > histStart) {
        uint32_t n = matchLength(pos, pos - 1, left < PpmRunMaxLength ? left : PpmRunMaxLength);
        if (n >= PpmRunMinLength) {
          bestLength = n;
          bestDistance = 1;
        }
      }
      // The last repeat's distance, then the index.
      if (left >= PpmMatchMinLength) {
        size_t back = pos - histStart < MatchMaxDistance ? pos - histStart : MatchMaxDistance;
        auto consider = [&](uint32_t distance) {
          if (distance < PpmMatchMinDistance || distance > back) return;
          uint32_t n = matchLength(pos, pos - distance, maxLength);
          if (n >= PpmMatchMinLength && n > bestLength) {
            bestLength = n;
            bestDistance = distance;
          }
        };
        if (lastDistance) consider(lastDistance);
        if (pos + HashedBytes <= buf.size()) {
          uint32_t now = (uint32_t)(base + pos) + 1, cand = head[hashAt(pos)], previous = 0;
          for (uint32_t depth = 0; cand && depth < ChainDepth && bestLength < maxLength; ++depth) {
            uint32_t distance = now - cand;
            if (distance <= previous || distance > back) break;
            consider(distance);
            previous = distance;
            cand = chain[(cand - 1) & ChainMask];
          }
        }
      }
    }
    bool take = false;
    if (bestLength) {
      uint64_t literal = likelyPrice(pos - bestDistance, bestDistance, bestLength);
      uint32_t repeat = (bestDistance == 1 ? runPrice : matchPrice) + RepeatMargin;
      take = literal > repeat;
    }
    if (!take) {
      codeLiteral(buf[pos]);
      continue;
    }
    uint64_t before = spent();
    encodeSymbol(escape);
    if (bestDistance == 1) {
      encodeSymbol(PpmEscRun);
      encodeSymbol(bestLength - PpmRunMinLength);
      ++stats.runs;
      stats.runBytes += bestLength;
    } else {
      uint32_t d = bestDistance - PpmMatchMinDistance;
      encodeSymbol(PpmEscMatch);
      encodeSymbol(d >> 16 & 0xFF);
      encodeSymbol(d >> 8 & 0xFF);
      encodeSymbol(d & 0xFF);
      encodeSymbol(bestLength - PpmMatchMinLength);
      lastDistance = bestDistance;
      ++stats.matches;
      stats.matchedBytes += bestLength;
    }
    uint64_t cost = spent() - before;
    stats.repeatPrice += cost;
    uint32_t& estimate = bestDistance == 1 ? runPrice : matchPrice;
    estimate = (uint32_t)((estimate * 7 + (cost > 0xFFFFF ? 0xFFFFF : cost)) / 8);
    // Repeated bytes keep the price the model would pay for them, not the
    // repeat's share: a later copy of them is then judged by what coding it
    // without a repeat would cost.
    for (uint32_t k = 0; k < bestLength; ++k) price[pos + k] = price[pos - bestDistance + k];
    pos += bestLength;
  }
}

// Drops history beyond the window so the buffer stays bounded.
void PpmEncoderImpl::slide() {
  if (pos < 2 * History + CodeChunk) return;
  size_t drop = pos - History;
  buf.erase(buf.begin(), buf.begin() + (ptrdiff_t)drop);
  price.erase(price.begin(), price.begin() + (ptrdiff_t)(drop < price.size() ? drop : price.size()));
  pos -= drop;
  histStart = histStart > drop ? histStart - drop : 0;
  hashedTo = hashedTo > drop ? hashedTo - drop : 0;
  base += drop;
}

// --- the public face ---

PpmEncoder::PpmEncoder(uint32_t order, uint32_t memoryMb, EncoderSink sink, void* context)
    : impl(new PpmEncoderImpl) {
  PpmEncoderImpl& e = *impl;
  e.order = PpmCodableOrder(order);
  e.orderCode = PpmOrderCode(e.order);
  e.megabytes = memoryMb < 1 ? 1 : memoryMb > 256 ? 256 : memoryMb;
  e.sink = sink;
  e.context = context;
  e.usable = e.tree.mem.reserve(PpmMemoryOfByte(PpmByteOfMemoryMb(e.megabytes)));
  e.head.assign((size_t)1 << HashBits, 0);
  e.chain.assign((size_t)MatchMaxDistance, 0);
}

PpmEncoder::~PpmEncoder() { delete impl; }

bool PpmEncoder::usable() const { return impl->usable; }
void PpmEncoder::setMatches(bool on) { impl->matchesOn = on; }
const PpmEncoderStats& PpmEncoder::stats() const {
  impl->stats.restarts = impl->tree.restarts;
  return impl->stats;
}
uint32_t PpmEncoder::order() const { return impl->order; }

void PpmEncoder::startEntry(bool solid) {
  PpmEncoderImpl& e = *impl;
  e.solidEntry = solid;
  e.blockOpen = false;
  if (!solid) {
    // Stream positions go on, so the index's old entries lie too far back.
    e.base += e.buf.size();
    e.buf.clear();
    e.price.clear();
    e.pos = e.histStart = e.hashedTo = 0;
    e.lastDistance = 0;
    // So are the estimates learnt from the files before: an entry that
    // starts afresh packs the same whatever was packed before it (kaz a
    // packs files on several threads, each with its own encoders).
    e.matchPrice = StartMatchPrice;
    e.runPrice = StartRunPrice;
  }
  // A solid entry may reach back into the previous one, as the decoder's
  // window does.
}

void PpmEncoder::addFilterRecord(const uint8_t* record, size_t size) {
  PpmEncoderImpl& e = *impl;
  // The record names its block from the decoder's position when it is
  // read, so it must be coded before any of the entry's bytes.
  if (!e.usable || e.pos != e.buf.size()) return;
  e.record.assign(record, record + size);
}

void PpmEncoder::feed(const uint8_t* data, size_t size) {
  PpmEncoderImpl& e = *impl;
  if (!e.usable) return;
  e.buf.insert(e.buf.end(), data, data + size);
  if (e.buf.size() - e.pos < CodeChunk + Lookahead) return;
  if (!e.blockOpen) e.startBlock();
  e.codeBytes(e.buf.size() - Lookahead);
  e.slide();
  e.emitBytes();
}

void PpmEncoder::addHistory(const uint8_t* data, size_t size) {
  PpmEncoderImpl& e = *impl;
  if (!e.usable || size == 0) return;
  if (e.pos != e.buf.size()) return;  // bytes still to code: not between blocks
  e.price.resize(e.buf.size());
  e.buf.insert(e.buf.end(), data, data + size);
  e.price.resize(e.buf.size(), HistoryPrice);
  e.pos = e.buf.size();
  e.slide();
}

void PpmEncoder::endBlock() {
  PpmEncoderImpl& e = *impl;
  if (!e.usable) return;
  if (!e.blockOpen && e.pos == e.buf.size() && e.record.empty()) return;
  e.closeBlock(PpmEscNewTables);
}

void PpmEncoder::forgetStream() {
  PpmEncoderImpl& e = *impl;
  e.modelLive = false;
  e.escapeKnown = false;
  // Between entries: every byte is coded, so the whole window goes.
  e.base += e.buf.size();
  e.buf.clear();
  e.price.clear();
  e.pos = e.histStart = e.hashedTo = 0;
  e.lastDistance = 0;
}

void PpmEncoder::finishEntry(bool endMark) {
  PpmEncoderImpl& e = *impl;
  if (!e.usable) return;
  if (!endMark) {
    e.slide();
    return;
  }
  e.closeBlock(PpmEscEnd);
}
