// The file object: what a caller relies on when it opens, writes, seeks and
// loses a file, and how write failures reach the user.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "support/disk_file.h"
#include "support/disk_file_test_hooks.h"
#include "support/reporting.h"
#include "platform/plat_fs.h"
#include "support/file_system.h"
#include "support/file_times.h"
#include "support/string_ops.h"

namespace {

class DiskFileTest : public WithTestFrontEnd {
 protected:
  ScratchFolder dir;

  // Resolves a name inside this test's scratch folder; the folder is a fixture member, so each
  // test starts with its own.
  std::string path(const char* name) { return dir.file(name); }

  // A file with the given bytes, made through the file object itself.
  std::string make(const char* name, const std::string& bytes) {
    // Builds the file with the file object under test, so a failure here shows up as a failed
    // expectation inside the test that called it.
    std::string p = path(name);
    DiskFile f;
    EXPECT_TRUE(f.create(p.c_str(), nullptr));
    f.write(bytes.data(), (uint32_t)bytes.size());
    // The close is needed: a created file whose object is destroyed while still open is removed
    // (see the destruction test), and the helper's object ends right after this.
    f.close();
    return p;
  }
};


// Deterministic filler: each seed gives the same bytes on every run. Each byte is the top 8 bits
// of a linear congruential step, so the bytes vary more than the low bits alone would.
std::string Bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s[i] = (char)(seed >> 24);
  }
  return s;
}

TEST_F(DiskFileTest, DestroyingAnOpenFileRemovesItOnlyWhenThisObjectCreatedIt) {
  struct Case {
    bool create;
    bool closeFirst;
    bool survives;
  } cases[] = {
      {true, false, false},  // unfinished output: removed
      {true, true, true},    // finished output: kept
      {false, false, true},  // input: only closed
  };
  // Each case makes the file again, because the case before it may have removed it.
  for (const Case& c : cases) {
    std::string p = make("victim.bin", "some bytes");
    {
      DiskFile f;
      // Only an object that created the file counts as its owner; opening an existing file never
      // makes the object remove it.
      if (c.create)
        ASSERT_TRUE(f.create(p.c_str(), nullptr));
      else
        ASSERT_TRUE(f.open(p.c_str(), nullptr));
      EXPECT_EQ(OpenFileCount(), 1);
      if (c.closeFirst) f.close();
    }
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_EQ(ScratchFolder::Exists(p), c.survives) << "create=" << c.create << " closeFirst=" << c.closeFirst;
  }
}

// Global, because the hook is a plain function pointer with no context; each test resets it before
// installing the hook.
int WriteCalls = 0;
// The first write stops after 1000 bytes and fails, as on a full disk.
bool FailFirstWriteAfter1000(PlatHandle h, const void* buffer, uint32_t size, uint32_t* done) {
  // On the first call at most 1000 bytes reach the file and the call reports failure. For size
  // 4000, 1000 bytes land and false comes back; every later call passes straight through.
  if (WriteCalls++ == 0) {
    PlatWrite(h, buffer, size < 1000 ? size : 1000, done);
    return false;
  }
  return PlatWrite(h, buffer, size, done);
}

// Traced: "HEAD" puts the position at 4, and the failed call leaves 1004 bytes. A "yes" to the
// retry writes all 4000 bytes again from 4, so the file ends at 4004 bytes, not 5004, and two
// calls went through the hook.
TEST_F(DiskFileTest, RetriedWriteTakesBackThePartWrittenAndWritesEverythingAgain) {
  std::string p = path("out.bin");
  std::string head = "HEAD", data = Bytes(4000, 7);
  DiskFile f;
  ASSERT_TRUE(f.create(p.c_str(), nullptr));
  f.write(head.data(), (uint32_t)head.size());
  WriteCalls = 0;
  DiskFileWriteHook = FailFirstWriteAfter1000;
  TestUi.retryAnswers = {true};
  f.write(data.data(), (uint32_t)data.size());
  DiskFileWriteHook = nullptr;
  EXPECT_EQ(WriteCalls, 2);
  EXPECT_EQ(f.tell(), (int64_t)(head.size() + data.size()));
  f.close();
  EXPECT_EQ(ScratchFolder::Read(p), head + data);
  ASSERT_EQ(TestUi.retryQuestions.size(), 1u);
  EXPECT_EQ(TestUi.retryQuestions[0], "Write error in the file " + p + ". Probably the disk is full");
  EXPECT_EQ(TestUi.errorCount(), 0);
}

TEST_F(DiskFileTest, FailedWriteWithoutReportingAsksNothing) {
  DiskFile f;
  ASSERT_TRUE(f.create(path("quiet.bin").c_str(), nullptr));
  // Without reporting, the failed write goes straight back to the caller with no retry question.
  f.reportErrors = false;
  WriteCalls = 0;
  DiskFileWriteHook = FailFirstWriteAfter1000;
  std::string data = Bytes(4000, 1);
  f.write(data.data(), (uint32_t)data.size());
  EXPECT_TRUE(TestUi.retryQuestions.empty());
}

TEST_F(DiskFileTest, WriteOfNothingWritesNothing) {
  DiskFile f;
  ASSERT_TRUE(f.create(path("empty.bin").c_str(), nullptr));
  WriteCalls = 0;
  DiskFileWriteHook = FailFirstWriteAfter1000;
  // A zero-length write returns before reaching the write routine, so the hook never counts a
  // call.
  f.write("x", 0);
  EXPECT_EQ(WriteCalls, 0);
  EXPECT_EQ(f.length(), 0);
}

TEST_F(DiskFileTest, CancelledWriteRetryIsTheFailure5AndTheUnfinishedFileGoes) {
  std::string p = path("full.bin");
  {
    DiskFile f;
    f.create(p.c_str(), nullptr);
    WriteCalls = 0;
    DiskFileWriteHook = FailFirstWriteAfter1000;
    // "No" to the retry makes the write fail with the write exit code and a single error line.
    TestUi.retryAnswers = {false};
    std::string data = Bytes(4000, 3);
    EXPECT_FALSE(f.write(data.data(), (uint32_t)data.size()));
    EXPECT_EQ(Errors.fatalCode, ExitWrite);
    ASSERT_EQ(TestUi.lines.size(), 1u);
    EXPECT_EQ(TestUi.lines[0].style, LogErrorStyle);
    EXPECT_EQ(TestUi.lines[0].text, "Write error in the file " + p + ". Probably the disk is full");
  }
  // The object ended while the file was still open and created by it, so the partly written file
  // is deleted.
  EXPECT_FALSE(ScratchFolder::Exists(p)) << "removed when its object ended";
}

TEST_F(DiskFileTest, ReadErrorIsTheFailure2WhenReported) {
  DiskFile f;
  // The object was never opened; the name is set only so the error message has one to show.
  StrCopyBounded(f.name, "gone.bin", NameSize);
  char b[4];
  EXPECT_EQ(f.read(b, 4), -1);
  EXPECT_EQ(Errors.fatalCode, ExitFatal);
  EXPECT_EQ(TestUi.texts(LogErrorStyle), std::vector<std::string>{"Read error in the file gone.bin"});
}

TEST_F(DiskFileTest, UnreportedReadErrorGivesMinusOne) {
  DiskFile f;
  f.reportErrors = false;
  char b[4];
  EXPECT_EQ(f.read(b, 4), -1);
  EXPECT_EQ(TestUi.errorCount(), 0);
}

TEST_F(DiskFileTest, ReadGivesZeroAtTheEnd) {
  DiskFile f;
  ASSERT_TRUE(f.open(make("two.bin", "ab").c_str(), nullptr));
  char b[8];
  EXPECT_EQ(f.read(b, 8), 2);
  EXPECT_EQ(f.read(b, 8), 0);
  // At the end readByte also gives 0, the same as a zero byte, so callers cannot tell the end from
  // a byte of 0 this way.
  EXPECT_EQ(f.readByte(), 0);
  f.seek(1, PlatSeekStart);
  EXPECT_EQ(f.readByte(), 'b');
}

TEST_F(DiskFileTest, SeekOnAClosedFileSucceedsWithoutDoingAnything) {
  DiskFile f;
  // A closed object accepts any seek, even one that would fall before the start, and stays closed.
  EXPECT_TRUE(f.seek(12345, PlatSeekStart));
  EXPECT_TRUE(f.seek(-5, PlatSeekEnd));
  EXPECT_FALSE(f.isOpen());
}

TEST_F(DiskFileTest, SeekTurnsNegativeOffsetsIntoPositions) {
  struct Case {
    int64_t offset;
    PlatSeekOrigin origin;
    int64_t expected;
  } cases[] = {
      {-10, PlatSeekEnd, 90},    {-20, PlatSeekCurrent, 30}, {-50, PlatSeekCurrent, 0},
      {0, PlatSeekEnd, 100},     {5, PlatSeekCurrent, 55},   {-100, PlatSeekEnd, 0},
      {7, PlatSeekStart, 7},
  };
  DiskFile f;
  ASSERT_TRUE(f.open(make("hundred.bin", Bytes(100, 2)).c_str(), nullptr));
  for (const Case& c : cases) {
    // Resetting to 50 before each case makes every PlatSeekCurrent case relative to 50.
    ASSERT_TRUE(f.seek(50, PlatSeekStart));
    EXPECT_TRUE(f.seek(c.offset, c.origin));
    EXPECT_EQ(f.tell(), c.expected) << c.offset << " from " << c.origin;
  }
}

TEST_F(DiskFileTest, SeekBeforeTheStartFailsQuietlyOrFatally) {
  auto seekBeforeStart = [this](bool report) {
    DiskFile f;
    f.open(make("ten.bin", Bytes(10, 2)).c_str(), nullptr);
    f.reportErrors = report;
    // -11 from the end of a 10-byte file would be position -1, before the start.
    return f.seek(-11, PlatSeekEnd);
  };
  EXPECT_FALSE(seekBeforeStart(false));
  // The quiet variant fails without marking the run as failed; the reporting variant sets the
  // fatal code but logs no line.
  EXPECT_FALSE(Errors.failed());
  EXPECT_FALSE(seekBeforeStart(true));
  EXPECT_EQ(Errors.fatalCode, ExitFatal);
  EXPECT_EQ(TestUi.errorCount(), 0) << "a seek failure has no message";
}

TEST_F(DiskFileTest, LengthKeepsThePosition) {
  DiskFile f;
  ASSERT_TRUE(f.open(make("len.bin", Bytes(300, 4)).c_str(), nullptr));
  f.seek(123, PlatSeekStart);
  // length() puts the position back where it was after measuring the file.
  EXPECT_EQ(f.length(), 300);
  EXPECT_EQ(f.tell(), 123);
}

TEST_F(DiskFileTest, PositionGuardSeeksBackUnlessTheFileWasClosedMeanwhile) {
  std::string p = make("guard.bin", Bytes(1000, 5));
  DiskFile f;
  ASSERT_TRUE(f.open(p.c_str(), nullptr));
  f.seek(100, PlatSeekStart);
  {
    PositionGuard g(&f);
    f.seek(900, PlatSeekStart);
  }
  // The guard's end sought back to 100 from 900.
  EXPECT_EQ(f.tell(), 100);
  {
    PositionGuard g(&f);
    // Another volume behind the same object: its position is not ours.
    f.close();
    ASSERT_TRUE(f.open(p.c_str(), nullptr));
    f.seek(700, PlatSeekStart);
  }
  EXPECT_EQ(f.tell(), 700);
}

TEST_F(DiskFileTest, CloseCountsEveryCallAndLeavesTheTable) {
  DiskFile f;
  // close on an object that was never opened still succeeds and is counted.
  EXPECT_TRUE(f.close());
  EXPECT_EQ(f.closeCount, 1u);
  ASSERT_TRUE(f.open(make("c.bin", "x").c_str(), nullptr));
  // An open object takes the first free slot of the open-file table, and close empties that slot
  // again.
  EXPECT_EQ(OpenFileAt(0), &f);
  EXPECT_TRUE(f.close());
  EXPECT_EQ(f.closeCount, 2u);
  EXPECT_EQ(OpenFileAt(0), nullptr);
  EXPECT_FALSE(f.isOpen());
}

TEST_F(DiskFileTest, FullTableStillOpensFiles) {
  std::string p = make("many.bin", "x");
  std::vector<std::unique_ptr<DiskFile>> files;
  // One object more than there are slots: all of them open, and the count stops at OpenFileSlots.
  for (int i = 0; i < OpenFileSlots + 1; i++) {
    files.push_back(std::make_unique<DiskFile>());
    ASSERT_TRUE(files.back()->open(p.c_str(), nullptr)) << i;
  }
  EXPECT_EQ(OpenFileCount(), (int)OpenFileSlots);
  // The one left out still works and its end touches nobody else's slot.
  EXPECT_EQ(files.back()->readByte(), 'x');
  // The object that found no slot ends without freeing anyone else's slot.
  files.back().reset();
  EXPECT_EQ(OpenFileCount(), (int)OpenFileSlots);
  files.clear();
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(DiskFileTest, ReopeningAnOpenObjectClosesTheFirstFile) {
  std::string a = make("a.bin", "a"), b = make("b.bin", "b");
  DiskFile f;
  ASSERT_TRUE(f.create(path("new.bin").c_str(), nullptr));
  ASSERT_TRUE(f.open(a.c_str(), nullptr));
  // Opening after create clears created, so this object will no longer delete new.bin when it is
  // destroyed.
  EXPECT_FALSE(f.created);
  // Here the argument is the object's own name buffer, which the open replaces; the name still
  // comes out right.
  ASSERT_TRUE(f.open(f.name, nullptr));  // its own name as the argument
  EXPECT_EQ(f.name, a);
  ASSERT_TRUE(f.open(b.c_str(), nullptr));
  EXPECT_EQ(f.readByte(), 'b');
  EXPECT_EQ(OpenFileCount(), 1);
}

TEST_F(DiskFileTest, ReportingVariantsLogTheirMessages) {
  std::string missing = path("missing.bin"), badFolder = path("no-folder/new.bin");
  DiskFile f;
  EXPECT_FALSE(f.openReporting(missing.c_str(), nullptr));
  // A failed openReporting only logs a line; a failed createReporting also sets the create exit
  // code.
  EXPECT_EQ(Errors.exitCode, 0);
  EXPECT_FALSE(f.createReporting(badFolder.c_str(), nullptr));
  EXPECT_EQ(Errors.exitCode, ExitCreate);
  EXPECT_EQ(TestUi.texts(LogErrorStyle),
            (std::vector<std::string>{"Cannot open " + missing, "Cannot create " + badFolder}));
  // The quiet variants report nothing.
  EXPECT_FALSE(f.open(missing.c_str(), nullptr));
  EXPECT_FALSE(f.create(badFolder.c_str(), nullptr));
  EXPECT_EQ(TestUi.errorCount(), 2);
}

TEST_F(DiskFileTest, UtfSixteenNameAloneGivesTheNarrowName) {
  std::string narrow = path("wide.bin");
  // Widens the narrow path char by char to build the UTF-16 name.
  std::u16string wide(narrow.begin(), narrow.end());
  DiskFile f;
  ASSERT_TRUE(f.create(nullptr, wide.c_str()));
  EXPECT_EQ(std::string(f.name), narrow);
  f.write("w", 1);
  f.close();
  EXPECT_EQ(ScratchFolder::Read(narrow), "w");
  // An empty narrow name is treated like a null one, and the name is taken from the UTF-16 form.
  ASSERT_TRUE(f.open("", wide.c_str()));
  EXPECT_EQ(std::string(f.name), narrow);
  EXPECT_EQ(f.readByte(), 'w');
}

TEST_F(DiskFileTest, RemoveClosesAndDeletes) {
  std::string p = make("rm.bin", "x");
  DiskFile f;
  ASSERT_TRUE(f.open(p.c_str(), nullptr));
  EXPECT_TRUE(f.remove());
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(ScratchFolder::Exists(p));
  EXPECT_EQ(OpenFileCount(), 0);
}

TEST_F(DiskFileTest, TruncateAndPreallocateSetTheLength) {
  DiskFile f;
  ASSERT_TRUE(f.create(path("size.bin").c_str(), nullptr));
  std::string data = Bytes(100, 9);
  f.write(data.data(), 100);
  f.seek(40, PlatSeekStart);
  // Cuts the file at the current position, 40, dropping the last 60 bytes.
  f.truncate();
  EXPECT_EQ(f.length(), 40);
  f.preallocate(5000);
  // After preallocate the position is at the start, while the length is the requested 5000.
  EXPECT_EQ(f.tell(), 0);
  EXPECT_EQ(f.length(), 5000);
}

TEST_F(DiskFileTest, SetTimesChangesOnlyTheTimesGiven) {
  std::string p = make("times.bin", "t");
  // Reads the modified time from the directory entry, independent of the file object.
  auto modifiedOf = [&] {
    PlatFindDataA found;
    PlatFindHandle h = PlatFindFirstA(p.c_str(), &found);
    EXPECT_NE(h, PlatInvalidFind);
    if (h != PlatInvalidFind) PlatFindClose(h);
    return found.modified;
  };
  TimeFields when = {2001, 2, 3, 4, 5, 6, 0};
  TimeFields none = {};
  DiskFile f;
  ASSERT_TRUE(f.open(p.c_str(), nullptr, true));
  f.setTimes(&when, nullptr, nullptr);
  f.close();
  EXPECT_EQ(modifiedOf(), ToFileTime(&when));

  TimeFields access = {2010, 1, 1, 0, 0, 0, 0};
  ASSERT_TRUE(f.open(p.c_str(), nullptr, true));
  // The modified time has all fields zero, so it is skipped, and the 2001 value stays in place.
  f.setTimes(&none, nullptr, &access);  // year 0: not set
  f.close();
  EXPECT_EQ(modifiedOf(), ToFileTime(&when));
}

TEST_F(DiskFileTest, SetAttributesByNameWorksAfterClosing) {
  std::string p = path("ro.bin");
  DiskFile f;
  ASSERT_TRUE(f.create(p.c_str(), nullptr));
  f.close();
  // Works by name, so the object need not be open.
  f.setAttributesByName(AttrReadOnly);
  EXPECT_TRUE(GetAttributes(p.c_str(), nullptr) & AttrReadOnly);
  f.setAttributesByName(AttrNormal);
  EXPECT_FALSE(GetAttributes(p.c_str(), nullptr) & AttrReadOnly);
}

TEST_F(DiskFileTest, IsDeviceTellsDevicesFromFiles) {
#ifdef _WIN32
  const char* device = "NUL";
#else
  const char* device = "/dev/null";
#endif
  DiskFile f;
  EXPECT_FALSE(f.isDevice());
  ASSERT_TRUE(f.open(make("plain.bin", "p").c_str(), nullptr));
  EXPECT_FALSE(f.isDevice());
#ifdef _WIN32
  ASSERT_TRUE(f.open(device, nullptr));
#else
  // Only regular files open by name here; a handle that is a device anyway
  // is still told apart.
  EXPECT_FALSE(f.open(device, nullptr));
  // Sets a POSIX descriptor straight into the object to get a device handle that is open.
  f.handle = (PlatHandle)open(device, O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(f.isOpen());
#endif
  EXPECT_TRUE(f.isDevice());
}

}  // namespace
