// The calls with UTF-8 names that tools use, and the separator rule: path
// information without following links, folder listings, replacing renames,
// the executable bit, arguments, error texts and the OEM conversion of
// UTF-16 text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform_test_util.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The fixture builds on PlatformTest, whose scratch folder, file() and wideFile() name the entries
// these tests create.
class PlatToolFiles : public PlatformTest {
 protected:
  // A name below the scratch folder in UTF-8 (the folder's own path is
  // plain ASCII on every test machine).
  std::string utf8File(const std::string& name) const { return scratch.path().string() + NativeSeparator + name; }
};

// Both slashes separate on every platform, whatever the native one is. Only the native separator
// and the drive-letter flag depend on the system.
TEST(PlatSeparators, OneRuleOnEveryPlatform) {
  for (char c : {'\\', '/'}) EXPECT_TRUE(PlatIsPathSeparator((uint8_t)c)) << c;
  for (char c : {':', '.', 'a', ' ', '\0'}) EXPECT_FALSE(PlatIsPathSeparator((uint8_t)c)) << c;
  // No lead or trail byte of a multi-byte character is one.
  for (uint32_t c = 0x80; c <= 0xFF; c++) EXPECT_FALSE(PlatIsPathSeparator(c));
  // The native separator must itself pass the common rule.
  EXPECT_TRUE(PlatIsPathSeparator((uint8_t)PlatNativeSeparator));
#ifdef _WIN32
  EXPECT_EQ(PlatNativeSeparator, '\\');
  // Drive letters are reported only on Windows.
  EXPECT_TRUE(PlatDriveLetters);
#else
  EXPECT_EQ(PlatNativeSeparator, '/');
  EXPECT_FALSE(PlatDriveLetters);
#endif
}

// The file is written through the ANSI form of its UTF-16 name, then found by the UTF-8 spelling.
// Both spellings must therefore reach the same file.
TEST_F(PlatToolFiles, PathInfoOfFilesFoldersAndMissingNames) {
  std::string name = utf8File("f\xC3\xBCnf.bin");  // "fünf.bin"
  ScratchFolder::Write(ToAnsi(wideFile(u"f\u00fcnf.bin")), "12345");
  PlatPathInfo info;
  ASSERT_TRUE(PlatGetPathInfoU(name.c_str(), &info));
  EXPECT_TRUE(info.regular);
  EXPECT_FALSE(info.folder || info.link);
  // The size is the five bytes written.
  EXPECT_EQ(info.size, 5u);
  EXPECT_EQ(info.attributes & (AttrDirectory | AttrReadOnly), 0u);
  EXPECT_NE(info.modified, 0u);

  ASSERT_TRUE(PlatGetPathInfoU(scratch.path().string().c_str(), &info));
  EXPECT_TRUE(info.folder);
  EXPECT_FALSE(info.regular || info.link);
  // A folder reports size 0.
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(info.attributes & AttrDirectory, AttrDirectory);

  // Read-only is set through the UTF-16 call and read back through the UTF-8 one.
  ASSERT_TRUE(PlatSetAttributesW(wideFile(u"f\u00fcnf.bin").c_str(), AttrReadOnly));
  ASSERT_TRUE(PlatGetPathInfoU(name.c_str(), &info));
  EXPECT_EQ(info.attributes & AttrReadOnly, AttrReadOnly);
  // This clears the attribute again; the result is not checked.
  PlatSetAttributesW(wideFile(u"f\u00fcnf.bin").c_str(), 0);

  EXPECT_FALSE(PlatGetPathInfoU(utf8File("missing").c_str(), &info));
  // After a failed lookup PlatGetLastError must give 2, the same number on both systems.
  EXPECT_EQ(PlatGetLastError(), 2u) << "file not found (ENOENT, ERROR_FILE_NOT_FOUND)";
}

// A file's identity is the pair of volume and file index, not its spelling.
TEST_F(PlatToolFiles, IdentityIsOneForTwoNamesOfAFile) {
  ScratchFolder::Write(file("one"), "1");
  ScratchFolder::Write(file("two"), "2");
  ASSERT_EQ(PlatCreateDirectoryA(file("sub").c_str()), 0);
  PlatPathInfo one, again, two;
  ASSERT_TRUE(PlatGetPathInfoU(utf8File("one").c_str(), &one));
  // Another spelling: through a folder and back, with the other separator.
  ASSERT_TRUE(PlatGetPathInfoU((utf8File("sub") + "/..\\one").c_str(), &again));
  ASSERT_TRUE(PlatGetPathInfoU(utf8File("two").c_str(), &two));
  // If both were zero, every file would look alike, so the pair must carry information.
  EXPECT_TRUE(one.volume != 0 || one.fileIndex != 0) << "the system tells files apart";
  EXPECT_EQ(one.volume, again.volume);
  EXPECT_EQ(one.fileIndex, again.fileIndex);
  // A different file must differ in at least one of the two.
  EXPECT_FALSE(one.volume == two.volume && one.fileIndex == two.fileIndex);
}

#ifndef _WIN32
TEST_F(PlatToolFiles, LinksAreReportedNotFollowed) {
  ScratchFolder::Write(file("target"), "target bytes");
  // The links are relative: "link" names an existing file and "dangling" a name that does not
  // exist. Both must report as links of size 0, so the information describes the link itself, not
  // its target.
  ASSERT_EQ(symlink("target", file("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", file("dangling").c_str()), 0);
  for (const char* name : {"link", "dangling"}) {
    PlatPathInfo info;
    ASSERT_TRUE(PlatGetPathInfoU(utf8File(name).c_str(), &info)) << name;
    EXPECT_TRUE(info.link) << name;
    EXPECT_FALSE(info.regular || info.folder) << name;
    EXPECT_EQ(info.size, 0u) << name;
  }
}
#endif

// Lists a folder into a sorted vector. *last keeps the final PlatReadFolder result: 0 at the end
// of the listing, -1 when a read fails, or -2 when the folder does not open.
std::vector<std::string> ListAll(const std::string& folder, int* last) {
  std::vector<std::string> names;
  PlatFolderHandle h = PlatOpenFolderU(folder.c_str());
  if (h == PlatInvalidFolder) {
    *last = -2;
    return names;
  }
  char name[NameSize];
  while ((*last = PlatReadFolder(h, name, sizeof name)) > 0) names.push_back(name);
  PlatCloseFolder(h);
  // Sorting lets the result be compared with a sorted expected list, whatever order the folder
  // gives.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(PlatToolFiles, FolderListingGivesEveryNameButDots) {
  ScratchFolder::Write(file("a.txt"), "a");
  ScratchFolder::Write(file(".hidden"), "h");
  ASSERT_EQ(PlatCreateDirectoryA(file("sub").c_str()), 0);
  ASSERT_EQ(PlatCreateDirectoryA(file("empty").c_str()), 0);
  ASSERT_EQ(PlatCreateDirectoryW(wideFile(u"\u03a9mega").c_str()), 0);
  int last;
  // The list is in byte order: '.' sorts before the letters, and the UTF-8 lead byte of Omega
  // sorts after them. A dot name such as ".hidden" appears, while "." and ".." do not.
  std::vector<std::string> expected = {".hidden", "a.txt", "empty", "sub", "\xCE\xA9mega"};
  EXPECT_EQ(ListAll(scratch.path().string(), &last), expected);
  // 0 shows that the listing reached its end instead of failing.
  EXPECT_EQ(last, 0);
  // With a separator at the end.
  EXPECT_EQ(ListAll(scratch.path().string() + NativeSeparator, &last), expected);
  // An empty folder lists nothing and still ends with 0.
  EXPECT_TRUE(ListAll(utf8File("empty"), &last).empty());
  EXPECT_EQ(last, 0);
  EXPECT_TRUE(ListAll(utf8File("missing"), &last).empty());
  // -2 is ListAll's own mark for a folder that did not open.
  EXPECT_EQ(last, -2);

  // A name longer than the caller's room is a failure, not a cut name.
  ScratchFolder::Write(file("sub/long-name.txt"), "x");
  PlatFolderHandle h = PlatOpenFolderU(utf8File("sub").c_str());
  ASSERT_NE(h, PlatInvalidFolder);
  // Four bytes cannot hold "long-name.txt" with its terminator, so the read must return -1 rather
  // than a shortened name.
  char small[4];
  EXPECT_EQ(PlatReadFolder(h, small, sizeof small), -1);
  PlatCloseFolder(h);
}

TEST_F(PlatToolFiles, FilesByUtf8Name) {
  std::string name = utf8File("\xE4\xB8\xAD-data.bin");  // U+4E2D
  // The file is created under a UTF-8 name that holds a three-byte character.
  PlatHandle h = PlatCreateFileU(name.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  uint32_t done = 0;
  EXPECT_TRUE(PlatWrite(h, "abc", 3, &done));
  PlatClose(h);
  // The name the UTF-16 calls know, and the UTF-8 one again.
  for (PlatHandle in : {PlatOpenFileW(wideFile(u"\u4e2d-data.bin").c_str(), false, true),
                        PlatOpenFileU(name.c_str(), false, true)}) {
    // One handle comes from the UTF-16 name and one from the UTF-8 name. Each must read back the
    // three bytes written, and done receives the count.
    ASSERT_NE(in, PlatInvalidHandle);
    char buffer[8] = {};
    EXPECT_TRUE(PlatRead(in, buffer, sizeof buffer, &done));
    EXPECT_EQ(std::string(buffer, done), "abc");
    PlatClose(in);
  }
  EXPECT_TRUE(PlatDeleteFileU(name.c_str()));
  // Once the file is deleted, opening it fails and a second delete reports false.
  EXPECT_EQ(PlatOpenFileU(name.c_str(), false, true), PlatInvalidHandle);
  EXPECT_FALSE(PlatDeleteFileU(name.c_str()));
}

TEST_F(PlatToolFiles, MoveReplacingTakesThePlaceOfAnExistingFile) {
  ScratchFolder::Write(file("new"), "new");
  ScratchFolder::Write(file("old"), "old");
  // The target already exists and the move replaces it. A later move onto an absent name must also
  // work, and a missing source fails.
  EXPECT_TRUE(PlatMoveFileReplacingU(utf8File("new").c_str(), utf8File("old").c_str()));
  EXPECT_FALSE(ScratchFolder::Exists(file("new")));
  EXPECT_EQ(ScratchFolder::Read(file("old")), "new");
  EXPECT_TRUE(PlatMoveFileReplacingU(utf8File("old").c_str(), utf8File("third").c_str()));
  EXPECT_EQ(ScratchFolder::Read(file("third")), "new");
  EXPECT_FALSE(PlatMoveFileReplacingU(utf8File("missing").c_str(), utf8File("third").c_str()));
}

TEST_F(PlatToolFiles, MakeExecutableForThoseWhoMayRead) {
  ScratchFolder::Write(file("tool"), "#!/bin/sh\n");
#ifndef _WIN32
  // 0640 gives read and write to the owner and read to the group. Execute is then added only where
  // read is set, which gives 0750.
  ASSERT_EQ(chmod(file("tool").c_str(), 0640), 0);
  EXPECT_TRUE(PlatMakeExecutableU(utf8File("tool").c_str()));
  struct stat st;
  ASSERT_EQ(stat(file("tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  EXPECT_FALSE(PlatMakeExecutableU(utf8File("missing").c_str()));
#else
  EXPECT_TRUE(PlatMakeExecutableU(utf8File("tool").c_str()));  // the name decides
#endif
}

TEST(PlatToolProcess, ArgumentsIdAndErrorTexts) {
  char first[] = "first", second[] = "s\xC3\xA9" "cond";
  char* argv[] = {first, second, nullptr};
  int count = -1;
  // Asks for the arguments in UTF-8. On POSIX the list must equal argv as passed.
  const char* const* list = PlatArgumentsU(2, argv, &count);
#ifdef _WIN32
  // The tail of this program's own UTF-16 command line.
  ASSERT_NE(list, nullptr);
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 2);
  // The last argument returned must not be empty.
  EXPECT_NE(list[count - 1][0], 0);
#else
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0], first);
  EXPECT_STREQ(list[1], second);
#endif

  // The id is nonzero and the same on every call.
  EXPECT_NE(PlatProcessId(), 0u);
  EXPECT_EQ(PlatProcessId(), PlatProcessId());

  char text[256];
  PlatErrorTextU(2, text, sizeof text);  // file not found on both
  size_t length = strlen(text);
  ASSERT_GT(length, 0u);
  // The text comes trimmed: its last character is neither a period nor a line break.
  EXPECT_TRUE(text[length - 1] != '.' && text[length - 1] != '\n' && text[length - 1] != '\r') << text;
  char small[6];
  PlatErrorTextU(2, small, sizeof small);
  EXPECT_LT(strlen(small), sizeof small);
  // With 6 bytes of room, the text is cut to at most 5 characters plus a terminator.
  EXPECT_EQ(std::string(text).compare(0, strlen(small), small), 0) << "a cut text is the start of the text";
}

// UTF-16 into the OEM code page (437 here and under Wine).
TEST(PlatToolText, WideToOem) {
  // Each case gives UTF-16 input and the exact OEM bytes expected.
  struct Case {
    std::u16string wide;
    std::string oem;
  } cases[] = {
      {u"Abc", "Abc"},
      {u"\u00e9\u00fc\u00df", "\x82\x81\xe1"},
      {u"\u4e2d", "?"},  // no such character in the code page
  };
  for (const Case& c : cases) {
    char out[16];
    int n = PlatWideToOem(c.wide.data(), (int)c.wide.size(), out, sizeof out);
    // A result of 0 or less counts as empty output, so a failed conversion compares as an empty
    // string.
    EXPECT_EQ(std::string(out, n > 0 ? n : 0), c.oem);
  }
  // A capacity of 0 asks for the size (the terminator counted with -1);
  // too small fails.
  EXPECT_EQ(PlatWideToOem(u"abc", -1, nullptr, 0), 4);
  char two[2];
  // "abc" with its terminator needs 4 bytes, so 2 bytes of room gives 0.
  EXPECT_EQ(PlatWideToOem(u"abc", -1, two, 2), 0);
#ifndef _WIN32
  // On POSIX the ANSI code page is UTF-8.
  EXPECT_TRUE(PlatAnsiIsUtf8());
  const WChar lone[] = {0xD800, u'x'};
  char out[4];
  // A high surrogate followed by a plain unit: the lone surrogate becomes one '?' and 'x' passes
  // through, 2 bytes in all.
  EXPECT_EQ(PlatWideToOem(lone, 2, out, 4), 2);
  EXPECT_EQ(std::string(out, 2), "?x");
#endif
}

}  // namespace
