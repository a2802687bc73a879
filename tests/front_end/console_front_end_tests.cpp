// The console front end driven through files standing in for the input and
// the error stream, as when the installer runs with redirected streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "ui/console_front_end.h"
#include "ui/console_text.h"
#include "support/reporting.h"
#include "support/messages.h"

namespace {

// Fixture that writes the typed answers to a scratch file, opens it for reading along with a
// second scratch file for what the front end prints, and installs the console front end on the two
// streams; shown() reads the printed text back, and TearDown closes whatever start() opened before
// the base class tears down.
class ConsoleTest : public WithTestFrontEnd {
 protected:
  // Holds input.txt and output.txt; each start() rewrites both under the same names, so a
  // restarted case sees only its own input and output.
  ScratchFolder dir;
  // Null until start() has run, which TearDown relies on to skip closing.
  FILE* in = nullptr;
  FILE* out = nullptr;

  // Installs the console front end with `input` as what the user types.
  // unbuffered: read as the installer reads its standard input.
  void start(const std::string& input, bool quiet = false, bool unbuffered = false) {
    std::string inName = dir.file("input.txt");
    ScratchFolder::Write(inName, input);
    in = fopen(inName.c_str(), "rb");
    // "w+b" truncates whatever an earlier start() in the same test printed.
    out = fopen(dir.file("output.txt").c_str(), "w+b");
    // A failed assertion in this helper leaves only start(), not the test body.
    ASSERT_TRUE(in && out);
    // With no stdio buffer, every read the front end makes goes to the file itself, so anything it
    // reads past an answer is gone from the stream; the overlong-answer test uses this to check
    // how the rest of a long line is skipped.
    if (unbuffered) setvbuf(in, nullptr, _IONBF, 0);
    UseConsoleFrontEndOn(in, out, ConsoleOptions{quiet});
  }

  // Flushes first because the front end writes through the buffered stream; each call returns
  // everything printed since start(), not only what is new.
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

// Each report becomes one line: the entry line uses the Extracting text because the second
// argument is false, the error gets an "ERROR: " prefix, and only ReportError adds to the error
// count.
TEST_F(ConsoleTest, LinesGoOutOnePerLineWithErrorsMarked) {
  start("");
  LogMessage("plain %d", 1);
  ReportEntryStart("a.txt", false);
  ReportError("Cannot open %s", "b.kaz");
  // Not a terminal: no progress bar in a log.
  ShowProgress(100, 50);
  EXPECT_EQ(shown(), "plain 1\nExtracting a.txt\nERROR: Cannot open b.kaz\n");
  EXPECT_EQ(ReportedErrorCount(), 1);
}

// Quiet mode drops entry lines whether the entry is extracted or skipped, but it still prints
// errors.
TEST_F(ConsoleTest, QuietLeavesOutTheEntryLinesOnly) {
  start("", true);
  ReportEntryStart("a.txt", false);
  ReportEntryStart("b.txt", true);
  LogError("broken %s", "c.txt");
  EXPECT_EQ(shown(), "ERROR: broken c.txt\n");
}

// ESC and BEL each become one '?', while the line feed and tab of a logged line pass through.
TEST_F(ConsoleTest, ControlCharactersFromNamesCannotSteerTheTerminal) {
  start("");
  ReportEntryStart("evil\x1b]0;title\x07\x1b[2J.txt", false);
  LogLine("two\nlines\tand a tab");
  EXPECT_EQ(shown(), "Extracting evil?]0;title??[2J.txt\ntwo\nlines\tand a tab\n");
}

// The one rule every console output follows, as a table: what each kind of
// character becomes, with lines kept and without.
TEST(TerminalSafeText, MasksEverythingThatSteersTheTerminalAndNothingElse) {
  // One input with its expected result when line feeds and tabs are kept (keptLines) and when the
  // text must stay on one line (oneLine).
  struct Case {
    const char* what;
    const char* input;
    const char* keptLines;
    const char* oneLine;
  } cases[] = {
      {"plain ASCII and UTF-8 text", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"C0 controls and DEL", "\x1b[2J\x07\x7f", "?[2J??", "?[2J??"},
      {"line feed and tab", "a\nb\tc", "a\nb\tc", "a?b?c"},
      {"C1 controls in UTF-8 (CSI, NEL)", "x\xC2\x9B" "2Jy\xC2\x85z", "x?2Jy?z", "x?2Jy?z"},
      {"raw bytes 0x80..0x9F", "x\x9B" "2J\x85\x80", "x?2J??", "x?2J??"},
      {"a C1 control cut short", "\xC2", "\xC2", "\xC2"},
      {"bidirectional overrides", "a\xE2\x80\xAEgnp.exe\xE2\x80\xAC", "a?gnp.exe?", "a?gnp.exe?"},
      {"bidirectional isolates", "\xE2\x81\xA6x\xE2\x81\xA9", "?x?", "?x?"},
      {"neighbours of the masked ranges stay", "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
       "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xC2\xA0\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      {"Latin-1 letters outside UTF-8 stay", "caf\xE9" "!", "caf\xE9" "!", "caf\xE9" "!"},
  };
  // Every input and expected string fits the 64-byte buffer, so only the masking decides the
  // result here.
  for (const Case& c : cases) {
    char out[64];
    // true keeps line feed and tab; false turns them into '?' as well, as the line feed and tab
    // row shows.
    TerminalSafeCopy(out, sizeof out, c.input, true);
    EXPECT_STREQ(out, c.keptLines) << c.what;
    TerminalSafeCopy(out, sizeof out, c.input, false);
    EXPECT_STREQ(out, c.oneLine) << c.what;
  }
  // Four bytes leave room for three characters and the terminator; "ab" plus a three-byte UTF-8
  // sequence would need six, so the copy stops after "ab" instead of keeping part of the sequence.
  char small[4];
  TerminalSafeCopy(small, sizeof small, "ab\xE2\x82\xAC", true);
  EXPECT_STREQ(small, "ab") << "cut before a character that does not fit";
}

// The console path applies the same masking to an entry name and to an error argument; a C1
// control written as a UTF-8 pair and one written as a lone raw byte each shrink to a single '?'.
TEST_F(ConsoleTest, C1ControlsAndBidirectionalOverridesInNamesAreMasked) {
  start("");
  ReportEntryStart("invoice\xE2\x80\xAEgnp.exe", false);
  // The literal is split after the escape because a hex escape takes every following hex digit, so
  // "\x9B2J" would not be the byte 0x9B followed by "2J".
  LogError(MessageText(MsgCrcFailed), "x\xC2\x9B" "2Jy\x9B");
  EXPECT_EQ(shown(), "Extracting invoice?gnp.exe\nERROR: CRC failed in x?2Jy?\n");
}

// The password ends at the line break with its carriage return dropped; the prompt names the file,
// and the typed text is never printed back.
TEST_F(ConsoleTest, PasswordIsReadFromTheNextLine) {
  start("s3cret\r\nunused\n");
  char pw[PasswordSize];
  EXPECT_TRUE(AskPassword("data.bin", pw, PasswordSize));
  EXPECT_STREQ(pw, "s3cret");
  EXPECT_NE(shown().find("data.bin"), std::string::npos);
  EXPECT_EQ(shown().find("s3cret"), std::string::npos);
}

// Each case feeds a password line of c.length 'p's followed by a volume name; the password must
// come out cut to 127 characters, and the next prompt must read the following line rather than
// what is left of the long one.
TEST_F(ConsoleTest, OverlongAnswerIsCutAndItsRestNotTakenAsTheNextAnswer) {
  // A buffered input, and one read without a buffer as the installer reads
  // its own: there the rest of a line of 10 MB is skipped in large reads.
  struct Case {
    size_t length;
    bool unbuffered;
  } const cases[] = {{3000, false}, {3000, true}, {10u << 20, true}, {NameSize - 1, true}, {NameSize, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.unbuffered);
    // Closes the streams of the previous case before start() reopens them; out was opened together
    // with in, so testing in alone covers both.
    if (in) fclose(in), fclose(out);
    ResetReporting();  // the password answer holds for a run
    start(std::string(c.length, 'p') + "\r\nvol2.kaz\n", false, c.unbuffered);
    char pw[PasswordSize];
    EXPECT_TRUE(AskPassword("data.bin", pw, PasswordSize));
    EXPECT_EQ(std::string(pw), std::string(127, 'p'));
    char name[NameSize] = "vol1.kaz";
    // Succeeds with "vol2.kaz" only if the rest of the long line was discarded rather than read as
    // this answer.
    EXPECT_TRUE(AskNextVolume(name));
    EXPECT_STREQ(name, "vol2.kaz");
    // The input is exhausted after "vol2.kaz", so this prompt sees end of input and declines.
    EXPECT_FALSE(AskNextVolume(name));
  }
}

// At end of input the prompt returns false, empties the caller's buffer even though it held "x",
// and requests a break of the run.
TEST_F(ConsoleTest, EndOfInputCancelsThePasswordPrompt) {
  start("");
  char pw[PasswordSize] = "x";
  EXPECT_FALSE(AskPassword("data.bin", pw, PasswordSize));
  EXPECT_STREQ(pw, "");
  EXPECT_EQ(GetRunStatus(), BreakRequested);
}

// Letters count in either case after leading spaces: a answers Yes and remembers Yes to All, e
// answers No and remembers No to All, c cancels and requests a break, and r reads a new name from
// the next line, kept as typed including spaces; an empty name, an unknown word or an empty line
// asks again, and end of input at any point cancels.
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
    // Clears the test front end's records so that one case's checks don't see the previous case.
    TestUi.reset();
    if (in) fclose(in);
    if (out) fclose(out);
    start(c.input);
    char name[NameSize] = "old.txt";
    char answer = 0;
    // The low part sets the hour field to 10 and the minute field to 30; the wording of the
    // question is not checked here.
    answer = ReplaceLetter(AskReplace(name, 0x5A6B0000u | (10 << 11) | (30 << 5), 1234567));
    EXPECT_EQ(answer, c.answer) << c.input;
    EXPECT_STREQ(name, c.name) << c.input;
    // GetReplaceAllChoice is compared with each remembered choice, so a plain y or n must leave
    // neither one set.
    EXPECT_EQ(GetReplaceAllChoice() == ReplaceAllFiles, c.yesToAll) << c.input;
    EXPECT_EQ(GetReplaceAllChoice() == SkipAllFiles, c.noToAll) << c.input;
    EXPECT_EQ(GetRunStatus(), c.status) << c.input;
  }
}

// The prompt shows the archived size with thousands separators (1234567 as "1,234,567") and the
// packed time as year-month-day hour:minute; the packed value fills the year, month, day, hour and
// minute fields at bits 25, 21, 16, 11 and 5.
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

// A typed path replaces the name and returns true; an empty line and end of input both decline and
// leave the name as it was, and, unlike the password prompt, neither touches the run status.
TEST_F(ConsoleTest, NextVolumePromptTakesATypedPathAndAnEmptyLineOrEndOfInputCancels) {
  start("other.kaz\n\n");
  char name[NameSize] = "set.part2.kaz";
  EXPECT_TRUE(AskNextVolume(name));
  EXPECT_STREQ(name, "other.kaz");
  EXPECT_FALSE(AskNextVolume(name));
  EXPECT_STREQ(name, "other.kaz");
  EXPECT_FALSE(AskNextVolume(name));
  EXPECT_STREQ(name, "other.kaz");
  EXPECT_EQ(GetRunStatus(), Running);
}

// "r" asks for a retry, any other answer such as "?" declines, and end of input declines too; the
// prompt reuses the write-error message with the file name filled in.
TEST_F(ConsoleTest, WriteRetryPrompt) {
  start("r\n?\nc\n");
  EXPECT_TRUE(Errors.askRetryWrite("out.bin"));
  EXPECT_FALSE(Errors.askRetryWrite("out.bin"));
  EXPECT_FALSE(Errors.askRetryWrite("out.bin"));  // end of input
  EXPECT_NE(shown().find("Write error in the file out.bin. Probably the disk is full"), std::string::npos);
}

}  // namespace
