// The compressor's front: takes an entry's bytes in pieces of any size,
// keeps up to two windows of them in one buffer that slides by a whole
// window when full (so memory stays fixed however long the entry), runs the
// level's parse over what has arrived and passes finished bytes on.
#include "kaz/lz/lz_encoder.h"

#include <string.h>

#include "kaz/lz/block_split.h"
#include "kaz/lz/lz_encoder_state.h"

namespace kazlz {

const LevelParams& ParamsForLevel(int level) {
  // depth nice lazy lazyLimit good all hash h3 chain far optimal tree passes segment block
  static const LevelParams table[5] = {
      {4, 32, false, 0, 0, false, 15, 0, 16, true, false, false, 1, 0, 32768},
      {8, 48, true, 16, 8, true, 16, 14, 16, true, false, false, 1, 0, 32768},
      {16, 96, true, 32, 16, true, 16, 14, 16, true, false, false, 1, 0, 32768},
      {8, 64, false, 0, 0, false, 20, 0, 22, false, true, true, 1, 65536, 32768},
      {48, 192, false, 0, 0, true, 20, 0, 22, false, true, true, 2, 65536, 32768}};
  if (level < 1) level = 1;
  if (level > 5) level = 5;
  return table[level - 1];
}

}  // namespace kazlz

using namespace kazlz;

void LzEncoderImpl::flushTokens() {
  std::vector<size_t> ends;
  if (!tokens.empty()) SplitTokens(tokens.data(), tokens.size(), ends);
  size_t from = 0;
  for (size_t end : ends) {
    writer.writeTokens(tokens.data() + from, end - from);
    from = end;
  }
  tokens.clear();
  flushBytes();
}

void LzEncoderImpl::flushBytes() {
  std::vector<uint8_t>& bytes = writer.out.bytes;
  if (!bytes.empty()) sink(context, bytes.data(), bytes.size());
  bytes.clear();
}

void LzEncoderImpl::slide() {
  const int32_t delta = (int32_t)WindowSize;
  memmove(buf.data(), buf.data() + delta, (size_t)(filled - delta));
  filled -= delta;
  pos -= delta;
  insertedTo = insertedTo > delta ? insertedTo - delta : 0;
  historyTo = historyTo > delta ? historyTo - delta : 0;
  histStart = histStart > delta ? histStart - delta : 0;
  if (params->tree)
    tree.slide(delta);
  else
    chain.slide(delta);
  if (params->longMatches) far.slide(delta);
}

// Puts the window-only bytes into the match finder once the bytes after
// them are there to compare with (all of them at the end). False while some
// are still waiting for those bytes.
bool LzEncoderImpl::takeHistory(bool final) {
  if (pos >= historyTo) return true;
  int32_t end = final ? historyTo : filled - Lookahead;
  if (end > historyTo) end = historyTo;
  if (end <= pos) return false;
  if (params->tree) {
    for (int32_t p = pos; p < end; p++) {
      uint32_t maxLen = (uint32_t)(filled - p);
      if (maxLen > MaxMatchLength) maxLen = MaxMatchLength;
      if (maxLen >= 4) tree.insertOnly(buf.data(), p, lowest(p), maxLen, params->depth, params->nice);
    }
  } else {
    insertUpTo(end);
  }
  pos = end;
  return pos >= historyTo;
}

void LzEncoderImpl::process(bool final) {
  if (!takeHistory(final)) return;
  if (!params->optimal) {
    int32_t end = final ? filled : filled - Lookahead;
    if (end <= pos) return;
    if (params->longMatches) far.scan(buf.data(), filled, histStart);
    ParseLazy(*this, end);
    return;
  }
  for (;;) {
    int32_t avail = filled - pos;
    int32_t seg = (int32_t)params->segment;
    if (avail >= seg + Lookahead)
      ParseOptimalSegment(*this, pos + seg);
    else if (final && avail > 0)
      ParseOptimalSegment(*this, avail > seg ? pos + seg : filled);
    else
      break;
  }
}

LzEncoder::LzEncoder(int level, EncoderSink sink, void* context) : impl(new LzEncoderImpl) {
  impl->params = &ParamsForLevel(level);
  impl->sink = sink;
  impl->context = context;
  impl->buf.assign(65536 + 16, 0);  // grows with the data, up to BufferSize
  impl->reps.clear();
  if (impl->params->tree)
    impl->tree.init(impl->params->hashBits);
  else
    impl->chain.init(impl->params->hashBits, impl->params->hash3Bits, impl->params->chainBits);
  if (impl->params->longMatches) impl->far.init(18);
  impl->prices.defaults();
}

LzEncoder::~LzEncoder() { delete impl; }

void LzEncoder::startEntry(bool solid) {
  LzEncoderImpl& e = *impl;
  if (e.entryOpen) finishEntry();
  e.entryOpen = true;
  if (!solid) {
    e.histStart = e.pos;
    e.reps.clear();
  }
  e.writer.startEntry(solid);
}

void LzEncoder::addFilterRecord(const uint8_t* record, size_t size) {
  LzEncoderImpl& e = *impl;
  if (!e.entryOpen) startEntry(false);
  e.tokens.push_back(kazlz::Token{0, 0, kazlz::TokFilter, 0});
  for (size_t i = 0; i < size; ++i) e.tokens.push_back(kazlz::Token{record[i], 0, kazlz::TokRecordByte, 0});
}

uint32_t LzEncoder::unparsedBytes() const {
  // Window-only bytes reach the decoder before this coder's next item.
  int32_t from = impl->pos > impl->historyTo ? impl->pos : impl->historyTo;
  return impl->entryOpen ? (uint32_t)(impl->filled - from) : 0;
}

void LzEncoderImpl::append(const uint8_t* data, size_t size, bool history) {
  while (size > 0) {
    if (filled == BufferSize) slide();
    size_t want = (size_t)filled + (size < (size_t)BufferSize ? size : (size_t)BufferSize) + 16;
    if (want > buf.size() && buf.size() < (size_t)BufferSize + 16) {
      size_t grown = buf.size() * 2;
      if (grown < want) grown = want;
      if (grown > (size_t)BufferSize / 4) grown = (size_t)BufferSize + 16;  // no more copies of a large buffer
      buf.resize(grown, 0);
      if (params->tree) tree.reserve(grown);
    }
    size_t room = buf.size() - 16 - (size_t)filled;
    size_t n = size < room ? size : room;
    memcpy(buf.data() + filled, data, n);
    filled += (int32_t)n;
    if (history) historyTo = filled;
    data += n;
    size -= n;
    process(false);
  }
}

void LzEncoder::feed(const uint8_t* data, size_t size) {
  if (!impl->entryOpen) startEntry(false);
  impl->append(data, size, false);
}

void LzEncoder::addHistory(const uint8_t* data, size_t size) {
  if (!impl->entryOpen) startEntry(false);
  impl->append(data, size, true);
}

void LzEncoder::endBlock() {
  LzEncoderImpl& e = *impl;
  if (!e.entryOpen) startEntry(false);
  e.process(true);
  e.flushTokens();
  e.writer.endBlock();
  e.flushBytes();
}

void LzEncoder::finishEntry(bool endMark) {
  LzEncoderImpl& e = *impl;
  if (!e.entryOpen) startEntry(false);
  e.process(true);
  e.flushTokens();
  if (endMark) e.writer.finishEntry();
  e.flushBytes();
  e.entryOpen = false;
}
