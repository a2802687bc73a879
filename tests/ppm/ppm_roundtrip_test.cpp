// Whole streams through the encoder, the model and the escape interpreter.
#include <gtest/gtest.h>

#include "ppm/ppm_test_util.h"

namespace ppmtest {
namespace {

TEST(PpmRoundTrip, Smoke) {
  EncodeOptions o;
  Bytes text = TextLike(1, 200000);
  size_t n = RoundTrip(text, o);
  printf("text %zu -> %zu\n", text.size(), n);
  o.matches = false;
  n = RoundTrip(text, o);
  printf("text nomatch %zu -> %zu\n", text.size(), n);
}

}  // namespace
}  // namespace ppmtest
