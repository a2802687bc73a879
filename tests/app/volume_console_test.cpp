// The next-volume question on the console, asked by a real extraction of a
// volume set whose second volume is not where the name says: the name
// looked for is shown, another path may be typed, and an empty line or the
// end of input gives up.
#include <stdio.h>

#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "common/scratch_folder.h"
#include "common/volume_set.h"
#include "extract/extract_session.h"
#include "kaz/writer/archive_writer.h"
#include "support/crc32.h"
#include "support/fatal_finish.h"
#include "support/reporting.h"
#include "ui/console_front_end.h"

namespace {

class VolumeConsole : public AppTest {
 protected:
  ScratchFolder scratch;
  FILE* in = nullptr;
  FILE* out = nullptr;

  void TearDown() override {
    if (in) fclose(in);
    if (out) fclose(out);
    AppTest::TearDown();
  }

  // Extracts set.kaz into dest with `input` typed; returns the exit code.
  int extract(const std::string& input) {
    Crc32InitTable();
    std::string inName = scratch.file("input.txt");
    ScratchFolder::Write(inName, input);
    in = fopen(inName.c_str(), "rb");
    out = fopen(scratch.file("output.txt").c_str(), "w+b");
    EXPECT_TRUE(in && out);
    UseConsoleFrontEndOn(in, out, ConsoleOptions{true});
    std::filesystem::create_directories(scratch.path() / "dest");
    CwdGuard cwd;
    PlatSetCurrentDir((scratch.path() / "dest").string().c_str());
    bool completed = ExtractArchive(scratch.file("set.kaz").c_str(), false);
    return completed ? Errors.exitCode : FinishFatalFailure();
  }
  std::string shown() {
    fflush(out);
    return ScratchFolder::Read(scratch.file("output.txt"));
  }
  int count(const std::string& text) {
    std::string all = shown();
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n++;
    return n;
  }
};

TEST_F(VolumeConsole, AnswersToTheNextVolumeQuestion) {
  std::string data(100000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i % 251);
  ArchiveWriter w;
  w.writeSignature();
  w.writeArchiveHeader();
  EntryOptions e;
  e.name = "data.bin";
  w.addEntry(e, data);
  w.addEnd();
  VolumeSetOptions set;
  set.cuts = {{0, 40000}};
  std::vector<VolumeBytes> volumes = SplitIntoVolumes(w.bytes(), set);
  ASSERT_EQ(volumes.size(), 2u);
  ScratchFolder::Write(scratch.file("set.kaz"), std::string(volumes[0].begin(), volumes[0].end()));
  const std::string moved = scratch.file("moved.bin");
  ScratchFolder::Write(moved, std::string(volumes[1].begin(), volumes[1].end()));
  const std::string question = "Next volume is required: " + scratch.file("set.k00");

  struct Case {
    const char* what;
    std::string input;
    int exitCode;
    int questions;
  } cases[] = {
      {"another path typed", moved + "\n", 0, 1},
      {"a wrong path, then the right one", scratch.file("nothing.k00") + "\n" + moved + "\n", 0, 2},
      {"end of input", "", 3, 1},
      {"an empty line", "\n", 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUi.reset();
    std::filesystem::remove_all(scratch.path() / "dest");
    EXPECT_EQ(extract(c.input), c.exitCode) << shown();
    EXPECT_EQ(count("Next volume is required: "), c.questions) << shown();
    // The first question names the volume looked for; a later one what
    // was typed.
    EXPECT_EQ(shown().find("Next volume is required: "), shown().find(question)) << shown();
    std::string written = ScratchFolder::Read((scratch.path() / "dest" / "data.bin").string());
    if (c.exitCode == 0) {
      EXPECT_EQ(written, data);
      EXPECT_NE(shown().find("Extracting from moved.bin"), std::string::npos) << shown();
    } else {
      EXPECT_FALSE(std::filesystem::exists(scratch.path() / "dest" / "data.bin"));
      EXPECT_NE(shown().find("ERROR: The required volume is absent"), std::string::npos) << shown();
    }
    fclose(in);
    fclose(out);
    in = out = nullptr;
  }
}

}  // namespace
