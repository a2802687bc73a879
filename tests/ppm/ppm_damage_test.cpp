// Damaged PPM data: truncated streams, flipped bytes and noise after a valid
// header must end in -1 or in garbage, never in a read or write outside the
// model memory (this program runs under the sanitizers too), and the model
// must stay usable for the next block.
#include <gtest/gtest.h>

#include "ppm/ppm_test_util.h"

namespace ppmtest {
namespace {

struct Outcomes {
  int ended = 0, failed = 0, other = 0;
  void add(Ended e) {
    if (e == Ended::Entry)
      ++ended;
    else if (e == Ended::ModelFailed)
      ++failed;
    else
      ++other;
  }
};

// Decodes a damaged stream with a model that may have decoded others before
// (as the installer's one model does); output is bounded by `limit`.
Ended DecodeDamaged(PpmModel& model, const Bytes& packed, size_t limit) {
  uint32_t escape = 2;
  Bytes out;
  Ended e = DecodeEntry(model, packed, &escape, out, limit);
  if (e == Ended::ModelFailed) {
    // Once failed, more calls keep failing or decode garbage, safely.
    for (int i = 0; i < 100; ++i) model.decodeByte();
  }
  return e;
}

struct Sample {
  const char* name;
  Bytes data;
  EncodeOptions options;
};

std::vector<Sample> Samples() {
  std::vector<Sample> s(3);
  s[0].name = "text order 6";
  s[0].data = TextLike(1, 60000);
  s[0].options.memoryMb = 1;
  s[1].name = "binary order 16";
  s[1].data = BinaryLike(2, 60000);
  s[1].options.order = 16;
  s[1].options.memoryMb = 1;
  s[2].name = "escape-heavy order 64";
  s[2].data = FullOf(0x02, 3, 30000);
  s[2].options.order = 64;
  s[2].options.memoryMb = 1;
  return s;
}

TEST(PpmDamage, TruncatedStreams) {
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    Bytes packed = EncodeOne(s.data, s.options);
    PpmModel model;
    Outcomes o;
    for (size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 97) {
      Bytes part(packed.begin(), packed.begin() + (ptrdiff_t)cut);
      o.add(DecodeDamaged(model, part, 4 * s.data.size()));
    }
    EXPECT_EQ(o.ended, 0);  // a cut stream never reaches its end escape
  }
}

TEST(PpmDamage, FlippedBytes) {
  Rng r(77);
  Outcomes o;
  for (const Sample& s : Samples()) {
    SCOPED_TRACE(s.name);
    Bytes packed = EncodeOne(s.data, s.options);
    PpmModel model;
    for (int round = 0; round < 150; ++round) {
      Bytes bad = packed;
      uint32_t flips = 1 + r.below(3);
      for (uint32_t k = 0; k < flips; ++k) {
        // Keep the header so that the model really decodes the noise.
        size_t at = 6 + r.below((uint32_t)(bad.size() - 6));
        bad[at] ^= (uint8_t)(1 + r.below(255));
      }
      o.add(DecodeDamaged(model, bad, 4 * s.data.size()));
    }
  }
  // The checks are reached, not only the end escape by luck.
  EXPECT_GT(o.failed, 0);
}

// Noise after each kind of header, with a model of every order class.
TEST(PpmDamage, NoiseAfterAHeader) {
  Rng r(5);
  Outcomes o;
  PpmModel model;
  for (uint8_t code : {1, 5, 15, 31}) {
    for (int round = 0; round < 30; ++round) {
      Bytes bad = {(uint8_t)(0xA0 | code), 0};
      for (int k = 0; k < 20000; ++k) bad.push_back((uint8_t)r.next());
      o.add(DecodeDamaged(model, bad, 200000));
      // And a continuation of whatever the noise left behind.
      Bytes cont = {0x80};
      for (int k = 0; k < 2000; ++k) cont.push_back((uint8_t)r.next());
      o.add(DecodeDamaged(model, cont, 20000));
    }
  }
  EXPECT_GT(o.failed, 0);
}

// A model that failed on damaged data decodes the next good stream that
// restarts it.
TEST(PpmDamage, ModelRecoversWithARestart) {
  Bytes data = TextLike(8, 20000);
  EncodeOptions opt;
  opt.memoryMb = 1;
  Bytes packed = EncodeOne(data, opt);
  Bytes bad = packed;
  for (size_t i = 6; i < bad.size(); i += 3) bad[i] = (uint8_t)(bad[i] * 31 + 7);
  PpmModel model;
  DecodeDamaged(model, bad, 100000);
  ExpectDecodes(model, packed, data);
}

}  // namespace
}  // namespace ppmtest
