// The console front end driven through files standing in for the input and
// the error stream, as when the installer runs with redirected streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/process_state.h"
#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "support/error_reporter.h"
#include "ui/console_front_end.h"
#include "support/frontend.h"

namespace {

// Fixture that writes the typed answers to a scratch file, opens it along with a second file for
// what is printed, and installs the console front end on them; shown() reads the printed text
// back, and TearDown closes both streams before the base class tears down.
class ConsoleTest : public WithTestFrontEnd {
 protected:
  ScratchFolder dir;
  FILE* in = nullptr;
  FILE* out = nullptr;

  // Installs the console front end with `input` as what the user types.
  void start(const std::string& input, bool quiet = false) {
    std::string inName = dir.file("input.txt");
    ScratchFolder::Write(inName, input);
    in = fopen(inName.c_str(), "rb");
    out = fopen(dir.file("output.txt").c_str(), "w+b");
    ASSERT_TRUE(in && out);
    UseConsoleFrontEndOn(in, out, ConsoleOptions{quiet});
  }

  // Flushes first because output goes through the stream's buffer; every call returns all output
  // since start().
  std::string shown() {
    fflush(out);
    return ScratchFolder::Read(dir.file("output.txt"));
  }

  void TearDown() override {
    if (in) fclose(in);
    if (out) fclose(out);
    WithTestFrontEnd::TearDown();
  }
};

// One line per report; ReportError with a null first argument still prints and raises
// ::Run.messageCount to one, while the log and entry lines don't count.
TEST_F(ConsoleTest, LinesGoOutOnePerLineWithErrorsMarked) {
  start("");
  LogMessage("plain %d", 1);
  ReportEntryStart("a.txt", false);
  ReportError(nullptr, "Cannot open %s", "b.kaz");
  // Not a terminal: no progress bar in a log.
  ShowProgress(100, 50);
  EXPECT_EQ(shown(), "plain 1\nExtracting a.txt\nERROR: Cannot open b.kaz\n");
  EXPECT_EQ(::Run.messageCount, 1);
}

// Quiet mode drops only the Extracting and Skipping lines; errors still appear.
TEST_F(ConsoleTest, QuietLeavesOutTheEntryLinesOnly) {
  start("", true);
  ReportEntryStart("a.txt", false);
  ReportEntryStart("b.txt", true);
  LogError("broken %s", "c.txt");
  EXPECT_EQ(shown(), "ERROR: broken c.txt\n");
}

// ESC and BEL each turn into one '?'; the line feed and tab of a logged line are kept.
TEST_F(ConsoleTest, ControlCharactersFromNamesCannotSteerTheTerminal) {
  start("");
  ReportEntryStart("evil\x1b]0;title\x07\x1b[2J.txt", false);
  LogLine("two\nlines\tand a tab");
  EXPECT_EQ(shown(), "Extracting evil?]0;title??[2J.txt\ntwo\nlines\tand a tab\n");
}

// The answer ends at the line break with its carriage return dropped, and the prompt names the
// file without printing the password.
TEST_F(ConsoleTest, PasswordIsReadFromTheNextLine) {
  start("s3cret\r\nunused\n");
  char pw[PasswordSize];
  EXPECT_TRUE(AskPassword(1, "data.bin", pw, PasswordSize));
  EXPECT_STREQ(pw, "s3cret");
  EXPECT_NE(shown().find("data.bin"), std::string::npos);
  EXPECT_EQ(shown().find("s3cret"), std::string::npos);
}

// A 3000-character answer is cut to 127 characters, and the following prompt must read "vol2.kaz"
// rather than the rest of the long line.
TEST_F(ConsoleTest, OverlongAnswerIsCutAndItsRestNotTakenAsTheNextAnswer) {
  start(std::string(3000, 'p') + "\nvol2.kaz\n");
  char pw[PasswordSize];
  EXPECT_TRUE(AskPassword(1, "data.bin", pw, PasswordSize));
  EXPECT_EQ(std::string(pw), std::string(127, 'p'));
  char name[NameSize] = "vol1.kaz";
  EXPECT_TRUE(AskNextVolume(name));
  EXPECT_STREQ(name, "vol2.kaz");
}

// End of input returns false, empties the buffer that held "x" and requests a break.
TEST_F(ConsoleTest, EndOfInputCancelsThePasswordPrompt) {
  start("");
  char pw[PasswordSize] = "x";
  EXPECT_FALSE(AskPassword(1, "data.bin", pw, PasswordSize));
  EXPECT_STREQ(pw, "");
  EXPECT_EQ(GetRunStatus(), BreakRequested);
}

// Letters count in either case after leading spaces: a gives Yes and sets Settings.yesToAll, e
// gives No and sets Settings.noToAll, c cancels with a break, and r reads a new name kept as
// typed; an empty name, an unknown word or an empty line asks again, and end of input cancels.
TEST_F(ConsoleTest, ReplacePromptAnswers) {
  struct Case {
    const char* input;
    char answer;
    const char* name;  // the name buffer afterwards
    bool yesToAll, noToAll;
    RunStatus status;
  } cases[] = {
      {"y\n", 'Y', "old.txt", false, false, Running},
      {"N\n", 'N', "old.txt", false, false, Running},
      {"a\n", 'Y', "old.txt", true, false, Running},
      {"e\n", 'N', "old.txt", false, true, Running},
      {"c\n", 'C', "old.txt", false, false, BreakRequested},
      {"r\nnew.txt\n", 'R', "new.txt", false, false, Running},
      {"  R\r\n  new name.txt\r\n", 'R', "  new name.txt", false, false, Running},
      {"r\n\ny\n", 'Y', "old.txt", false, false, Running},  // empty name: asked again
      {"what\n\nyes\n", 'Y', "old.txt", false, false, Running},
      {"", 'C', "old.txt", false, false, BreakRequested},
      {"r\n", 'C', "old.txt", false, false, BreakRequested},
      {"x", 'C', "old.txt", false, false, BreakRequested},
  };
  for (const Case& c : cases) {
    TestUi.reset();
    if (in) fclose(in);
    if (out) fclose(out);
    start(c.input);
    char name[NameSize] = "old.txt";
    char answer = 0;
    // The low part puts 10 in the hour field and 30 in the minute field.
    answer = ReplaceLetter(AskReplace(name, 0x5A6B0000u | (10 << 11) | (30 << 5), 1234567));
    EXPECT_EQ(answer, c.answer) << c.input;
    EXPECT_STREQ(name, c.name) << c.input;
    EXPECT_EQ(Settings.yesToAll, c.yesToAll) << c.input;
    EXPECT_EQ(Settings.noToAll, c.noToAll) << c.input;
    EXPECT_EQ(GetRunStatus(), c.status) << c.input;
  }
}

// The size is shown with thousands separators, 1234567 as "1,234,567", and the packed fields at
// bits 25, 21, 16, 11 and 5 appear as year-month-day hour:minute.
TEST_F(ConsoleTest, ReplacePromptShowsTheArchivedSizeAndDate) {
  start("n\n");
  char name[NameSize] = "old.txt";
  // 2025-03-11 10:30
  EXPECT_EQ(AskReplace(name, (45u << 25) | (3u << 21) | (11u << 16) | (10u << 11) | (30u << 5), 1234567),
            ReplaceNo);
  std::string text = shown();
  EXPECT_NE(text.find("old.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("1,234,567 bytes, modified on 2025-03-11 10:30"), std::string::npos) << text;
}

// An empty line keeps the name and returns true, a typed path replaces it, and end of input
// returns false with the name unchanged; the run status stays Running throughout.
TEST_F(ConsoleTest, NextVolumePromptKeepsReplacesOrCancels) {
  start("\nother.kaz\n");
  char name[NameSize] = "set.part2.kaz";
  EXPECT_TRUE(AskNextVolume(name));
  EXPECT_STREQ(name, "set.part2.kaz");
  EXPECT_TRUE(AskNextVolume(name));
  EXPECT_STREQ(name, "other.kaz");
  EXPECT_FALSE(AskNextVolume(name));
  EXPECT_STREQ(name, "other.kaz");
  EXPECT_EQ(GetRunStatus(), Running);
}

// "r" retries, "?" declines, end of input declines, and the prompt fills the file name into the
// write-error text.
TEST_F(ConsoleTest, WriteRetryPrompt) {
  start("r\n?\nc\n");
  EXPECT_TRUE(Errors.askRetryWrite("out.bin"));
  EXPECT_FALSE(Errors.askRetryWrite("out.bin"));
  EXPECT_FALSE(Errors.askRetryWrite("out.bin"));  // end of input
  EXPECT_NE(shown().find("Write error in the file out.bin. Probably the disk is full"), std::string::npos);
}

}  // namespace
