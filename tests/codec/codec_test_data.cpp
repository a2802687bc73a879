/*
 * Builds deterministic test inputs from the seeded Rng: random bytes, word-based text, and binary
 * made of pointer-like records, zero runs, single random bytes and copies of earlier stretches.
 * Concat joins parts. CompressEntries runs one LzEncoder over a list of entries and clears the
 * Collector before each one, so every entry's packed bytes come back separately while the encoder
 * keeps its state from entry to entry.
 */
#include "codec/codec_test_data.h"

namespace codectest {

Bytes RandomBytes(uint64_t seed, size_t size) {
  Rng r(seed);
  Bytes b(size);
  for (auto& x : b) x = (uint8_t)r.next();
  return b;
}

Bytes TextLike(uint64_t seed, size_t size) {
  static const char* words[] = {"the",   "archive", "entry",   "window", "match", "of",      "and",  "a",
                                "file",  "install", "program", "data",   "to",    "in",      "is",   "block",
                                "table", "length",  "code",    "with",   "for",   "decoder", "size", "bytes"};
  Rng r(seed);
  std::string s;
  while (s.size() < size) {
    s += words[r.below(24)];
    uint32_t k = r.below(20);
    // Of every 20 draws, one ends a sentence with a line break and one adds a comma.
    s += k == 0 ? ".\n" : k == 1 ? ", " : " ";
  }
  // The last word and separator may overshoot, so the string is cut to exactly size bytes.
  s.resize(size);
  return Bytes(s.begin(), s.end());
}

Bytes BinaryLike(uint64_t seed, size_t size) {
  Rng r(seed);
  Bytes b;
  uint32_t ptr = 0x401000;
  while (b.size() < size) {
    switch (r.below(4)) {
      case 0:  // a record: tag, pointer, small count
        b.push_back(0xE8);
        // The pointer grows by a multiple of 4 from 0 to 252, so successive records carry nearby,
        // rising values stored little-endian.
        ptr += r.below(64) * 4;
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(ptr >> (8 * i)));
        b.push_back((uint8_t)r.below(8));
        b.push_back(0);
        b.push_back(0);
        break;
      case 1:
        for (uint32_t i = r.below(24); i > 0; i--) b.push_back(0);
        break;
      case 2:
        b.push_back((uint8_t)r.next());
        break;
      default:
        if (b.size() > 64) {  // an older stretch again, slightly changed
          // from lies at most 5000 bytes before the end: with 100 bytes, below(99) gives 0..98 and
          // from lands on 1..99.
          size_t from = b.size() - 1 - r.below((uint32_t)b.size() - 1 < 5000 ? (uint32_t)b.size() - 1 : 5000);
          // Copies 4 to 43 bytes forward; bytes appended here can be read again later in the same
          // copy, like an overlapping match.
          for (uint32_t i = 4 + r.below(40); i > 0 && from < b.size(); i--) b.push_back(b[from++]);
        }
        break;
    }
  }
  b.resize(size);
  return b;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<Bytes> CompressEntries(int level, const std::vector<EntryInput>& entries, size_t piece) {
  Collector c;
  std::vector<Bytes> packed;
  LzEncoder enc(level, Collector::Sink, &c);
  for (const EntryInput& e : entries) {
    c.bytes.clear();
    enc.startEntry(e.solid);
    // A piece of 0 feeds the whole entry in one call; an empty entry gets step 1, so no feed
    // happens but the entry is still started and finished.
    size_t step = piece ? piece : (e.data.empty() ? 1 : e.data.size());
    for (size_t at = 0; at < e.data.size(); at += step)
      enc.feed(e.data.data() + at, e.data.size() - at < step ? e.data.size() - at : step);
    enc.finishEntry();
    // The Collector holds only this entry's output because it was cleared at the start of the
    // iteration.
    packed.push_back(c.bytes);
  }
  return packed;
}

}  // namespace codectest
