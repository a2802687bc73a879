// What an archive's author with bad intent could try against the
// destination: links that lead out of it, hard links that share data with
// files outside, and entries whose data ends before their stated size.
#include <sys/stat.h>

#include "extract_test_support.h"
#include "support/reporting.h"

namespace {

class HostileArchiveTest : public ExtractFixture {
 protected:
  fs::path outside;
  void SetUp() override {
    ExtractFixture::SetUp();
    outside = scratch.path() / "outside";
    fs::create_directories(outside);
  }
  std::set<std::string> outsideTree() const { return TreeOf(outside); }
};

#ifndef _WIN32
TEST_F(HostileArchiveTest, LinkedFolderInTheDestinationIsNeverWrittenThrough) {
  fs::create_directory_symlink(outside, dest / "sub");
  struct stat before;
  ASSERT_EQ(stat(outside.c_str(), &before), 0);
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FolderEntry("sub"), "");
  w.addEntry(FileEntry("sub\\x"), "through the link");
  w.addEntry(FileEntry("sub\\new\\deeper\\x"), "further through it");
  w.addEntry(FileEntry("ok.txt"), "inside");
  w.addEnd();
  EXPECT_EQ(extract(w), 9);
  EXPECT_TRUE(outsideTree().empty()) << "nothing made outside the destination";
  struct stat after;
  ASSERT_EQ(stat(outside.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime) << "the outside folder's time is left alone";
  EXPECT_EQ(contents("ok.txt"), "inside");
  std::vector<std::string> errors = TestUi.texts(LogErrorStyle);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].rfind("Cannot create folder sub", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("Cannot create sub", 0), 0u) << errors[1];
  EXPECT_EQ(errors[2].rfind("Cannot create sub", 0), 0u) << errors[2];
}

TEST_F(HostileArchiveTest, DanglingLinkAtTheNameIsReplacedNotFollowed) {
  fs::create_symlink(outside / "target.txt", dest / "dangling.txt");
  SetReplaceAllChoice(ReplaceAllFiles);
  ArchiveWriter w;
  OneEntryArchive(w, FileEntry("dangling.txt"), "data");
  EXPECT_EQ(extract(w), 0);
  EXPECT_TRUE(outsideTree().empty());
  EXPECT_FALSE(fs::is_symlink(dest / "dangling.txt"));
  EXPECT_EQ(contents("dangling.txt"), "data");
}
#endif

TEST_F(HostileArchiveTest, HardLinkedFileIsReplacedAndTheOtherNameKeepsItsData) {
  WritePath(outside / "shared.txt", "outside data");
  std::error_code ec;
  fs::create_hard_link(outside / "shared.txt", dest / "shared.txt", ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  SetReplaceAllChoice(ReplaceAllFiles);
  ArchiveWriter w;
  OneEntryArchive(w, FileEntry("shared.txt"), "archive data");
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(contents("shared.txt"), "archive data");
  EXPECT_EQ(ReadPath(outside / "shared.txt"), "outside data");
}

// An entry whose data ends before its stated size: the bytes that exist
// may even match the CRC, but the header or the data is not what was
// packed. Reported as damage, and the partial file goes.
TEST_F(HostileArchiveTest, DataShorterThanItsStatedSizeIsACrcFailure) {
  struct Case {
    const char* what;
    uint8_t method;
    bool largeSizes;
    uint64_t statedSize;
    size_t realSize;
  } cases[] = {
      {"stored, claiming 2^63 bytes", 0x30, true, (uint64_t)1 << 63, 16},
      {"stored, claiming 2 GiB", 0x30, false, (uint64_t)2 << 30, 1 << 20},
      {"compressed, claiming one byte more", 0x33, false, 300001, 300000},
      {"compressed, claiming far more", 0x33, true, (uint64_t)1 << 40, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    EntryOptions e = FileEntry("short.bin", c.method);
    e.largeSizes = c.largeSizes;
    e.overrideUnpSize = true;
    e.unpSize = c.statedSize;
    ArchiveWriter w;
    OneEntryArchive(w, e, Pattern(c.realSize, 3));
    EXPECT_EQ(extract(w), 3);
    EXPECT_TRUE(logged("CRC failed in short.bin"));
    EXPECT_FALSE(exists("short.bin"));
    EXPECT_EQ(extract(w, true), 3) << "a test run finds it too";
  }
  // An entry archived with an unknown size states none: it is complete.
  freshCase();
  EntryOptions e = FileEntry("unknown.bin");
  e.unknownSize = true;
  ArchiveWriter w;
  OneEntryArchive(w, e, Pattern(1000, 4));
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(contents("unknown.bin"), Pattern(1000, 4));
}

// A name that means the destination itself (what is left of "." or "..\\"
// once made safe) is passed over: no question about replacing the
// destination, no attributes set on it, and the entries after it still go.
TEST_F(HostileArchiveTest, NameThatMeansTheDestinationItselfIsSkipped) {
  struct Case {
    const char* name;
    bool folder;
  } const cases[] = {{".", false}, {".", true}, {".\\", false}, {".\\.", false}, {"..\\.", false}, {"..", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.folder ? " folder" : " file"));
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    if (c.folder)
      w.addEntry(FolderEntry(c.name, 0x11), "");
    else
      w.addEntry(FileEntry(c.name, 0x30, 0x21), "replaces nothing");
    w.addEntry(FileEntry("after.txt"), "after");
    w.addEnd();
    EXPECT_EQ(extract(w), 0);
    EXPECT_TRUE(TestUi.replaceQuestions.empty());
    EXPECT_EQ(contents("after.txt"), "after");
    EXPECT_TRUE((fs::status(dest).permissions() & fs::perms::owner_write) != fs::perms::none);
    EXPECT_TRUE(outsideTree().empty());
  }
}

// Control characters in a name are written as '_' and shown so: the line
// that reports the entry names the file that is there afterwards.
TEST_F(HostileArchiveTest, ControlCharactersInNamesAreWrittenAsTheyAreShown) {
  struct Case {
    const char* name;
    NameForm form;
    const char* written;
  } const cases[] = {{"a\x01" "b\x1b[2J.txt", NameForm::Oem, "a_b_[2J.txt"},
                     {"a\x01" "b\x7f.txt", NameForm::Utf8, "a_b_.txt"},
                     {"sub\\c\x07" "d\xc2\x85.txt", NameForm::Packed, "sub/c_d_.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    freshCase();
    ArchiveWriter w;
    EntryOptions e = FileEntry(c.name);
    e.nameForm = c.form;
    OneEntryArchive(w, e, "data");
    EXPECT_EQ(extract(w), 0);
    EXPECT_EQ(ReadPath(dest / c.written), "data");
    size_t files = 0;
    for (const std::string& path : TreeOf(dest)) files += path.back() != '/';
    EXPECT_EQ(files, 1u);
    std::vector<std::string> lines = TestUi.texts(LogEntry);
    ASSERT_EQ(lines.size(), 1u);
    std::string shown = c.written;
    for (char& ch : shown)
      if (ch == '/') ch = '\\';
    EXPECT_NE(lines[0].find(shown), std::string::npos) << lines[0];
  }
}

}  // namespace
