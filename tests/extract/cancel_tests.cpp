// Cancel pressed (or Ctrl-C) while an entry is being written: the run ends
// with the user-break code at the next check and the file it was writing
// is gone, while the entries finished before it stay.
#include "support/disk_file_test_hooks.h"
#include "extract_test_support.h"
#include "support/disk_file.h"
#include "support/reporting.h"

namespace {

using CancelTest = ExtractFixture;

uint32_t Ticks = 0;
uint32_t AdvancingTicks() { return Ticks += 40; }  // each check is 40 ms later

TEST_F(CancelTest, CancelDuringAnEntryRemovesItsPartlyWrittenFile) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("first.txt"), "done before the cancel");
  // Large enough for many reads and writes, stored and compressed alike.
  w.addEntry(FileEntry("big-stored.bin"), Pattern(1 << 20, 1));
  w.addEntry(FileEntry("big-packed.bin", 0x31), Pattern(2 << 20, 2));
  w.addEnd();
  save(w.bytes());

  for (const char* cancelIn : {"big-stored.bin", "big-packed.bin"}) {
    SCOPED_TRACE(cancelIn);
    fs::remove_all(dest);
    fs::create_directories(dest);
    TestUi.reset();
    TestUi.install();
    ErrorReporterTickHook = AdvancingTicks;
    // The pump runs the dialog's handlers; Cancel is pressed once the
    // chosen entry has started and part of it is on disk.
    std::string target = cancelIn;
    TestUi.onPump = [target] {
      std::error_code ec;
      fs::path partial = fs::current_path() / target;
      if (fs::exists(partial, ec) && fs::file_size(partial, ec) > 0) SetRunStatus(BreakRequested);
    };
    EXPECT_EQ(extract(), 255);
    EXPECT_EQ(TestUi.finishCount, 1) << "the user reads the messages before the end";
    EXPECT_EQ(OpenFileCount(), 0);
    EXPECT_EQ(ReadPath(dest / "first.txt"), "done before the cancel");
    EXPECT_FALSE(fs::exists(dest / cancelIn));
    EXPECT_FALSE(fs::exists(dest / "big-packed.bin"));
  }
}

}  // namespace
