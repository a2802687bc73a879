// Code pages: narrow <-> UTF-16, OEM <-> narrow, comparison and case.
#include <cstring>
#include <string>

#include "platform/plat_text.h"
#include "platform_test_util.h"

namespace {

TEST(PlatText, NarrowToWideContract) {
  WChar out[8];
  // -1 takes the terminator along and counts it.
  EXPECT_EQ(PlatAnsiToWide("abc", -1, out, 8), 4);
  EXPECT_EQ(std::u16string(out), u"abc");
  // An explicit length converts just those bytes, without a terminator.
  out[2] = u'#';
  EXPECT_EQ(PlatAnsiToWide("xyz", 2, out, 8), 2);
  EXPECT_EQ(out[0], u'x');
  EXPECT_EQ(out[2], u'#');
  // Too small fails; a capacity of 0 asks for the size.
  EXPECT_EQ(PlatAnsiToWide("abcdefgh", -1, out, 8), 0);
  EXPECT_EQ(PlatAnsiToWide("abcdefgh", -1, nullptr, 0), 9);
  char narrow[4];
  EXPECT_EQ(PlatWideToAnsi(u"abc", -1, narrow, 4), 4);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(PlatWideToAnsi(u"abcd", -1, narrow, 4), 0);
  EXPECT_EQ(PlatWideToAnsi(u"abcd", -1, nullptr, 0), 5);
}

TEST(PlatText, WideRoundTripOfLatinText) {
  const std::u16string text = u"Gr\u00fc\u00dfe, Caf\u00e9 \u00c5ngstr\u00f6m";
  std::string narrow = ToAnsi(text);
  EXPECT_FALSE(narrow.empty());
  EXPECT_EQ(ToWide(narrow), text);
}

#ifndef _WIN32
// The narrow code page is UTF-8, converted like the Windows converter does:
// bad input becomes U+FFFD, one per maximal bad sequence.
TEST(PlatText, Utf8AndUtf16) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xc3\xa9", u"\u00e9"},
      {"\xe2\x82\xac", u"\u20ac"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},  // a surrogate pair
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      {"a\xc3", u"a\ufffd"},                 // cut short at the end
      {"\xc3" "A", u"\ufffdA"},              // continuation missing
      {"\x80\xbf", u"\ufffd\ufffd"},         // stray continuation bytes
      {"\xc0\xaf", u"\ufffd\ufffd"},         // overlong
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // an encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xe2\x82" "x", u"\ufffdx"},          // two of three bytes: one replacement
      {"\xff", u"\ufffd"},
  };
  for (const Case& c : cases) {
    WChar out[16];
    int n = PlatAnsiToWide(c.utf8, -1, out, 16);
    EXPECT_EQ(n, (int)c.utf16.size() + 1) << c.utf8;
    EXPECT_EQ(std::u16string(out), c.utf16) << c.utf8;
  }
  // Wide to UTF-8, and a lone surrogate.
  char out[16];
  EXPECT_EQ(PlatWideToAnsi(u"\U0001F600\u20ac", -1, out, 16), 8);
  EXPECT_STREQ(out, "\xf0\x9f\x98\x80\xe2\x82\xac");
  const WChar lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(PlatWideToAnsi(lone, -1, out, 16), 9);
  EXPECT_STREQ(out, "a\xef\xbf\xbd" "b\xef\xbf\xbd");
  // A pair needs both units of room, a character all of its bytes.
  WChar two[2];
  EXPECT_EQ(PlatAnsiToWide("\xf0\x9f\x98\x80", -1, two, 2), 0);
  EXPECT_EQ(PlatWideToAnsi(u"\u20ac", -1, out, 3), 0);
  EXPECT_FALSE(PlatIsLeadByte(0xc3));
  EXPECT_EQ(PlatAnsiMaxCharSize(), 1);
}
#endif

// The OEM code page is 437 here and under Wine.
TEST(PlatText, OemKnownCharacters) {
  struct Case {
    uint8_t oem;
    char16_t unicode;
  } cases[] = {
      {'A', u'A'},         {0x80, u'\u00c7'}, {0x81, u'\u00fc'}, {0x9c, u'\u00a3'},
      {0xa5, u'\u00d1'},   {0xe1, u'\u00df'}, {0xe6, u'\u00b5'}, {0xf8, u'\u00b0'},
      {0xfd, u'\u00b2'},   {0xff, u'\u00a0'},
#ifndef _WIN32
      {0xb3, u'\u2502'},   {0xdb, u'\u2588'}, {0xe0, u'\u03b1'}, {0xec, u'\u221e'},
      {0x9e, u'\u20a7'},   {0xfe, u'\u25a0'},
#endif
  };
  for (const Case& c : cases) {
    char oem[2] = {(char)c.oem, 0};
    char narrow[8];
    PlatOemToAnsi(oem, narrow, sizeof(narrow));
    EXPECT_EQ(ToWide(narrow), std::u16string(1, c.unicode)) << std::hex << (int)c.oem;
    char back[8];
    EXPECT_EQ(PlatAnsiToOem(narrow, back, sizeof(back)), 1);
    EXPECT_EQ((uint8_t)back[0], c.oem) << std::hex << (int)c.oem;
  }
}

// Every byte survives OEM -> narrow -> OEM where the narrow code page can
// hold its character: all of them with UTF-8, the printable ASCII ones at
// least with a Windows code page.
TEST(PlatText, OemRoundTripOfEveryByte) {
  int survived = 0;
  for (int b = 1; b < 256; b++) {
    char oem[2] = {(char)b, 0};
    char narrow[8], back[8];
    int n = PlatOemToAnsi(oem, narrow, sizeof(narrow));
    EXPECT_EQ(n, (int)strlen(narrow));
    EXPECT_EQ(PlatAnsiToOem(narrow, back, sizeof(back)), 1) << b;
    bool same = (uint8_t)back[0] == b;
    survived += same;
#ifndef _WIN32
    EXPECT_TRUE(same) << b;
#else
    if (b >= 0x20 && b < 0x7f) {
      EXPECT_TRUE(same) << b;
    }
#endif
  }
  EXPECT_GE(survived, 0x5f);
}

TEST(PlatText, OemInPlaceAndBounded) {
  char buffer[16] = "\x80\x81\xe1-x";
  int n = PlatOemToAnsi(buffer, buffer, sizeof(buffer));
  EXPECT_EQ(n, (int)strlen(buffer));
  EXPECT_EQ(ToWide(buffer), u"\u00c7\u00fc\u00df-x");
  EXPECT_EQ(PlatAnsiToOem(buffer, buffer, sizeof(buffer)), 5);
  EXPECT_STREQ(buffer, "\x80\x81\xe1-x");

  char small[3] = {'#', '#', '#'};
  EXPECT_EQ(PlatOemToAnsi("abc", small, 3), 2);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(PlatOemToAnsi("abc", small, 1), 0);
  EXPECT_STREQ(small, "");
  small[0] = '#';
  EXPECT_EQ(PlatOemToAnsi("abc", small, 0), 0);
  EXPECT_EQ(small[0], '#');
}

#ifndef _WIN32
TEST(PlatText, OemGrowsButStaysWithinItsBuffer) {
  // Each of these becomes two or three UTF-8 bytes; a cut never splits one.
  char buffer[8] = "\x80\xb3\x80";  // C-cedilla, box line, C-cedilla: 2 + 3 + 2 bytes
  EXPECT_EQ(PlatOemToAnsi(buffer, buffer, 8), 7);
  EXPECT_STREQ(buffer, "\xc3\x87\xe2\x94\x82\xc3\x87");
  char cut[8] = "\x80\xb3\x80";
  EXPECT_EQ(PlatOemToAnsi(cut, cut, 5), 2);
  EXPECT_STREQ(cut, "\xc3\x87");
  // Characters code page 437 lacks, and bytes that are not UTF-8.
  char oem[16];
  EXPECT_EQ(PlatAnsiToOem("\xe2\x82\xac\xe4\xb8\xad\xff" "a", oem, sizeof(oem)), 4);
  EXPECT_STREQ(oem, "???a");
}
#endif

TEST(PlatText, CompareNoCase) {
  struct Case {
    std::string a, b;
    int result;
  } cases[] = {
      {"abc", "ABC", 0},
      {"Setup.EXE", "setup.exe", 0},
      {"a", "b", -1},
      {"b", "A", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"", "a", -1},
      {ToAnsi(u"\u00c4\u00d6\u00dc\u00c9"), ToAnsi(u"\u00e4\u00f6\u00fc\u00e9"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatCompareNoCase(c.a.c_str(), -1, c.b.c_str(), -1), c.result) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(PlatCompareNoCase("abcdef", 3, "ABCxyz", 3), 0);
  EXPECT_EQ(PlatCompareNoCase("abcdef", 4, "ABCxyz", 4), -1);
  EXPECT_EQ(PlatCompareNoCase(".lnk", -1, ".LNK", 4), 0);
}

TEST(PlatText, UpperChar) {
  EXPECT_EQ(PlatUpperChar('a'), 'A');
  EXPECT_EQ(PlatUpperChar('z'), 'Z');
  EXPECT_EQ(PlatUpperChar('D'), 'D');
  EXPECT_EQ(PlatUpperChar('1'), '1');
  EXPECT_EQ(PlatUpperChar('{'), '{');
}

}  // namespace
