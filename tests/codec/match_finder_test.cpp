// The binary-tree match finder reports only matches the bytes bear out,
// also when positions near the end of what has arrived are stored (an
// entry or a block ends there) and more data follows later.
#include <gtest/gtest.h>
#include <string.h>

#include "codec/codec_test_data.h"
#include "kaz/lz/lz_tokens.h"
#include "kaz/lz/match_finder.h"

using namespace codectest;
using namespace kazlz;

namespace {

TEST(BinaryTree, MatchesHoldWhenDataArrivesAfterAnEnd) {
  // Text and records with repeats at every distance, in pieces that end
  // every few KiB, the way blocks end between coders.
  Bytes data;
  Rng r(71);
  while (data.size() < (3u << 20)) {
    Bytes piece = r.below(2) ? TextLike(r.below(50), 1000 + r.below(9000)) : BinaryLike(r.below(50), 1000 + r.below(9000));
    data.insert(data.end(), piece.begin(), piece.end());
  }
  data.resize(3u << 20);
  Bytes buf(data.size() + 16, 0);
  memcpy(buf.data(), data.data(), data.size());
  BinaryTree tree;
  tree.init(20);
  tree.reserve(data.size());
  Match ms[MaxMatchLength + 8];
  int32_t size = (int32_t)data.size(), arrived = 0, bad = 0;
  Rng ends(72);
  for (int32_t p = 0; p + 4 <= size; ++p) {
    // At each end, the positions before it are stored with what is there.
    if (p >= arrived) arrived = std::min(size, p + 2000 + (int32_t)ends.below(6000));
    uint32_t maxLen = (uint32_t)std::min<int32_t>(arrived - p, MaxMatchLength);
    if (maxLen < 4) continue;
    int32_t low = p > (int32_t)WindowSize ? p - (int32_t)WindowSize : 0;
    uint32_t c = tree.findAndInsert(buf.data(), p, low, maxLen, 48, 192, ms);
    for (uint32_t k = 0; k < c; ++k)
      bad += ms[k].length > maxLen || memcmp(&buf[p], &buf[p - ms[k].dist], ms[k].length) != 0;
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
