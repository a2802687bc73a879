// The codec's rules, once: which byte sequences are characters and how many
// bytes a bad one takes, the encodings back, and the pairs of UTF-16. The
// conversions built on it (the POSIX code page, entry names, the archiver)
// have their own tests for what they do with a bad sequence.
#include <gtest/gtest.h>

#include <string>

#include "platform/plat_utf8.h"

namespace {

// One DecodeUtf8 case: the input bytes, the expected code point and how many bytes the decoder
// must take.
struct DecodeCase {
  const char* label;
  std::string bytes;
  uint32_t expected;  // Utf8Invalid for a bad sequence
  // This is checked for bad input too. In every case with input it is at least 1, so a loop over
  // the input always moves on.
  size_t used;
};

TEST(Utf8Codec, DecodesShortestFormsAndRejectsEverythingElse) {
  const uint32_t Bad = Utf8Invalid;
  const DecodeCase cases[] = {
      {"ASCII", "A", 'A', 1},
      {"NUL is a character", std::string(1, '\0'), 0, 1},
      {"two bytes, lowest", "\xC2\x80", 0x80, 2},
      {"two bytes, highest", "\xDF\xBF", 0x7FF, 2},
      {"three bytes, lowest", "\xE0\xA0\x80", 0x800, 3},
      {"three bytes, below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
      {"three bytes, above the surrogates", "\xEE\x80\x80", 0xE000, 3},
      {"three bytes, highest", "\xEF\xBF\xBF", 0xFFFF, 3},
      {"four bytes, lowest", "\xF0\x90\x80\x80", 0x10000, 4},
      {"four bytes, highest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // Overlong forms: the classic disguises of '/', '.', '\\' and NUL.
      {"overlong '/' in two bytes", "\xC0\xAF", Bad, 1},
      {"overlong '.' in two bytes", "\xC0\xAE", Bad, 1},
      {"overlong '\\\\' in two bytes", "\xC1\x9C", Bad, 1},
      {"overlong NUL in two bytes", "\xC0\x80", Bad, 1},
      {"overlong '/' in three bytes", "\xE0\x80\xAF", Bad, 1},
      {"overlong U+7FF in three bytes", "\xE0\x9F\xBF", Bad, 1},
      {"overlong '/' in four bytes", "\xF0\x80\x80\xAF", Bad, 1},
      {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", Bad, 1},
      // Surrogates and values beyond Unicode.
      {"encoded high surrogate", "\xED\xA0\x80", Bad, 1},
      {"encoded low surrogate", "\xED\xBF\xBF", Bad, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Bad, 1},
      {"lead F5", "\xF5\x80\x80\x80", Bad, 1},
      {"lead FF", "\xFF", Bad, 1},
      // Broken sequences take the bytes that could still have been one.
      {"stray continuation", "\x80", Bad, 1},
      {"continuation missing", "\xC3" "A", Bad, 1},
      {"two of three bytes", "\xE2\x82" "A", Bad, 2},
      {"three of four bytes", "\xF0\x9F\x98" "A", Bad, 3},
      {"cut by the end of the input", "\xE2\x82", Bad, 2},
      {"cut by a terminator", std::string("\xE2\0\x82", 3), Bad, 1},
  };
  for (const DecodeCase& c : cases) {
    // used starts at 99, so a decoder that never writes it fails the check.
    size_t used = 99;
    uint32_t cp = DecodeUtf8((const uint8_t*)c.bytes.data(), c.bytes.size(), &used);
    EXPECT_EQ(cp, c.expected) << c.label;
    EXPECT_EQ(used, c.used) << c.label;
  }
  size_t used = 99;
  // Empty input returns Utf8Invalid and takes nothing.
  EXPECT_EQ(DecodeUtf8((const uint8_t*)"", 0, &used), Utf8Invalid);
  EXPECT_EQ(used, 0u) << "no input, nothing taken";
}

// Whatever follows a lead byte, only the plain bytes are '/', '\\' and '.'.
TEST(Utf8Codec, NoLongerSequenceDecodesToASeparatorOrADot) {
  // Tries every byte with the top bit set as lead, every second byte, and third and fourth bytes
  // whose low six bits match those of NUL, '.', '/' and '\\'. That is the material of every
  // overlong disguise, 524288 inputs in all.
  for (uint32_t lead = 0x80; lead <= 0xFF; lead++)
    for (uint32_t second = 0; second <= 0xFF; second++)
      for (uint32_t third : {0x80u, 0xAEu, 0xAFu, 0x9Cu}) {
        for (uint32_t fourth : {0x80u, 0xAEu, 0xAFu, 0x9Cu}) {
          const uint8_t bytes[4] = {(uint8_t)lead, (uint8_t)second, (uint8_t)third, (uint8_t)fourth};
          size_t used;
          uint32_t cp = DecodeUtf8(bytes, 4, &used);
          // ASSERT stops at the first failure instead of reporting every one of the half million
          // inputs.
          ASSERT_TRUE(cp != '/' && cp != '\\' && cp != '.' && cp != 0)
              << std::hex << lead << " " << second << " " << third << " " << fourth;
        }
      }
}

// Round trip at each length boundary. n must equal Utf8Length, and decoding must take exactly n
// bytes back to the same value.
TEST(Utf8Codec, EncodesWhatItDecodes) {
  for (uint32_t cp : {0x0u, 0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu, 0x10000u,
                      0x1F600u, 0x10FFFFu}) {
    // Four bytes is the longest UTF-8 form.
    uint8_t bytes[4];
    int n = EncodeUtf8(cp, bytes);
    EXPECT_EQ(n, Utf8Length(cp)) << std::hex << cp;
    size_t used;
    EXPECT_EQ(DecodeUtf8(bytes, (size_t)n, &used), cp) << std::hex << cp;
    EXPECT_EQ(used, (size_t)n) << std::hex << cp;
  }
}

// The same shape for UTF-16 units. Here a bad unit decodes to ReplacementCharacter instead of an
// invalid mark.
struct Utf16Case {
  const char* label;
  std::u16string units;
  uint32_t expected;
  size_t used;
};

TEST(Utf16Codec, PairsAndLoneSurrogates) {
  const Utf16Case cases[] = {
      {"plain unit", u"A", 'A', 1},
      {"highest plain unit", u"\uFFFF", 0xFFFF, 1},
      {"pair", std::u16string{0xD83D, 0xDE00}, 0x1F600, 2},
      {"highest pair", std::u16string{0xDBFF, 0xDFFF}, 0x10FFFF, 2},
      {"high surrogate alone", std::u16string{0xD800, u'A'}, ReplacementCharacter, 1},
      {"high surrogate at the end", std::u16string{0xD800}, ReplacementCharacter, 1},
      {"low surrogate first", std::u16string{0xDC00, 0xD800}, ReplacementCharacter, 1},
      {"two high surrogates", std::u16string{0xD800, 0xD800}, ReplacementCharacter, 1},
  };
  // A surrogate that does not start a valid pair gives the replacement and takes one unit. The
  // unit after it is then decoded on its own.
  for (const Utf16Case& c : cases) {
    size_t used = 99;
    EXPECT_EQ(DecodeUtf16((const WChar*)c.units.data(), c.units.size(), &used), c.expected) << c.label;
    EXPECT_EQ(used, c.used) << c.label;
  }
  // 0x41 and 0xFFFD take one unit. 0x10000 is the first value that needs a pair and 0x10FFFF the
  // last.
  for (uint32_t cp : {0x41u, 0xFFFDu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
    // Two units are the most any code point takes.
    WChar units[2] = {};
    int n = EncodeUtf16(cp, units);
    EXPECT_EQ(n, Utf16Length(cp));
    size_t used;
    EXPECT_EQ(DecodeUtf16(units, (size_t)n, &used), cp);
    EXPECT_EQ(used, (size_t)n);
  }
}

}  // namespace
