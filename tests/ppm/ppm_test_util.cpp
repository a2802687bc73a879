/*
 * Builds the inputs and the harness the PPM round-trip tests share. Seeded generators make
 * text-like, binary-like, random and heavy-byte data, drawing only from an Rng seeded with their
 * seed argument. EncodeEntries drives one PpmEncoder over a list of entries and routes each
 * entry's output into its own vector. DecodeEntry reads a packed stream back through a PpmModel
 * and interprets the escape sequences into a window. ExpectDecodes and RoundTrip join the two for
 * one non-solid entry and report mismatches as gtest failures.
 */
#include "ppm/ppm_test_util.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace ppmtest {

namespace {

// TextLike and BinaryLike draw from this vocabulary. Its order matters to TextLike, whose skewed
// choice favours the earlier words.
const char* const Words[] = {
    "the",     "of",      "and",    "to",      "in",       "is",      "that",    "for",     "it",     "as",
    "with",    "be",      "on",     "not",     "this",     "by",      "are",     "or",      "file",   "from",
    "program", "license", "may",    "under",   "software", "copy",    "any",     "which",   "you",    "version",
    "source",  "code",    "work",   "terms",   "GNU",      "General", "Public",  "without", "data",   "each",
    "archive", "entry",   "window", "decoder", "context",  "model",   "symbol",  "escape",  "byte",   "table",
    "install", "folder",  "setup",  "path",    "memory",   "order",   "block",   "stream",  "header", "value"};
const size_t WordCount = sizeof Words / sizeof Words[0];

void Append(Bytes& out, const char* s) { out.insert(out.end(), s, s + strlen(s)); }

// PointAt installs this as the input's refill. It adds no bytes and returns 0, which the header
// describes as the model reading zeros past the stream's end.
int32_t ZerosAfterEnd(PpmInput*) { return 0; }

}  // namespace

Bytes TextLike(uint64_t seed, size_t size) {
  Rng r(seed);
  Bytes out;
  std::vector<size_t> paragraphStarts;
  while (out.size() < size) {
    // Now and then a paragraph from earlier again (licences, changelogs).
    if (paragraphStarts.size() > 4 && r.below(8) == 0) {
      size_t from = paragraphStarts[r.below((uint32_t)paragraphStarts.size())];
      size_t length = 200 + r.below(2000);
      // The copy stops at the requested size and never reads past what is already written, so a
      // copy from near the end gives fewer than `length` bytes.
      for (size_t k = 0; k < length && from + k < out.size() && out.size() < size; ++k) out.push_back(out[from + k]);
      Append(out, "\n\n");
      continue;
    }
    // Only newly written paragraphs are recorded, so every copy begins at an original paragraph,
    // never at a repeated one.
    paragraphStarts.push_back(out.size());
    uint32_t sentences = 1 + r.below(6);
    for (uint32_t s = 0; s < sentences; ++s) {
      uint32_t words = 3 + r.below(14);
      for (uint32_t w = 0; w < words; ++w) {
        // Skewed: low indexes far more often.
        uint32_t a = r.below((uint32_t)WordCount), b = r.below((uint32_t)WordCount);
        const char* word = Words[a < b ? a : b];
        if (w == 0) {
          // Capitalises a lowercase first letter by subtracting 32. A word that already begins
          // with a capital passes unchanged.
          out.push_back((uint8_t)(word[0] >= 'a' ? word[0] - 32 : word[0]));
          Append(out, word + 1);
        } else {
          Append(out, word);
        }
        // Between words a comma comes 1 time in 12, otherwise a space. The extra space on the next
        // line can also follow the sentence's last word.
        if (w + 1 < words) out.push_back(r.below(12) == 0 ? ',' : ' ');
        if (r.below(10) == 0) out.push_back(' ');
      }
      Append(out, r.below(5) == 0 ? ".\n" : ". ");
    }
    Append(out, "\n\n");
  }
  // A paragraph and its trailing "\n\n" can run past `size`, so the result is cut back to exactly
  // `size`.
  out.resize(size);
  return out;
}

Bytes BinaryLike(uint64_t seed, size_t size) {
  Rng r(seed);
  Bytes out;
  // The counter only grows (by 1 to 16 per record), so records carry rising 4-byte values. The
  // pointer-like values are multiples of 4 from 0x00401000 on.
  uint32_t counter = 0x1000;
  while (out.size() < size) {
    switch (r.below(5)) {
      case 0:  // records
        for (uint32_t k = 0; k < 8; ++k) {
          counter += 1 + r.below(16);
          // Little-endian: the lowest byte is written first.
          for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(counter >> (8 * i)));
          uint32_t ptr = 0x00401000 + r.below(0x4000) * 4;
          for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(ptr >> (8 * i)));
        }
        break;
      case 1:  // opcode-like pairs
        for (uint32_t k = 0; k < 24; ++k) {
          static const uint8_t ops[] = {0x8B, 0x89, 0xE8, 0x48, 0x83, 0xC3, 0x55, 0x5D};
          out.push_back(ops[r.below(8)]);
          out.push_back((uint8_t)(0xC0 + r.below(16)));
        }
        break;
      case 2:  // padding
        out.insert(out.end(), 16 + r.below(300), 0);
        break;
      case 3:  // strings
        Append(out, Words[r.below((uint32_t)WordCount)]);
        out.push_back(0);
        break;
      default:  // a stretch from earlier
        // Copies start only once more than 1000 bytes exist, at a position below size - 500.
        // Copying byte by byte lets a copy run on into the bytes it is itself appending.
        if (out.size() > 1000) {
          size_t from = r.below((uint32_t)(out.size() - 500));
          for (size_t k = 0; k < 64 + r.below(400); ++k) out.push_back(out[from + k]);
        }
        break;
    }
  }
  out.resize(size);
  return out;
}

Bytes RandomBytes(uint64_t seed, size_t size) {
  Rng r(seed);
  Bytes out(size);
  // Each byte is the low 8 bits of one r.next().
  for (uint8_t& b : out) b = (uint8_t)r.next();
  return out;
}

Bytes FullOf(uint8_t heavy, uint64_t seed, size_t size) {
  Rng r(seed);
  Bytes out;
  while (out.size() < size) {
    // Out of four equal choices, one writes a run of 1 to 600 `heavy` bytes, one writes a single
    // `heavy` byte, and two write a random byte, which may also be `heavy`.
    uint32_t k = r.below(4);
    if (k == 0)
      out.insert(out.end(), 1 + r.below(600), heavy);
    else if (k == 1)
      out.push_back(heavy);
    else
      out.push_back((uint8_t)r.next());
  }
  out.resize(size);
  return out;
}

namespace {
// The sink's context is fixed at construction; each entry's bytes go where
// the pointer behind it points.
void Route(void* context, const uint8_t* data, size_t size) {
  // `context` is &target in EncodeEntries, and EncodeEntries changes `target` before each entry.
  // Output therefore lands in whichever vector `target` names when the encoder emits it.
  Bytes* b = *static_cast<Bytes**>(context);
  b->insert(b->end(), data, data + size);
}
}  // namespace

std::vector<Bytes> EncodeEntries(const std::vector<Bytes>& entries, bool solid, const EncodeOptions& o,
                                 PpmEncoderStats* stats) {
  std::vector<Bytes> packed(entries.size());
  Bytes* target = nullptr;
  // One encoder serves all entries, so that model state can carry over between solid entries.
  PpmEncoder encoder(o.order, o.memoryMb, Route, &target);
  EXPECT_TRUE(encoder.usable());
  encoder.setMatches(o.matches);
  for (size_t i = 0; i < entries.size(); ++i) {
    target = &packed[i];
    // The first entry always starts the model afresh, whatever `solid` says.
    encoder.startEntry(solid && i > 0);
    const Bytes& e = entries[i];
    // Feeds pieces of `feedPiece` bytes, the last one shorter. An empty entry gets no feed() call
    // at all, only startEntry and finishEntry.
    for (size_t at = 0; at < e.size(); at += o.feedPiece)
      encoder.feed(e.data() + at, e.size() - at < o.feedPiece ? e.size() - at : o.feedPiece);
    encoder.finishEntry();
  }
  if (stats) *stats = encoder.stats();
  return packed;
}

Bytes EncodeOne(const Bytes& data, const EncodeOptions& o, PpmEncoderStats* stats) {
  return EncodeEntries({data}, false, o, stats)[0];
}

void PointAt(PpmModel& model, const Bytes& packed) {
  model.input.next = packed.data();
  model.input.end = packed.data() + packed.size();
  model.input.refill = ZerosAfterEnd;
  model.input.owner = nullptr;
}

Ended DecodeEntry(PpmModel& model, const Bytes& packed, uint32_t* escape, Bytes& window, size_t maxOutput) {
  PointAt(model, packed);
  // The block header comes first, and startBlock may replace *escape with the stream's own escape
  // byte.
  if (model.startBlock(escape) != PpmBlockReady) return Ended::ModelFailed;
  size_t start = window.size();
  for (;;) {
    // Checked before each symbol, so output can overshoot `maxOutput` by one repeat (up to 287
    // bytes) or one run (up to 259) before TooLong is returned.
    if (window.size() - start > maxOutput) return Ended::TooLong;
    int32_t x = model.decodeByte();
    if (x < 0) return Ended::ModelFailed;
    if ((uint32_t)x != *escape) {
      window.push_back((uint8_t)x);
      continue;
    }
    int32_t e = model.decodeByte();
    if (e < 0) return Ended::ModelFailed;
    switch (e) {
      case 0:
      case 3:
        return Ended::BadEscape;
      case 2:
        return Ended::Entry;
      case 4: {
        int32_t b[4];
        for (int32_t& v : b)
          if ((v = model.decodeByte()) < 0) return Ended::ModelFailed;
        // The distance is three big-endian bytes plus 2, and the length is the fourth byte plus
        // 32. For example, bytes 0,0,1,0 give distance 3 and length 32.
        size_t distance = ((size_t)b[0] << 16 | (size_t)b[1] << 8 | (size_t)b[2]) + 2;
        size_t length = (size_t)b[3] + 32;
        // The distance may reach into earlier solid entries' output, because `window` holds them
        // too, but not before the window's first byte.
        if (distance > window.size()) return Ended::BadRepeat;
        // Bytes are copied one at a time, so a distance shorter than the length repeats a pattern:
        // distance 2 with length 32 repeats the last two bytes 16 times.
        for (size_t k = 0; k < length; ++k) window.push_back(window[window.size() - distance]);
        break;
      }
      case 5: {
        int32_t v = model.decodeByte();
        if (v < 0) return Ended::ModelFailed;
        if (window.empty()) return Ended::BadRepeat;
        // Repeats the last byte v + 4 times, which is 4 to 259 for a byte value.
        for (int32_t k = 0; k < v + 4; ++k) window.push_back(window.back());
        break;
      }
      default:
        // Values 1 and 6 and above stand for one copy of the escape byte itself.
        window.push_back((uint8_t)*escape);
        break;
    }
  }
}

uint32_t ExpectDecodes(PpmModel& model, const Bytes& packed, const Bytes& data) {
  uint32_t escape = 2;
  Bytes out;
  // Allowing one byte more than `data` lets a decoder that runs long reach the size check instead
  // of being stopped exactly at the limit.
  Ended end = DecodeEntry(model, packed, &escape, out, data.size() + 1);
  EXPECT_EQ(end, Ended::Entry);
  EXPECT_EQ(out.size(), data.size());
  if (out != data) {
    size_t k = 0;
    while (k < out.size() && k < data.size() && out[k] == data[k]) ++k;
    ADD_FAILURE() << "first difference at byte " << k << " of " << data.size();
  }
  return escape;
}

size_t RoundTrip(const Bytes& data, const EncodeOptions& o, PpmEncoderStats* stats) {
  Bytes packed = EncodeOne(data, o, stats);
  PpmModel model;
  ExpectDecodes(model, packed, data);
  // HasFailure covers every failure so far in the current test. After one failure, later RoundTrip
  // calls in the same test also return 0.
  return testing::Test::HasFailure() ? 0 : packed.size();
}

}  // namespace ppmtest
