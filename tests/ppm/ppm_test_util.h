// What the PPM tests share: generated inputs, the encoder run over whole
// entries, and a reference interpreter of the escape codes, so that a round
// trip checks the whole stream (model bytes and escape sequences alike).
#pragma once
#include <stdint.h>

#include <vector>

#include "codec/codec_test_data.h"  // Rng
#include "decode/ppm_model.h"
#include "kaz/ppm/ppm_encoder.h"

namespace ppmtest {

typedef std::vector<uint8_t> Bytes;

using codectest::Rng;

// Sentences over a vocabulary with a skewed word choice, line breaks and
// now and then a paragraph repeated from earlier: what PPM is made for.
Bytes TextLike(uint64_t seed, size_t size);
// Fixed-size records with little-endian counters, pointer-like values,
// opcode-like byte pairs and zero padding.
Bytes BinaryLike(uint64_t seed, size_t size);
Bytes RandomBytes(uint64_t seed, size_t size);
// Bytes where one value (`heavy`) makes up about half of the data, in runs
// and scattered.
Bytes FullOf(uint8_t heavy, uint64_t seed, size_t size);

struct EncodeOptions {
  uint32_t order = 6;
  uint32_t memoryMb = 16;
  bool matches = true;
  size_t feedPiece = 100000;  // bytes per feed() call
};

// Each entry's packed stream; entries after the first are solid when asked.
std::vector<Bytes> EncodeEntries(const std::vector<Bytes>& entries, bool solid, const EncodeOptions& o,
                                 PpmEncoderStats* stats = nullptr);
Bytes EncodeOne(const Bytes& data, const EncodeOptions& o, PpmEncoderStats* stats = nullptr);

// The installer's handling of a PPM block's bytes, kept plain: literal
// bytes, and after the escape byte 2 (end), 4 (repeat), 5 (run) or any
// other value (the escape byte itself). 0 (LZ tables) is not produced by
// the encoder, and 3 (a filter record) only when one is added; both count
// as failures here (the decoder's own tests cover records).
enum class Ended { Entry, ModelFailed, BadEscape, BadRepeat, TooLong };

// Decodes one entry's packed stream with `model`, starting with a block
// header, appending to `window` (all output so far, as the decoder's window
// keeps it across solid entries). *escape is the decoder's escape byte
// (2 at a non-solid entry start).
Ended DecodeEntry(PpmModel& model, const Bytes& packed, uint32_t* escape, Bytes& window, size_t maxOutput);

// A model reading from a byte vector, zeros past its end.
void PointAt(PpmModel& model, const Bytes& packed);

// Decodes one non-solid entry's stream with `model` and checks that it
// gives `data` back; returns the escape byte the stream left behind.
uint32_t ExpectDecodes(PpmModel& model, const Bytes& packed, const Bytes& data);

// Encodes, decodes with a fresh model and compares; returns the packed size
// (0 on any failure, with a gtest failure recorded).
size_t RoundTrip(const Bytes& data, const EncodeOptions& o, PpmEncoderStats* stats = nullptr);

}  // namespace ppmtest
