/*
 * Tests the support library's text routines against fixed cases: UTF-8 decoding into UTF-16 within
 * a capacity, little-endian byte forms of UTF-16, ANSI and OEM code page conversion, case-blind
 * comparison, telling a UTF-8 script from a narrow one, double-byte stepping, and bounded string
 * and memory helpers. Every test runs in the Text fixture, so SupportTest reloads the system's
 * lead-byte table before and after it, and a test that calls UseDoubleByteTable or clears
 * multiByte does not carry that into the next. Many checks pre-fill their output with a marker
 * (0x5A5A, 'Z', 0xEE) so that any write past the stated bound shows up as a changed marker.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/code_pages.h"
#include "support/memory.h"
#include "support/string_ops.h"
#include "support_test_util.h"

namespace {

// Adds nothing of its own; it only gives these tests SupportTest's resetting of the lead-byte
// table.
class Text : public SupportTest {};

// ---- UTF-8 ----------------------------------------------------------------

struct Utf8Case {
  const char* label;
  const char* utf8;
  // The number of WChar units Utf8ToWide may write, terminator included: 4 on "abcdef" leaves
  // "abc" plus the zero.
  size_t capacity;
  std::u16string expected;
};

TEST_F(Text, Utf8ToWide) {
  // Decoding stops at the first invalid sequence and keeps what came before it. For "x\xC3" "A",
  // C3 needs a continuation byte and 'A' is not one, so only "x" remains. A four-byte character
  // needs two units plus the terminator, so a capacity of 2 gives "" and a capacity of 3 gives
  // D83D DE00 0.
  const Utf8Case cases[] = {
      {"ascii", "abc", 16, u"abc"},
      {"empty", "", 16, u""},
      {"two bytes", "caf\xC3\xA9", 16, u"caf\u00E9"},
      {"three bytes", "\xE2\x82\xAC", 16, u"\u20AC"},
      {"four bytes become a pair", "\xF0\x9F\x98\x80", 16, std::u16string{0xD83D, 0xDE00}},
      {"missing continuation stops before the lead", "x\xC3" "A", 16, u"x"},
      {"lead byte at the end", "ab\xE2\x82", 16, u"ab"},
      {"stray continuation", "a\x80z", 16, u"a"},
      {"F8 and above", "a\xF8z", 16, u"a"},
      {"FF", "a\xFFz", 16, u"a"},
      {"above 10FFFF", "a\xF4\x90\x80\x80z", 16, u"a"},
      {"10FFFF itself", "\xF4\x8F\xBF\xBF", 16, std::u16string{0xDBFF, 0xDFFF}},
      {"an encoded surrogate stops it", "a\xED\xA0\x80z", 16, u"a"},
      {"an overlong '/' stops it", "a\xC0\xAFz", 16, u"a"},
      {"an overlong '.' in three bytes stops it", "a\xE0\x80\xAEz", 16, u"a"},
      {"an overlong '\\' in four bytes stops it", "a\xF0\x80\x81\x9Cz", 16, u"a"},
      {"pair needs two free units", "\xF0\x9F\x98\x80", 2, u""},
      {"pair fits exactly", "\xF0\x9F\x98\x80", 3, std::u16string{0xD83D, 0xDE00}},
      {"cut at the capacity", "abcdef", 4, u"abc"},
      {"capacity one", "abc", 1, u""},
  };
  for (const Utf8Case& c : cases) {
    std::vector<WChar> out(c.capacity + 4, 0x5A5A);
    Utf8ToWide(c.utf8, out.data(), c.capacity);
    // Show reads up to the first zero unit, so this also checks that a terminator was written
    // inside the capacity.
    EXPECT_EQ(Show(out.data()), Show(c.expected)) << c.label;
    for (size_t i = c.capacity; i < out.size(); i++) EXPECT_EQ(out[i], 0x5A5A) << c.label << ": written past the capacity";
  }
}

TEST_F(Text, Utf8OverlongZeroEndsTheTextItDecodes) {
  // C0 80, an overlong zero, is no character: decoding stops before it, and
  // nothing after it is written.
  WChar out[8] = {0x5A5A, 0x5A5A, 0x5A5A};
  // Only the first three units hold the marker; the rest are zero from the initializer.
  Utf8ToWide("\xC0\x80" "a", out, 8);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0x5A5A);
}

TEST_F(Text, Utf8ToWideWithZeroCapacityWritesNothing) {
  WChar out[2] = {0x5A5A, 0x5A5A};
  // With capacity 0 not even a terminator may be written.
  Utf8ToWide("abc", out, 0);
  EXPECT_EQ(out[0], 0x5A5A);
}

// ---- UTF-16 as bytes --------------------------------------------------------

TEST_F(Text, WideAsLittleEndianBytes) {
  // Holds 'A', 'B' and a zero unit, each stored low byte first.
  const uint8_t bytes[] = {0x41, 0x00, 0x42, 0x00, 0x00, 0x00};
  WChar out[4] = {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A};
  // BytesLEToWide returns its destination.
  EXPECT_EQ(BytesLEToWide(bytes, out, 2), out);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 'B');
  EXPECT_EQ(out[2], 0x5A5A) << "no terminator of its own at maxUnits";

  BytesLEToWide(bytes, out, 4);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 0x5A5A) << "stops after the zero unit";

  // AC then 20 combine low byte first into 0x20AC.
  const uint8_t high[] = {0xAC, 0x20, 0x00, 0x00};
  BytesLEToWide(high, out, 4);
  EXPECT_EQ(out[0], 0x20AC);

  const WChar text[] = {0x20AC, 'z', 0};
  uint8_t back[8];
  memset(back, 0xEE, sizeof(back));
  // The third argument counts units, not bytes. Three units, terminator included, take six bytes,
  // and the last two bytes keep the marker.
  EXPECT_EQ(WideToBytesLE(text, back, 8), back);
  const uint8_t expected[] = {0xAC, 0x20, 'z', 0, 0, 0, 0xEE, 0xEE};
  EXPECT_EQ(memcmp(back, expected, sizeof(expected)), 0);
  memset(back, 0xEE, sizeof(back));
  WideToBytesLE(text, back, 1);
  EXPECT_EQ(back[2], 0xEE) << "at most maxUnits units";
}

// ---- code pages -------------------------------------------------------------

// The ANSI form of a character, whatever the system's ANSI code page is.
std::string Ansi(const std::u16string& wide) {
  char out[NameSize];
  // A failed EXPECT here is recorded against the calling test, and the helper still returns
  // whatever is in out.
  EXPECT_TRUE(WideToAnsi(wide.c_str(), out, sizeof(out)));
  return out;
}

TEST_F(Text, AnsiAndWideRoundTrip) {
  // The round trip holds only for characters that exist in the ANSI code page. The empty text
  // checks that the terminator alone survives both ways.
  const std::u16string texts[] = {u"", u"plain.txt", u"caf\u00E9 \u00FC\u00DF"};
  for (const std::u16string& text : texts) {
    std::string ansi = Ansi(text);
    WChar back[NameSize];
    ASSERT_TRUE(AnsiToWide(ansi.c_str(), back, NameSize));
    EXPECT_EQ(Show(back), Show(text));
  }
}

TEST_F(Text, ConversionThatDoesNotFitFailsAndLeavesAnEmptyString) {
  WChar wide[4];
  // Eight characters plus the terminator do not fit four units, so both directions must fail and
  // leave an empty string.
  EXPECT_FALSE(AnsiToWide("abcdefgh", wide, 4));
  EXPECT_EQ(wide[0], 0);
  char narrow[4];
  EXPECT_FALSE(WideToAnsi(u"abcdefgh", narrow, 4));
  EXPECT_EQ(narrow[0], 0);
}

TEST_F(Text, OemToAnsi) {
  // 0x82 is e-acute and 0x9A U-umlaut in code page 437, the OEM code page of
  // every system this runs on.
  char out[NameSize];
  ASSERT_TRUE(OemToAnsi("caf\x82 \x9A", out));
  EXPECT_EQ(std::string(out), Ansi(u"caf\u00E9 \u00DC"));
  EXPECT_STREQ(OemToAnsiShared("plain"), "plain");
  EXPECT_EQ(std::string(OemToAnsiShared("\x82")), Ansi(u"\u00E9"));

  char same[NameSize] = "x\x82y";
  // The same buffer serves as source and destination.
  OemToAnsi(same, same);
  EXPECT_EQ(std::string(same), Ansi(u"x\u00E9y")) << "in place";

  char oem[NameSize];
  // The reverse direction maps the ANSI e-acute back to the OEM byte.
  ASSERT_TRUE(AnsiToOem(Ansi(u"caf\u00E9").c_str(), oem));
  EXPECT_STREQ(oem, "caf\x82");
}

TEST_F(Text, OemToAnsiStaysWithinTheOutput) {
  // Where the ANSI form is longer (a multi-byte ANSI code page) the text is
  // cut, never written past dstSize.
  std::string oem(NameSize - 1, '\x82');
  std::vector<char> out(NameSize + 64, 'Z');
  OemToAnsi(oem.c_str(), out.data(), NameSize);
  EXPECT_LT(strlen(out.data()), (size_t)NameSize);
  EXPECT_EQ(out[NameSize], 'Z');

  char small[5];
  memset(small, 'Z', sizeof(small));
  // Six bytes go into a limit of 4. The result must end within the limit, and small[4] keeps its
  // marker.
  OemToAnsi("\x82\x82\x82\x82\x82\x82", small, 4);
  EXPECT_LT(strlen(small), 4u);
  EXPECT_EQ(small[4], 'Z');
}

TEST_F(Text, UpperCasing) {
  EXPECT_EQ(UpperCaseChar('a'), 'A');
  EXPECT_EQ(UpperCaseChar('Z'), 'Z');
  EXPECT_EQ(UpperCaseChar('1'), '1');
  EXPECT_EQ(UpperCaseOemChar('q'), 'Q');
  // Zero must map to zero and not to some other byte.
  EXPECT_EQ(UpperCaseOemChar(0), 0);
#ifdef _WIN32
  EXPECT_EQ(UpperCaseOemChar(0x82), 0x90) << "e-acute to E-acute in code page 437";
  EXPECT_EQ(UpperCaseChar(0xE9), 0xC9) << "e-acute to E-acute in code page 1252";
#endif
}

TEST_F(Text, CompareNoCase) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // The results are exactly -1, 0 or 1, and an empty string sorts before any other.
  const Case cases[] = {
      {"abc", "ABC", 0}, {"a", "b", -1}, {"b", "a", 1}, {"", "", 0}, {"", "a", -1}, {"Setup.EXE", "setup.exe", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << c.a << " vs " << c.b;

  // Only three characters are compared, so X and y past n are ignored.
  EXPECT_EQ(CompareNoCaseN("abcX", "ABCy", 3), 0);
  // "ab" ends at index 2 while the other has 'c', which is still within n = 5.
  EXPECT_NE(CompareNoCaseN("ab", "abcdef", 5), 0) << "a string that ends before n differs";
  EXPECT_EQ(CompareNoCaseN("ab", "AB", 5), 0);
  // n = 0 compares nothing and reports equal.
  EXPECT_EQ(CompareNoCaseN("x", "y", 0), 0);
}

TEST_F(Text, PlainAscii) {
  // The cases accept bytes from space through 0x7F and reject tab, 0x1F and 0xE9.
  EXPECT_TRUE(IsPlainAscii("a b~\x7f"));
  EXPECT_TRUE(IsPlainAscii(""));
  EXPECT_FALSE(IsPlainAscii("a\tb"));
  EXPECT_FALSE(IsPlainAscii("caf\xe9"));
  EXPECT_TRUE(IsPlainAscii(u"abc"));
  EXPECT_FALSE(IsPlainAscii(u"caf\u00E9"));
  EXPECT_FALSE(IsPlainAscii(u"\x1F"));
  // A null pointer yields a pointer to an empty string. Any other pointer comes back unchanged.
  EXPECT_EQ(EmptyIfNone(nullptr)[0], 0);
  const WChar* some = u"x";
  EXPECT_EQ(EmptyIfNone(some), some);
}

// ---- the script's encoding ----------------------------------------------------

TEST_F(Text, Utf8TextNeedsValidBytesBeyondAscii) {
  struct Case {
    const char* text;
    bool utf8;
  } cases[] = {
      {"", false},
      {"plain ASCII is every code page's", false},
      {"caf\xC3\xA9", true},
      {"\xD0\x9F\xD1\x80\xD0\xB8", true},          // Cyrillic
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},          // CJK
      {"\xF0\x9F\x98\x80 smile", true},              // beyond the 16-bit plane
      {"caf\xE9", false},                            // code page 1252
      {"\xC3\xA9 then \xE9", false},                 // one stray byte spoils it
      {"\xC0\xAF", false},                           // overlong '/'
      {"\xED\xA0\x80", false},                       // an encoded surrogate
      {"\xF0\x9F\x98", false},                       // cut short
  };
  // True only when there is at least one byte beyond ASCII and every sequence is valid UTF-8. So
  // empty text and pure ASCII give false, and a single stray byte spoils an otherwise valid text.
  for (const Case& c : cases) EXPECT_EQ(IsUtf8Text(c.text), c.utf8) << c.text;
}

// A UTF-8 script reaches the run in the process's narrow code page; an ANSI
// script is taken as written for that code page; the byte-order mark goes.
TEST_F(Text, ScriptTextAsNarrow) {
  const std::string utf8Cafe = "caf\xC3\xA9";
  char narrowForm[16];
  // The narrow form is taken from WideToAnsi, so the expectations follow whatever the process's
  // narrow code page is.
  ASSERT_TRUE(WideToAnsi(u"caf\u00E9", narrowForm, sizeof narrowForm));
  const std::string narrowCafe = narrowForm;
  struct Case {
    const char* label;
    std::string script;
    std::string expected;
  } cases[] = {
      {"ASCII", "Title=App", "Title=App"},
      {"byte-order mark", "\xEF\xBB\xBFTitle=App", "Title=App"},
      {"UTF-8", "Title=" + utf8Cafe, "Title=" + narrowCafe},
      {"UTF-8 behind a mark", "\xEF\xBB\xBFTitle=" + utf8Cafe, "Title=" + narrowCafe},
      {"narrow", "Title=" + narrowCafe, "Title=" + narrowCafe},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    // Returns a new buffer that the caller frees with Release. The byte-order mark is dropped even
    // on empty or ASCII text.
    char* narrow = ScriptTextAsNarrow(c.script.c_str());
    ASSERT_NE(narrow, nullptr) << c.label;
    EXPECT_EQ(std::string(narrow), c.expected) << c.label;
    Release(narrow);
  }
}

// ---- double-byte stepping ------------------------------------------------------

TEST_F(Text, NextCharWithoutDoubleByteCharacters) {
  // With multiByte cleared, every byte steps one place, including those a double-byte table would
  // call leads. The loop starts at 1 because 0 is the terminator.
  LeadByteTable.multiByte = 0;
  for (int b = 1; b < 256; b++) {
    char s[3] = {(char)b, 'x', 0};
    EXPECT_EQ(NextChar(s), s + 1) << b;
  }
}

TEST_F(Text, NextCharAndFindInDoubleByteText) {
  UseDoubleByteTable();
  // 0x95 is a lead byte in UseDoubleByteTable's range, so 95 5C forms one character whose second
  // byte equals '\'.
  const char* s = "\x95\x5C" "a\\b";
  EXPECT_EQ(NextChar(s), s + 2);
  EXPECT_EQ(NextChar(s + 2), s + 3);
  const char* lone = "\x95";
  EXPECT_EQ(NextChar(lone), lone + 1) << "a lead byte before the terminator stands alone";

  // FindCharMB steps whole characters, so it skips the 5C trail byte and finds the real backslash
  // at s + 3.
  EXPECT_EQ(FindCharMB(s, '\\'), s + 3) << "a trail byte never matches";
  const char* t = "\\\x95\x5C";
  // The only real backslash in t is at index 0; the final 5C is a trail byte.
  EXPECT_EQ(FindLastCharMB(t, '\\'), t);
  EXPECT_EQ(FindCharMB("\x95\x5C", '\\'), nullptr);
  EXPECT_EQ(FindLastCharMB("abc", 'z'), nullptr);
}

// ---- strings and memory --------------------------------------------------------

TEST_F(Text, Equality) {
  // StrEqualN returns only 0 or -1. It stops at a terminator both strings share, so "ab" matches
  // "ab" with n = 5.
  EXPECT_EQ(StrEqualN("ab", "ab", 5), 0);
  EXPECT_EQ(StrEqualN("abc", "abd", 2), 0);
  EXPECT_EQ(StrEqualN("abc", "abd", 3), -1);
  // "ab" ends where "abc" has 'c', so they differ within n.
  EXPECT_EQ(StrEqualN("ab", "abc", 5), -1);
  EXPECT_EQ(StrEqual("a", "a"), 0);
  EXPECT_EQ(StrEqual("a", "b"), -1);
  EXPECT_EQ(StrEqual("b", "a"), -1) << "no ordering, only -1";
  EXPECT_EQ(StrEqual("a", "ab"), -1);
  EXPECT_EQ(StrEqual(u"x", u"x"), 0);
  EXPECT_EQ(StrEqual(u"y", u"x"), -1);
  // MemEqual compares past an embedded zero. With n = 2 it sees 'a' and 0 in both; with n = 3 it
  // reaches 'b' against 'c'.
  EXPECT_EQ(MemEqual("a\0b", "a\0c", 2), 0);
  EXPECT_EQ(MemEqual("a\0b", "a\0c", 3), -1);
}

TEST_F(Text, Copies) {
  char buffer[8];
  memset(buffer, 'Z', sizeof(buffer));
  // StrCopy returns a pointer to the terminator it wrote, ready for another copy.
  char* end = StrCopy(buffer, "abc");
  EXPECT_EQ(end, buffer + 3);
  EXPECT_STREQ(buffer, "abc");

  memset(buffer, 'Z', sizeof(buffer));
  StrCopyN(buffer, "abcdef", 3);
  EXPECT_EQ(std::string(buffer, 4), "abcZ") << "no terminator of its own at n";
  memset(buffer, 'Z', sizeof(buffer));
  StrCopyN(buffer, "ab", 6);
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0Z", 4)) << "stops after the terminator";

  memset(buffer, 'Z', sizeof(buffer));
  // A size of 4 allows three characters and the terminator, and buffer[4] keeps its marker.
  StrCopyBounded(buffer, "abcdefghijk", 4);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], 'Z');

  char joined[8] = "ab";
  // With a total size of 8, "ab" grows to seven characters and a terminator.
  StrAppendBounded(joined, "cdefghij", sizeof(joined));
  EXPECT_STREQ(joined, "abcdefg");
  char full[4] = {'a', 'b', 'c', 'd'};  // not terminated within its size
  StrAppendBounded(full, "x", sizeof(full));
  // Where no terminator lies within the size, the last byte is made one.
  EXPECT_EQ(full[3], 0);

  char whole[16] = "ab";
  EXPECT_EQ(StrAppend(whole, "cd"), whole);
  EXPECT_STREQ(whole, "abcd");

  WChar wide[4];
  StrCopyBounded(wide, u"abcdef", 4);
  EXPECT_EQ(Show(wide), "abc");
  EXPECT_EQ(StrLength(u"abc"), 3u);
}

TEST_F(Text, Finding) {
  const char* s = "a.b.c";
  EXPECT_EQ(StrFindChar(s, '.'), s + 1);
  EXPECT_EQ(StrFindLastChar(s, '.'), s + 3);
  EXPECT_EQ(StrFindChar(s, 'z'), nullptr);
  EXPECT_EQ(StrFindLastChar(s, 'z'), nullptr);
  const char* w = "abc*?";
  // The first matching character of s wins: '*' at index 3 comes before '?' at 4, whatever order
  // the set lists them in.
  EXPECT_EQ(StrFindAny(w, "?*"), w + 3);
  EXPECT_EQ(StrFindAny(w, "xyz"), nullptr);
  const WChar* ws = u"a;b;";
  EXPECT_EQ(StrFindLastChar(ws, (WChar)';'), ws + 3);
}

TEST_F(Text, MemMoveHandlesOverlapBothWays) {
  char up[] = "abcdef";
  // Copying "abcd" two places up over itself gives "ab" followed by "abcd".
  MemMove(up + 2, up, 4);
  EXPECT_STREQ(up, "ababcd");
  char down[] = "abcdef";
  // Copying "cdef" two places down leaves the old "ef" at the end.
  MemMove(down, down + 2, 4);
  EXPECT_STREQ(down, "cdefef");
  char filled[4];
  MemFill(filled, 'x', 3);
  // MemFill writes only the three bytes, so the test adds the terminator itself.
  filled[3] = 0;
  EXPECT_STREQ(filled, "xxx");
}

TEST_F(Text, NumbersAndFormatting) {
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('a'));
  // Only ASCII '0' to '9' count as digits.
  EXPECT_FALSE(IsDigit(0xB2));  // superscript two is no digit
  // ParseDecimal reads leading digits and stops at the first non-digit. A sign or an empty string
  // yields 0.
  EXPECT_EQ(ParseDecimal("123abc"), 123u);
  EXPECT_EQ(ParseDecimal("-5"), 0u) << "no sign";
  EXPECT_EQ(ParseDecimal(""), 0u);
  EXPECT_EQ(ParseDecimal("007"), 7u);

  char out[16];
  EXPECT_EQ(FormatText(out, sizeof(out), "%s=%d", "x", 42), 4);
  EXPECT_STREQ(out, "x=42");
  char small[6];
  // Unlike snprintf, which would return the 10 it wanted, FormatText returns the 5 characters that
  // fit in size 6 beside the terminator.
  int n = FormatText(small, sizeof(small), "%s", "abcdefghij");
  EXPECT_EQ(n, 5) << "the length of the cut result";
  EXPECT_STREQ(small, "abcde");
}

}  // namespace
