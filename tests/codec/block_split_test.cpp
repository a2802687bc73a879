/*
 * Drives SplitTokens over literal-only token runs and checks the block ends it fills in. The ends
 * must rise strictly, and the last must equal the token count. A switch from text-like to random
 * bytes at token 20480 must receive an end there. No block may begin on a record byte, so a filter
 * symbol placed 30 tokens before the switch pulls that end back onto itself. Uniform text must
 * stay a single block.
 */
#include "kaz/lz/block_split.h"

#include <gtest/gtest.h>

#include "codec/codec_test_data.h"

using namespace kazlz;

namespace {

// Builds one literal token of length 1 per byte, so token indices equal byte offsets.
std::vector<Token> Literals(const codectest::Bytes& bytes) {
  std::vector<Token> t;
  for (uint8_t b : bytes) t.push_back(Token{b, 1, TokLiteral, 0});
  return t;
}

TEST(BlockSplit, CutsWhereTheStatisticsChange) {
  std::vector<Token> tokens = Literals(codectest::TextLike(1, 20480));
  std::vector<Token> noise = Literals(codectest::RandomBytes(2, 20480));
  tokens.insert(tokens.end(), noise.begin(), noise.end());
  std::vector<size_t> ends;
  SplitTokens(tokens.data(), tokens.size(), ends);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_EQ(ends.back(), tokens.size());
  bool atChange = false;
  for (size_t e : ends) atChange |= e == 20480;
  EXPECT_TRUE(atChange);
}

TEST(BlockSplit, NeverCutsInsideAFilterRecord) {
  // The statistics change at 20480, where a record's symbol and bytes
  // straddle the cut: the block ends before the symbol instead.
  std::vector<Token> tokens = Literals(codectest::TextLike(1, 20480));
  std::vector<Token> noise = Literals(codectest::RandomBytes(2, 20480));
  tokens.insert(tokens.end(), noise.begin(), noise.end());
  const size_t recordAt = 20480 - 30;
  tokens[recordAt] = Token{0, 0, TokFilter, 0};
  for (size_t i = recordAt + 1; i < recordAt + 60; i++) tokens[i] = Token{0x55, 0, TokRecordByte, 0};
  std::vector<size_t> ends;
  SplitTokens(tokens.data(), tokens.size(), ends);
  ASSERT_GE(ends.size(), 2u);
  bool beforeRecord = false;
  for (size_t e : ends) {
    // An end equal to the token count is mapped to index 0 so that the check does not read past
    // the array; every other end is checked so that it never points at a record byte.
    EXPECT_NE(tokens[e < tokens.size() ? e : 0].kind, TokRecordByte) << e;
    beforeRecord |= e == recordAt;
  }
  EXPECT_TRUE(beforeRecord);
}

TEST(BlockSplit, KeepsUniformRunsWholeAndCoversEverything) {
  struct Case {
    size_t count;
    bool uniform;
  } cases[] = {{0, true}, {1, true}, {1023, true}, {1025, true}, {40000, true}, {40000, false}};
  for (const Case& c : cases) {
    std::vector<Token> tokens = Literals(c.uniform ? codectest::TextLike(3, c.count) : codectest::BinaryLike(4, c.count));
    std::vector<size_t> ends;
    SplitTokens(tokens.data(), tokens.size(), ends);
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), c.count);
    for (size_t i = 1; i < ends.size(); i++) EXPECT_LT(ends[i - 1], ends[i]);
    if (c.uniform) {
      EXPECT_EQ(ends.size(), 1u) << c.count;
    }
  }
}

}  // namespace
