// The extraction driver seen from outside: what ends up below the
// destination, what the user is asked and told, and the exit code.
#include <gtest/gtest.h>
#include <optional>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "extract/extract_session.h"
#include "support/disk_file_test_hooks.h"
#include "support/fatal_finish.h"
#include "support/reporting.h"
#include "extract_test_support.h"
#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/file_finder.h"
#include "support/file_system.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Runs the driver with the destination as the current directory, because entry names are written
// relative to it, and then puts the previous directory back so that one case's run does not move
// the next one. testOnly passes straight through to the driver, which then checks entries without
// writing them.
int ExtractFixture::extract(bool testOnly) {
  char before[NameSize];
  // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning void;
  // a failed directory change is reported, but the run still happens and still returns a code.
  EXPECT_TRUE(PlatGetCurrentDir(before, sizeof before));
  EXPECT_TRUE(PlatSetCurrentDir(dest.string().c_str()));
  bool completed = ExtractArchive(archivePath.c_str(), testOnly, UnixEntryRules(), restoreSecurity);
  // A fatal failure ends the run the way the installer ends it.
  int32_t code = completed ? Errors.exitCode : FinishFatalFailure();
  EXPECT_TRUE(PlatSetCurrentDir(before));
  return code;
}

namespace {

using ExtractTest = ExtractFixture;

// Reads the platform attribute bits for a path, given as a narrow string; callers mask the result
// with AttrReadOnly.
uint32_t AttributesOf(const fs::path& p) {
  return GetAttributes(p.string().c_str(), nullptr);
}

// ---------------------------------------------------------------------------
// The main road.

TEST_F(ExtractTest, FilesAndFoldersArriveWithTheirBytesTimesAndAttributes) {
  const std::string big = Pattern(300000, 1);
  ArchiveWriter w;
  StartArchive(w);
  w.addComment("Title=x\n");
  w.addEntry(FolderEntry("docs"), "");
  w.addEntry(FileEntry("docs\\readme.txt"), "hello\n");
  // The stored name uses forward slashes and a folder "sub" that has no entry of its own; sub/
  // must still be created, and the log line below names the file with backslashes.
  w.addEntry(FileEntry("docs/sub/deep.bin", 0x33), big);
  w.addEntry(FileEntry("empty.dat"), "");
  // The attribute value 0x21 carries the read-only bit that is checked on the extracted file
  // below, while empty.dat, made without it, must stay writable.
  w.addEntry(FileEntry("locked.txt", 0x30, 0x21), "read only");
  w.addEnd();

  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"docs/", "docs/readme.txt", "docs/sub/",
                                                  "docs/sub/deep.bin", "empty.dat", "locked.txt"}));
  EXPECT_EQ(contents("docs/readme.txt"), "hello\n");
  EXPECT_EQ(contents("docs/sub/deep.bin"), big);
  EXPECT_EQ(contents("empty.dat"), "");
  EXPECT_EQ(contents("locked.txt"), "read only");
  EXPECT_EQ(AttributesOf(at("locked.txt")) & AttrReadOnly, AttrReadOnly);
  EXPECT_EQ(AttributesOf(at("empty.dat")) & AttrReadOnly, 0u);

  FoundFile found;
  ASSERT_TRUE(FindOneFile(at("docs/sub/deep.bin").string().c_str(), &found, nullptr));
  // The modification time comes from the entry header, so the file on disk must carry the same DOS
  // time the writer put there.
  EXPECT_EQ(found.dosTime, SampleDosTime);
  EXPECT_TRUE(logged("Extracting docs\\sub\\deep.bin"));
  EXPECT_EQ(TestUi.errorCount(), 0);
}

TEST_F(ExtractTest, SolidArchiveDecodesSkippedEntriesSoThatLaterOnesComeOutRight) {
  ArchiveWriter w;
  StartArchive(w, FlagSolidArchive);
  // The three entries share one compression state. two.txt repeats the data of both earlier
  // entries, so a decoder that had not run through the skipped __kaz_ entry would lack the history
  // its matches point into.
  w.addEntry(FileEntry("one.txt", 0x33), Pattern(50000, 2));
  w.addEntry(FileEntry("__kaz_inner.bin", 0x33), Pattern(70000, 3));
  w.addEntry(FileEntry("two.txt", 0x33), Pattern(50000, 2) + Pattern(50000, 3));
  w.addEnd();

  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"one.txt", "two.txt"}));
  EXPECT_EQ(contents("two.txt"), Pattern(50000, 2) + Pattern(50000, 3));
  EXPECT_TRUE(logged("Skipping __kaz_inner.bin"));
}

// ---------------------------------------------------------------------------
// Selection and names.

TEST_F(ExtractTest, KazPrefixedNamesAreNeverWrittenInAnyCase) {
  // Exclusion is case-insensitive and applies only when a name component starts with the prefix:
  // "x__kaz_" is written.
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    freshCase();
    ArchiveWriter w;
    StartArchive(w, solid ? FlagSolidArchive : 0);
    w.addEntry(FileEntry("a.txt"), "a");
    w.addEntry(FileEntry("dir\\__KAZ_1.tmp"), "hidden");
    w.addEntry(FileEntry("__kaz_data"), "hidden");
    w.addEntry(FileEntry("dir\\x__kaz_"), "x");
    w.addEnd();
    EXPECT_EQ(extract(w), 0);
    EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"a.txt", "dir/", "dir/x__kaz_"}));
    // The Skipping line appears only in a solid archive, where an excluded entry still has to be
    // decoded; in a plain archive it is passed over silently.
    EXPECT_EQ(logged("Skipping dir\\__KAZ_1.tmp"), solid);
  }
}

TEST_F(ExtractTest, PathsThatReachOutsideLandInsideTheDestination) {
  struct Case {
    const char* stored;
    NameForm form;
  } cases[] = {
      {"..\\..\\x.txt", NameForm::Oem},      {"C:\\x.txt", NameForm::Oem},
      {"\\\\srv\\share\\x.txt", NameForm::Oem}, {"a\\..\\..\\x.txt", NameForm::Oem},
      {"../../x.txt", NameForm::Oem},        {"..\\..\\x.txt", NameForm::Utf8},
      {"C:\\x.txt", NameForm::Utf8},         {"/x.txt", NameForm::Utf8},
      {"..\\..\\x.txt", NameForm::Packed},   {"C:\\x.txt", NameForm::Packed},
      {"..\\..\\\xc3\xa9t\xc3\xa9.txt", NameForm::Utf8},
  };
  // Each stored name, in each name form, must come out as its bare leaf directly in the extraction
  // folder, with no leading ".." or root part and no drive or share part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    freshCase();
    fs::create_directories(dest / "a" / "b");
    fs::path deep = dest / "a" / "b";
    ArchiveWriter w;
    StartArchive(w);
    EntryOptions e = FileEntry(c.stored);
    e.nameForm = c.form;
    w.addEntry(e, "payload");
    w.addEnd();
    save(w.bytes());
    // Extract two levels down so that a "..\..\" that escaped would still
    // land inside the scratch folder, where it can be seen.
    fs::path saved = dest;
    dest = deep;
    EXPECT_EQ(extract(), 0);
    dest = saved;
    // On POSIX, filename() does not split at backslashes, so the leaf is cut again after the last
    // '\' or '/'. For example, "..\..\x.txt" becomes "x.txt" and "\\srv\share\x.txt" becomes
    // "x.txt".
    std::string leaf = fs::u8path(c.stored).filename().u8string();
    size_t cut = leaf.find_last_of("\\/");
    if (cut != std::string::npos) leaf = leaf.substr(cut + 1);
    EXPECT_EQ(TreeOf(deep), (std::set<std::string>{leaf}));
    EXPECT_EQ(ReadPath(deep / fs::u8path(leaf)), "payload");
    // The whole scratch folder is listed, not just deep, so that anything written above the
    // extraction folder, even beside the archive, shows up as an extra path.
    EXPECT_EQ(TreeOf(scratch.path()), (std::set<std::string>{"dest/", "dest/a/", "dest/a/b/",
                                                              "dest/a/b/" + leaf, "test.kaz"}));
  }
}

TEST_F(ExtractTest, UnicodeNameThatNamesTheParentFolderTouchesNothing) {
  // "sub\..\.." is reduced to ".."; the narrow form drops it, and the
  // UTF-16 form must not be left to make the destination's parent read-only.
  for (NameForm form : {NameForm::Utf8, NameForm::Packed}) {
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    // The folder's attributes include the read-only bit, so applying them to what the name reduces
    // to would mark an existing folder read-only; the checks below look for that on the
    // destination and on its parent.
    EntryOptions e = FolderEntry("sub\\..\\..", 0x11);
    e.nameForm = form;
    w.addEntry(e, "");
    w.addEntry(FileEntry("ok.txt"), "ok");
    w.addEnd();
    // The exit code is not the point here; only that no outside folder changed and that ok.txt
    // still comes out.
    extract(w);
    EXPECT_EQ(AttributesOf(scratch.path()) & AttrReadOnly, 0u);
    EXPECT_EQ(AttributesOf(dest) & AttrReadOnly, 0u);
    EXPECT_EQ(contents("ok.txt"), "ok");
  }
}

TEST_F(ExtractTest, UnicodeNamesAreWrittenUnderTheirUnicodeForm) {
  // On a system whose narrow code page cannot hold these characters the
  // narrow conversion holds '?', and the file must still get its real name.
  const std::string names[] = {"\xe6\x97\xa5\xe6\x9c\xac\\\xe8\xaa\x9e.txt",  // 日本\語.txt
                               "\xce\xa9mega.txt", "caf\xc3\xa9.txt"};
  for (NameForm form : {NameForm::Utf8, NameForm::Packed}) {
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    // Each file holds its own name as its content, so a file written under the wrong name cannot
    // pass the check that reads it back.
    for (const std::string& n : names) {
      EntryOptions e = FileEntry(n);
      e.nameForm = form;
      w.addEntry(e, n);
    }
    w.addEnd();
    EXPECT_EQ(extract(w), 0);
    for (const std::string& n : names) {
      // Stored names use '\' between folders; the path read back uses '/'.
      std::string slashed = n;
      for (char& ch : slashed)
        if (ch == '\\') ch = '/';
      EXPECT_EQ(contents(slashed), n) << slashed;
    }
  }
}

TEST_F(ExtractTest, VolumeLabelIsPassedOverSilently) {
  ArchiveWriter w;
  StartArchive(w);
  // Attribute 0x08 with host OS 0 makes this entry the volume label. It yields no file and no
  // Extracting line, and the code stays 0 because after.txt is extracted.
  EntryOptions label = FileEntry("MYDISK", 0x30, 0x08);
  label.hostOs = 0;
  w.addEntry(label, "");
  w.addEntry(FileEntry("after.txt"), "after");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"after.txt"}));
  EXPECT_FALSE(logged("Extracting MYDISK"));
}

TEST_F(ExtractTest, EntriesAfterAnAuthenticityBlockAreNotExtracted) {
  // Three ways of adding an authenticity record: two block types and a service block named AV.
  // Each must stop extraction before after.txt, and the code is 0 because before.txt was written.
  for (int kind = 0; kind < 3; kind++) {
    SCOPED_TRACE(kind);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("before.txt"), "before");
    if (kind == 0) w.addSkippedBlock(0x76, {1, 2, 3});
    if (kind == 1) w.addSkippedBlock(0x79, {1, 2, 3});
    if (kind == 2) {
      ServiceOptions av;
      av.name = "AV";
      w.addService(av, {1, 2, 3, 4});
    }
    w.addEntry(FileEntry("after.txt"), "after");
    w.addEnd();
    EXPECT_EQ(extract(w), 0);
    EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"before.txt"}));
  }
}

TEST_F(ExtractTest, VersionedNamesAreNotSelectedByTheStarMask) {
  ArchiveWriter w;
  StartArchive(w);
  EntryOptions e = FileEntry("old.txt;2");
  // With the versioned-name flag, "old.txt;2" does not match the default mask, so only new.txt is
  // written.
  e.extraFlags = FlagVersionedName;
  w.addEntry(e, "old");
  w.addEntry(FileEntry("new.txt"), "new");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"new.txt"}));
}

// ---------------------------------------------------------------------------
// Existing files.

TEST_F(ExtractTest, RenameAnswerWithoutFolderStaysInTheOldFolder) {
  fs::create_directories(dest / "dir");
  WritePath(dest / "dir" / "a.txt", "old");
  WritePath(dest / "dir" / "taken.txt", "taken");
  // Answers are consumed in order. The first rename names a file that already exists, so the
  // driver asks again; the second question names "dir\taken.txt", which shows that a bare name
  // keeps the entry's folder.
  TestUi.answerReplace(ReplaceRename, "taken.txt");  // exists too: asked again
  TestUi.answerReplace(ReplaceRename, "b.txt");
  ArchiveWriter w;
  OneEntryArchive(w, FileEntry("dir\\a.txt"), "new");
  EXPECT_EQ(extract(w), 0);
  ASSERT_EQ(TestUi.replaceQuestions.size(), 2u);
  EXPECT_EQ(TestUi.replaceQuestions[0].name, "dir\\a.txt");
  EXPECT_EQ(TestUi.replaceQuestions[0].dosTime, SampleDosTime);
  EXPECT_EQ(TestUi.replaceQuestions[0].size, 3u);
  EXPECT_EQ(TestUi.replaceQuestions[1].name, "dir\\taken.txt");
  EXPECT_EQ(contents("dir/a.txt"), "old");
  EXPECT_EQ(contents("dir/taken.txt"), "taken");
  EXPECT_EQ(contents("dir/b.txt"), "new");
}

TEST_F(ExtractTest, RenameAnswerWithFolderNamesTheWholePath) {
  WritePath(dest / "a.txt", "old");
  // A rename answer with folders is taken as the full path, so other/deeper is created on the way.
  TestUi.answerReplace(ReplaceRename, "other\\deeper\\c.txt");
  ArchiveWriter w;
  OneEntryArchive(w, FileEntry("a.txt"), "new");
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(contents("a.txt"), "old");
  EXPECT_EQ(contents("other/deeper/c.txt"), "new");
}

TEST_F(ExtractTest, ReadOnlyExistingFileIsReplacedOnYes) {
  WritePath(dest / "a.txt", "old old old");
  // The existing file is made read-only before the run. Yes must still replace it, and the new
  // file takes the entry's attributes, which lack that bit.
  ASSERT_TRUE(SetAttributes(at("a.txt").string().c_str(), nullptr, AttrReadOnly));
  TestUi.answerReplace(ReplaceYes);
  ArchiveWriter w;
  OneEntryArchive(w, FileEntry("a.txt"), "new");
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(contents("a.txt"), "new");
  EXPECT_EQ(AttributesOf(at("a.txt")) & AttrReadOnly, 0u);
}

TEST_F(ExtractTest, AllAnswersHoldForTheRestOfTheRun) {
  struct Case {
    ReplaceChoice answer;
    const char* expected;
    int exitCode;
  } cases[] = {{ReplaceYesAll, "new", 0}, {ReplaceNoAll, "old", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    freshCase();
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) WritePath(dest / n, "old");
    TestUi.answerReplace(c.answer);
    ArchiveWriter w;
    StartArchive(w);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) w.addEntry(FileEntry(n), "new");
    w.addEnd();
    EXPECT_EQ(extract(w), c.exitCode);
    EXPECT_EQ(TestUi.replaceQuestions.size(), 1u);
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(contents(n), c.expected) << n;
  }
}

TEST_F(ExtractTest, FolderEntryOverAnExistingFileAsksAndReplacesItOnYes) {
  // A plain file stands where the folder entry goes; Yes replaces it with a folder, into which
  // x.txt is then written.
  WritePath(dest / "d", "a file in the way");
  TestUi.answerReplace(ReplaceYes);
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FolderEntry("d"), "");
  w.addEntry(FileEntry("d\\x.txt"), "x");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(TestUi.replaceQuestions.size(), 1u);
  EXPECT_TRUE(fs::is_directory(at("d")));
  EXPECT_EQ(contents("d/x.txt"), "x");
}

TEST_F(ExtractTest, ExistingFolderIsUsedWithoutAQuestion) {
  fs::create_directories(dest / "d");
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FolderEntry("d"), "");
  w.addEntry(FileEntry("d\\x.txt"), "x");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_TRUE(TestUi.replaceQuestions.empty());
  EXPECT_EQ(contents("d/x.txt"), "x");
}

TEST_F(ExtractTest, CancelInTheReplacePromptEndsTheRunWith255) {
  WritePath(dest / "a.txt", "old");
  TestUi.answerReplace(ReplaceCancel);
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("a.txt"), "new");
  w.addEntry(FileEntry("b.txt"), "never reached");
  w.addEnd();
  // Cancel ends the run with 255 before b.txt, and it is not reported as an error line.
  EXPECT_EQ(extract(w), 255);
  EXPECT_EQ(contents("a.txt"), "old");
  EXPECT_FALSE(fs::exists(dest / "b.txt"));
  EXPECT_TRUE(TestUi.texts(LogErrorStyle).empty());
}

#ifdef _WIN32
// Wine makes short names from a hash of the long name, so moving a file
// away and back cannot give it another alias there.
bool RunningUnderWine() {
  // The probe looks for an export that only Wine's ntdll has. A missing module or a missing export
  // counts as native Windows.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(ExtractTest, NameThatIsOnlyTheShortAliasOfAnotherFileIsCreatedWithoutAQuestion) {
  if (RunningUnderWine()) GTEST_SKIP() << "short names under Wine are a function of the long name";
  WritePath(dest / "LongFileNameHere.txt", "long");
  FoundFile found;
  ASSERT_TRUE(FindOneFile(at("LongFileNameHere.txt").string().c_str(), &found, nullptr));
  // Skipped when the volume gives no 8.3 alias, or gives one equal to the long name, because then
  // there is no alias to test.
  if (!found.shortName[0] || std::string(found.shortName) == "LongFileNameHere.txt")
    GTEST_SKIP() << "no short names on this file system";
  std::string alias = found.shortName;
  ArchiveWriter w;
  // The entry's name is only an alias of an existing file. It must be created as a new file of its
  // own, not taken as a replacement for LongFileNameHere.txt.
  OneEntryArchive(w, FileEntry(alias), "new");
  EXPECT_EQ(extract(w), 0);
  EXPECT_TRUE(TestUi.replaceQuestions.empty());
  EXPECT_EQ(contents("LongFileNameHere.txt"), "long");
  EXPECT_EQ(contents(alias), "new");
}
#endif

// ---------------------------------------------------------------------------
// Checks and failures.

TEST_F(ExtractTest, CrcFailureLeavesNoFileAndExitCode3) {
  struct Case {
    const char* what;
    uint8_t method;
    bool corruptData;  // else a wrong stored CRC
  } cases[] = {{"stored, wrong CRC", 0x30, false},
               {"compressed, wrong CRC", 0x33, false},
               {"stored, damaged data", 0x30, true},
               {"compressed, damaged data", 0x33, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("good.txt"), "good");
    EntryOptions e = FileEntry("bad.bin", c.method);
    if (!c.corruptData) {
      e.overrideCrc = true;
      e.fileCrc = 0x12345678;
    }
    w.addEntry(e, Pattern(100000, 5));
    w.addEnd();
    if (c.corruptData) {
      // The last block is the end marker, so the one before it is bad.bin. One byte in the middle
      // of its stored data is flipped: with 100000 stored bytes, byte 50000 of the data.
      const BlockInfo& b = w.blocks()[w.blocks().size() - 2];
      w.mutableBytes()[b.offset + b.headSize + b.dataSize / 2] ^= 0x55;
    }
    EXPECT_EQ(extract(w), 3);
    // good.txt stays and bad.bin is removed; the walk goes on after a CRC failure.
    EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"good.txt"}));
    EXPECT_TRUE(logged("CRC failed in bad.bin"));
  }
}

TEST_F(ExtractTest, WrongOrCancelledPasswordLeavesTheEncryptedFileOut) {
  // The first encrypted entry's CRC failure is a wrong password: asked
  // again up to three times in all, then reported as such, and the walk
  // ends as it does on a cancelled prompt (nothing after it is written).
  struct Case {
    const char* what;
    std::vector<std::optional<std::string>> answers;  // nullopt: the prompt is cancelled
    int exitCode;
    std::vector<std::string> errorLines;
    int errors;  // the cancel itself counts one more
  } cases[] = {
      {"three wrong", {"guess", "again", "once more"}, 3, {"Wrong password for secret.txt"}, 1},
      // Exit code 1: nothing was extracted.
      {"cancelled", {std::nullopt}, 1, {"Wrong password for secret.txt"}, 2},
      {"wrong, then cancelled", {"guess", std::nullopt}, 1, {"Wrong password for secret.txt"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    EntryOptions e = FileEntry("secret.txt");
    e.extraFlags = FlagEncrypted;
    e.unpVersion = 29;
    e.overrideCrc = true;  // what any wrong key yields
    e.fileCrc = 0x0BADC0DE;
    w.addEntry(e, std::string(32, 's'));
    // plain.txt follows the encrypted entry. Once the password is refused or the prompt cancelled,
    // the walk ends, so it is never written either.
    w.addEntry(FileEntry("plain.txt"), "plain");
    w.addEnd();
    // A nullopt answer stands for a cancelled prompt.
    for (const auto& answer : c.answers) TestUi.passwords.push_back(answer);
    EXPECT_EQ(extract(w), c.exitCode);
    EXPECT_EQ(TestUi.passwordQuestions, std::vector<std::string>(c.answers.size(), "secret.txt"));
    EXPECT_EQ(TestUi.texts(LogErrorStyle), c.errorLines);
    EXPECT_EQ(TestUi.errorCount(), c.errors);
    EXPECT_EQ(TreeOf(dest), std::set<std::string>{});
  }
}

TEST_F(ExtractTest, UnknownMethodIsAWarningWhileTheSameEntryStoredIsExtracted) {
  struct Case {
    uint8_t method;
    int exitCode;
    bool written;
  } cases[] = {{0x33, 1, false}, {0x30, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    EntryOptions e = FileEntry("old.bin", c.method);
    // Version 20 with the compressed method gives an unknown method. The stored method copies data
    // whatever the version, so the same entry stored is written.
    e.unpVersion = 20;
    w.addEntry(e, Pattern(5000, 6));
    w.addEntry(FileEntry("other.txt"), "other");
    w.addEnd();
    // An unknown method is a warning (code 1), not an error, and other.txt is still extracted
    // after it.
    EXPECT_EQ(extract(w), c.exitCode);
    EXPECT_EQ(exists("old.bin"), c.written);
    EXPECT_EQ(logged("Unknown method in old.bin"), !c.written);
    EXPECT_EQ(contents("other.txt"), "other");
  }
}

TEST_F(ExtractTest, NothingExtractedIsAWarning) {
  // Only excluded entries; then only declined ones.
  {
    ArchiveWriter w;
    OneEntryArchive(w, FileEntry("__kaz_only"), "x");
    EXPECT_EQ(extract(w), 1);
  }
  WritePath(dest / "a.txt", "old");
  TestUi.answerReplace(ReplaceNo);
  ArchiveWriter w;
  OneEntryArchive(w, FileEntry("a.txt"), "new");
  EXPECT_EQ(extract(w), 1);
  EXPECT_EQ(contents("a.txt"), "old");
  EXPECT_EQ(TestUi.errorCount(), 0);
}

TEST_F(ExtractTest, ArchiveThatCannotBeOpenedGivesCode6) {
  // Pointing at a file that was never saved gives the open failure, code 6.
  archivePath = scratch.file("missing.kaz");
  EXPECT_EQ(extract(), 6);
  EXPECT_TRUE(logged("Cannot open " + archivePath));
}

// Length of the output file when its first byte is written: the observable
// trace of preallocation, even for an output that is removed afterwards.
int64_t LengthAtFirstWrite = -1;
// The hook replaces the disk writer's write call. On the first write of a case it measures the
// file's length by seeking to the end and then back to where it was, so the write that follows
// lands where it would have. Later writes pass straight through.
bool RecordLength(PlatHandle h, const void* buffer, uint32_t size, uint32_t* done) {
  if (LengthAtFirstWrite < 0) {
    int64_t here = 0, end = 0;
    PlatSeek(h, 0, PlatSeekCurrent, &here);
    PlatSeek(h, 0, PlatSeekEnd, &end);
    PlatSeek(h, here, PlatSeekStart, &here);
    LengthAtFirstWrite = end;
  }
  return PlatWrite(h, buffer, size, done);
}

// An entry whose stored data is shorter than the unpacked size its header
// announces; the CRC in the header is that of the data, or a wrong one.
void ShortEntry(ArchiveWriter& w, uint32_t packed, uint32_t unpacked, bool badHeader, bool rightCrc) {
  StartArchive(w);
  EntryOptions e = FileEntry("f.bin");
  if (!rightCrc) {
    e.overrideCrc = true;
    e.fileCrc = 0x0BADC0DE;
  }
  // addEntry returns the block's offset; the loop finds that block's header size from the writer's
  // block list.
  uint64_t at = w.addEntry(e, std::string(packed, 'p'));
  w.addEnd();
  std::vector<uint8_t>& bytes = w.mutableBytes();
  uint16_t headSize = 0;
  for (const BlockInfo& b : w.blocks())
    if (b.offset == at) headSize = b.headSize;
  ASSERT_NE(headSize, 0);
  // Overwrites four bytes, lowest first, at 11 past the block start with the announced unpacked
  // size. The header check is then recomputed over headSize bytes and stored in the first two
  // bytes, so the patched header passes unless badHeader flips bits in it.
  for (int i = 0; i < 4; i++) bytes[at + 11 + i] = (uint8_t)(unpacked >> (8 * i));
  uint16_t crc = KazHeaderCrc(&bytes[at], headSize);
  if (badHeader) crc ^= 0x5A5A;
  bytes[at] = (uint8_t)crc;
  bytes[at + 1] = (uint8_t)(crc >> 8);
}

TEST_F(ExtractTest, PreallocationFollowsTheRatioRuleAndSkipsDamagedHeaders) {
  struct Case {
    uint32_t packed;
    uint32_t unpacked;
    bool badHeader;
    int64_t lengthAtFirstWrite;
  } cases[] = {
      {1000, 4u << 20, false, 0},         // 1000 x 2048 <= 4 MiB: highly compressible, not reserved
      {5000, 4u << 20, false, 4u << 20},  // 5000 x 2048 > 4 MiB
      {5000, 4u << 20, true, 0},          // a damaged header turns it off
      {1u << 20, 1u << 20, false, 1u << 20},
      // Below 1 MiB a file is written in a few writes: never reserved.
      {5, 10000, false, 0},
      {100, 100, false, 0},
  };
  // The worked ratios: 1000 x 2048 = 2048000 is at most 4194304, while 5000 x 2048 = 10240000 is
  // above it. Packed and unpacked both at exactly 1 MiB is reserved, so only sizes below 1 MiB are
  // excluded.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.packed << " " << c.unpacked << " " << c.badHeader);
    freshCase();
    ArchiveWriter w;
    ShortEntry(w, c.packed, c.unpacked, c.badHeader, false);
    // The length is reset and the hook installed just around this run; the hook is removed
    // afterwards so other tests write normally.
    LengthAtFirstWrite = -1;
    DiskFileWriteHook = RecordLength;
    int code = extract(w);
    DiskFileWriteHook = nullptr;
    EXPECT_EQ(LengthAtFirstWrite, c.lengthAtFirstWrite);
    // Each case has a wrong CRC and less data than announced, so every run ends with code 3 and
    // the output removed, whether it was reserved or not.
    EXPECT_EQ(code, 3);
    EXPECT_FALSE(exists("f.bin"));
  }
}

TEST_F(ExtractTest, PreallocatedOutputThatEndsBeforeItsSizeIsRemoved) {
  // The bytes that exist pass their CRC, but the data ends before the size
  // the header states: damage, so the file with its reserved length goes.
  ArchiveWriter w;
  // The CRC in the header matches the 5 bytes that exist. The only fault is that the data ends
  // 9995 bytes short of the announced 10000.
  ShortEntry(w, 5, 10000, false, true);
  EXPECT_EQ(extract(w), 3);
  EXPECT_TRUE(logged("CRC failed in f.bin"));
  EXPECT_FALSE(exists("f.bin"));
}

TEST_F(ExtractTest, TestRunChecksEverythingAndWritesNothing) {
  ArchiveWriter good;
  StartArchive(good);
  good.addEntry(FolderEntry("d"), "");
  good.addEntry(FileEntry("d\\a.txt", 0x33), Pattern(20000, 7));
  good.addEntry(FileEntry("b.txt"), "b");
  good.addEnd();
  WritePath(dest / "b.txt", "existing");
  // In a test run, the existing b.txt raises no question and is left as it was; nothing new
  // appears.
  EXPECT_EQ(extract(good, true), 0);
  EXPECT_TRUE(TestUi.replaceQuestions.empty());
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"b.txt"}));
  EXPECT_EQ(contents("b.txt"), "existing");

  ArchiveWriter bad;
  StartArchive(bad);
  EntryOptions e = FileEntry("c.txt", 0x33);
  e.overrideCrc = true;
  // A wrong CRC on compressed data is still found in a test run and gives code 3, with nothing
  // written.
  e.fileCrc = 1;
  bad.addEntry(e, Pattern(20000, 8));
  bad.addEnd();
  EXPECT_EQ(extract(bad, true), 3);
  EXPECT_TRUE(logged("CRC failed in c.txt"));
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"b.txt"}));
}

#ifndef _WIN32
TEST_F(ExtractTest, OutputThatIsADeviceIsAFatalWriteError) {
  // A pipe where the file should go (a link to a device would be replaced
  // by a plain file rather than written through).
  ASSERT_EQ(mkfifo((dest / "sink").c_str(), 0600), 0);
  TestUi.answerReplace(ReplaceYes);
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("sink"), "data");
  w.addEntry(FileEntry("after.txt"), "never reached");
  w.addEnd();
  // A write error is fatal: the whole run ends with 5, and after.txt is never reached, unlike a
  // CRC failure, after which the walk goes on.
  EXPECT_EQ(extract(w), 5);
  EXPECT_EQ(TestUi.texts(LogErrorStyle),
            std::vector<std::string>{"Write error in the file sink. Probably the disk is full"});
  EXPECT_FALSE(fs::exists(dest / "after.txt"));
}
#endif

}  // namespace
