/*
 * Tests the path helpers on narrow strings. Where a UTF-16 overload exists, it is also run on the
 * same text widened byte by byte and read back through Show. The helpers split paths into folder,
 * name and extension, strip prefixes that would reach outside a destination, check and repair name
 * characters, turn slashes into backslashes, find roots and version suffixes, and step over
 * double-byte characters once UseDoubleByteTable has run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/paths.h"
#include "support_test_util.h"

namespace {

class Paths : public SupportTest {};

struct TextCase {
  const char* input;
  const char* expected;
};

TEST_F(Paths, NamePart) {
  // A colon ends the folder part only as the second character, so "a:" gives "" and "ab:c" is
  // taken whole. Both '/' and '\\' count as separators.
  const TextCase cases[] = {
      {"C:file", "file"}, {"dir/sub\\f", "f"}, {"", ""},         {"f", "f"},
      {"C:\\f", "f"},     {"dir\\", ""},       {"\\\\srv\\s", "s"}, {"a:", ""},
      {"x", "x"},         {"ab:c", "ab:c"},
  };
  for (const TextCase& c : cases) {
    EXPECT_STREQ(NamePart(c.input), c.expected) << c.input;
    std::u16string wide(c.input, c.input + strlen(c.input));
    EXPECT_EQ(Show(NamePart(wide.c_str())), c.expected) << c.input;
  }
}

TEST_F(Paths, CutNamePart) {
  // The separator goes with the name unless it belongs to the root, so "C:\\f" keeps "C:\\", and
  // "C:f" keeps only the drive.
  const TextCase cases[] = {
      {"C:\\f", "C:\\"}, {"C:\\d\\f", "C:\\d"}, {"f", ""},           {"C:f", "C:"},
      {"\\f", "\\"},     {"a\\b\\c", "a\\b"},   {"dir/f.txt", "dir"}, {"", ""},
  };
  for (const TextCase& c : cases) {
    char path[NameSize];
    strcpy(path, c.input);
    CutNamePart(path);
    EXPECT_STREQ(path, c.expected) << c.input;
  }
}

TEST_F(Paths, FolderPartAndExtension) {
  char out[NameSize];
  CopyFolderPart("dir\\sub\\f.txt", out);
  EXPECT_STREQ(out, "dir\\sub\\");
  CopyFolderPart("f.txt", out);
  EXPECT_STREQ(out, "");
  char small[4];
  // The folder part keeps its trailing separator. The size argument cuts the copy and leaves room
  // for the NUL, so 4 bytes hold "abc".
  CopyFolderPart("abcdef\\g", small, sizeof(small));
  EXPECT_STREQ(small, "abc") << "the copy is cut to the buffer";

  EXPECT_STREQ(FindExtension("a.b\\c.txt"), ".txt");
  // The extension is looked for only in the name part, from its last dot. ExtensionIs compares
  // without case and needs a dot, so "exe" alone fails.
  EXPECT_EQ(FindExtension("dir.d\\name"), nullptr) << "a dot in the folder is no extension";
  EXPECT_STREQ(FindExtension("a.tar.gz"), ".gz");
  EXPECT_TRUE(ExtensionIs("setup.EXE", "exe"));
  EXPECT_FALSE(ExtensionIs("setup.exe.txt", "exe"));
  EXPECT_FALSE(ExtensionIs("exe", "exe"));
  EXPECT_STREQ(LastCharOf("abc"), "c");
  EXPECT_STREQ(LastCharOf(""), "");
}

TEST_F(Paths, HasWildcards) {
  EXPECT_TRUE(HasWildcards("a*", nullptr));
  // An empty UTF-16 name counts as none given, so here the narrow name decides.
  EXPECT_TRUE(HasWildcards("a?", u""));
  EXPECT_FALSE(HasWildcards("abc", nullptr));
  // A given UTF-16 name decides alone.
  EXPECT_FALSE(HasWildcards("a*", u"abc"));
  EXPECT_TRUE(HasWildcards("abc", u"a?c"));
}

TEST_F(Paths, StripUnsafePrefixNarrow) {
  // A drive, a UNC server and share, "\\\\?\\", leading separators and everything up to the last
  // "..", or "..." followed by a separator, are dropped. "...x" and a trailing "\\.." after a name
  // stay.
  const TextCase cases[] = {
      {"C:\\dir\\f", "dir\\f"},
      {"\\\\srv\\share\\a\\b", "a\\b"},
      {"..\\..\\x", "x"},
      {"a\\..\\b", "b"},
      {"...x", "...x"},
      {"..", ""},
      {"\\\\server", "server"},
      {"dir\\sub\\f", "dir\\sub\\f"},
      {"/etc/passwd", "etc/passwd"},
      {"a/../../b", "b"},
      {"a\\b\\..\\..\\..\\c", "c"},
      {"C:..\\x", "x"},
      {"C:\\..\\D:\\..\\y", "y"},
      {"\\\\?\\C:\\w", "w"},
      {"x:y:..\\z", "z"},
      {".\\.\\f", "f"},
      {"\\.hidden", ".hidden"},
      {"a\\..", "a\\.."},
      {"a\\..\\..", ""},
      {"...\\f", "f"},
      {"", ""},
      {"\\\\", ""},
  };
  for (const TextCase& c : cases) {
    const char* result = StripUnsafePrefix(c.input, nullptr);
    EXPECT_STREQ(result, c.expected) << c.input;
    // The result always points into the input itself. A second call then passes the input as its
    // own output buffer.
    EXPECT_TRUE(result >= c.input && result <= c.input + strlen(c.input)) << "points into the input";

    char same[NameSize];
    strcpy(same, c.input);
    StripUnsafePrefix(same, same);
    EXPECT_STREQ(same, c.expected) << c.input << " (in place)";
  }
}

// A bare ".." names the folder above the destination whichever form
// carries it, so the UTF-16 form drops it too.
TEST_F(Paths, StripUnsafePrefixWide) {
  const TextCase cases[] = {
      {"..", ""},
      {"a\\..\\..", ""},
      {"...", "..."},
      {"C:\\dir\\f", "dir\\f"},
      {"..\\..\\x", "x"},
      {"\\\\srv\\share\\a", "a"},
      {"a\\..\\b", "b"},
  };
  for (const TextCase& c : cases) {
    std::u16string wide(c.input, c.input + strlen(c.input));
    WChar out[NameSize];
    const WChar* result = StripUnsafePrefix(wide.c_str(), out);
    EXPECT_EQ(Show(result), c.expected) << c.input;
    EXPECT_EQ(Show(out), c.expected) << c.input;
  }
}

TEST_F(Paths, StripUnsafePrefixCutsTheOutputAtTheNameSize) {
  std::string longName(3000, 'a');
  char out[NameSize + 8];
  memset(out, 'Z', sizeof(out));
  StripUnsafePrefix(longName.c_str(), out);
  // The 3000-byte name is cut to NameSize - 1 characters plus the NUL. The 'Z' left at
  // out[NameSize] shows the write stayed inside NameSize bytes.
  EXPECT_EQ(strlen(out), (size_t)NameSize - 1);
  EXPECT_EQ(out[NameSize], 'Z') << "nothing written past the buffer";
}

TEST_F(Paths, IsPlainName) {
  struct Case {
    const char* name;
    bool plain;
  };
  // A colon passes only as the first or second character. '?', '*', '<', '>', '|', '"' and control
  // bytes such as tab fail, while 0x7F and bytes above 127 pass.
  const Case cases[] = {
      {"file.txt", true}, {"", false},     {"C:x", true},    {"ab:c", false}, {"a?", false},
      {"a*", false},      {"a<b", false},  {"a>b", false},   {"a|b", false},  {"a\"b", false},
      {"a\tb", false},    {"\x7f", true},  {"caf\xe9", true}, {":", true},    {"a:", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainName(c.name), c.plain) << c.name;
}

TEST_F(Paths, ReplaceBadChars) {
  struct Case {
    const char* input;
    bool strict;
    const char* expected;
  };
  // Strict mode turns control bytes, '<', '>', '|', '"' and a colon past the second character into
  // '_'. Non-strict mode replaces only '*', '?' and such a colon.
  const Case cases[] = {
      {"ab:c?d", true, "ab_c_d"},   {"C:x", true, "C:x"},     {"a<b>c|d\"e", true, "a_b_c_d_e"},
      {"a\x01z", true, "a_z"},      {"a<b\x01", false, "a<b\x01"}, {"a*b?c", false, "a_b_c"},
      {"ab:c", false, "ab_c"},      {":x", true, ":x"},
  };
  for (const Case& c : cases) {
    char name[NameSize];
    strcpy(name, c.input);
    ReplaceBadChars(name, c.strict);
    EXPECT_STREQ(name, c.expected) << c.input << (c.strict ? " strict" : "");
  }
}

TEST_F(Paths, SlashesToBackslashes) {
  char buffer[16] = "a/b/c";
  EXPECT_EQ(SlashesToBackslashes(buffer, nullptr, 0), buffer);
  EXPECT_STREQ(buffer, "a\\b\\c");

  char source[] = "x/y";
  char dst[8];
  EXPECT_EQ(SlashesToBackslashes(source, dst, sizeof(dst)), dst);
  EXPECT_STREQ(dst, "x\\y");
  EXPECT_STREQ(source, "x/y") << "the source stays";

  char tooLong[] = "abcdefgh";
  char small[8] = "junk";
  // "abcdefgh" needs 9 bytes with its NUL, one more than the destination holds, so the call
  // returns an empty string instead of a cut copy.
  EXPECT_STREQ(SlashesToBackslashes(tooLong, small, sizeof(small)), "") << "a source that does not fit";
}

TEST_F(Paths, DriveLettersAndRoots) {
  EXPECT_TRUE(StartsWithDriveLetter("c:\\x"));
  EXPECT_TRUE(StartsWithDriveLetter("Z:"));
  EXPECT_FALSE(StartsWithDriveLetter("1:\\x"));
  EXPECT_FALSE(StartsWithDriveLetter(""));
  EXPECT_FALSE(StartsWithDriveLetter("c"));
  EXPECT_FALSE(StartsWithDriveLetter("\\\\s"));

  // A drive root always gains a backslash, even from "D:". A UNC root ends after the share and
  // keeps a trailing backslash only if the input had one. Other paths give "", which overwrites
  // the old contents.
  const TextCase roots[] = {
      {"c:\\dir\\f", "c:\\"},
      {"D:", "D:\\"},
      {"\\\\srv\\share\\dir\\f", "\\\\srv\\share\\"},
      {"\\\\srv\\share", "\\\\srv\\share"},
      {"dir\\f", ""},
      {"\\dir", ""},
  };
  for (const TextCase& c : roots) {
    char out[NameSize] = "junk";
    RootOfPath(c.input, out);
    EXPECT_STREQ(out, c.expected) << c.input;
  }
}

TEST_F(Paths, SplitVersionSuffix) {
  char name[32] = "file.txt;12";
  // Digits after the last ';' are read up to the first non-digit. The third argument decides
  // whether the name is cut at that semicolon.
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, false), 12u);
  EXPECT_STREQ(name, "file.txt;12");
  EXPECT_EQ(SplitVersionSuffix(name, nullptr, true), 12u);
  EXPECT_STREQ(name, "file.txt");

  char plain[32] = "a;b;7x";
  EXPECT_EQ(SplitVersionSuffix(plain, nullptr, false), 7u) << "the last semicolon counts";
  char none[32] = "none";
  EXPECT_EQ(SplitVersionSuffix(none, nullptr, true), 0u);
  EXPECT_STREQ(none, "none");

  // The UTF-16 name is asked when the narrow one gives 0.
  char narrow[32] = "f;0";
  WChar wide[32] = u"f;34";
  // "f;0" yields 0, so the UTF-16 "f;34" supplies 34. Because cutting was asked for, both names
  // lose their suffix.
  EXPECT_EQ(SplitVersionSuffix(narrow, wide, true), 34u);
  EXPECT_STREQ(narrow, "f");
  EXPECT_EQ(Show(wide), "f");
}

// In a double-byte code page a trail byte may equal a backslash; scanners
// that step by characters must not take it for a separator.
TEST_F(Paths, DoubleByteTrailBytesAreNotSeparators) {
  UseDoubleByteTable();
  const char* path = "dir\\\x95\x5C.txt";  // folder "dir", name made of one double-byte char
  EXPECT_STREQ(NamePart(path), "\x95\x5C.txt");
  EXPECT_STREQ(FindExtension(path), ".txt");
  EXPECT_STREQ(LastCharOf("a\x95\x5C"), "\x95\x5C");
  EXPECT_STREQ(LastCharOf("a\x95"), "\x95") << "a lead byte before the end stands alone";

  char cut[32] = "dir\\\x95\x5C";
  // The trail byte is not a separator, so the name part is the whole character and cutting leaves
  // "dir".
  CutNamePart(cut);
  EXPECT_STREQ(cut, "dir");

  char slashes[32] = "\x81/x/y";  // 0x81 0x2F is one character
  SlashesToBackslashes(slashes, nullptr, 0);
  EXPECT_STREQ(slashes, "\x81/x\\y");

  char bad[32] = "\x95?x?";  // '?' as a trail byte belongs to the character
  ReplaceBadChars(bad, false);
  EXPECT_STREQ(bad, "\x95?x_");
  // The '|' follows a lead byte, so it belongs to that character and the name stays plain.
  EXPECT_TRUE(IsPlainName("\x95|"));
  // A leading double-byte character is no drive letter.
  EXPECT_STREQ(NamePart("\x95:x"), "\x95:x");
}

}  // namespace
