// The front-end operations as the core relies on them: message texts,
// logging and counting, the break state, progress, and the password and
// replace memories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/file_system.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "platform/plat_files.h"
#include "support/string_ops.h"
#include "support/file_times.h"

namespace {

using FrontEndTest = WithTestFrontEnd;

// Every id of the table has a text, and each text has the placeholders its
// callers fill: one %s where a name is passed, no '%' elsewhere (a text that
// lost or gained one would print garbage or read an argument nobody gave).
TEST(MessageTextTest, EveryIdHasATextWithThePlaceholdersItsCallersFill) {
  // Ids whose text takes exactly one name; every other id checked in the loop must have no '%' at
  // all.
  const std::set<int> named = {101, 102, 104, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 121};
  std::vector<int> ids;
  // 122 is left out because it is a gap of the table; it is checked below to give an empty text.
  for (int id = 100; id <= 133; id++)
    if (id != 122) ids.push_back(id);
  for (int id = MsgHelp1; id <= MsgHelp6; id++) ids.push_back(id);
  for (int id : ids) {
    std::string text = MessageText(id);
    EXPECT_FALSE(text.empty()) << id;
    // Counts every '%', so a stray one or a "%%" in a text without a name also fails.
    size_t percents = std::count(text.begin(), text.end(), '%');
    bool takesName = named.count(id) != 0;
    EXPECT_EQ(percents, takesName ? 1u : 0u) << id << ": " << text;
    if (takesName) {
      EXPECT_NE(text.find("%s"), std::string::npos) << id << ": " << text;
    }
  }
  // Asked for by the core but without a text, and gaps of the table.
  for (int id : {516, 523, 835, 996, 1030, 1110, 1135, 1136, 1137, 122, 149, 156, 99, 0, -1})
    EXPECT_STREQ(MessageText(id), "") << id;
  // Streams the file system would not keep are said only where they become
  // extended attributes.
#ifdef _WIN32
  EXPECT_STREQ(MessageText(134), "");
#else
  // 134 lies outside the checked range and takes four arguments: three strings and an unsigned
  // byte count.
  EXPECT_STREQ(MessageText(134), "Stream %s of %s not kept (%u bytes): %s");
#endif
}

// MessageText hands out pointers into buffers it reuses: after seven further fetches the first
// text is still intact, and after nine it has been overwritten by another text.
TEST(MessageTextTest, ATextStaysValidUntilEightFurtherTextsWereFetched) {
  const char* first = MessageText(MsgCannotOpen);
  for (int i = 0; i < 7; i++) MessageText(MsgError);
  EXPECT_STREQ(first, "Cannot open %s");
  for (int i = 0; i < 2; i++) MessageText(MsgError);
  EXPECT_STRNE(first, "Cannot open %s");
}

// LogLine prints its text unchanged, so "100%" is not read as a format; LogError counts even a
// null format although it shows nothing, while an empty text is neither shown nor counted, which
// gives two errors.
TEST_F(FrontEndTest, LoggingOperationsShowAndCountAsTheySay) {
  LogMessage("%d files in %s", 3, "x");
  LogLine("100% done");  // not a format
  LogError(nullptr);     // counted, not shown
  LogError("");          // neither
  LogError("bad %s", "thing");
  EXPECT_EQ(TestUi.texts(LogNormal), (std::vector<std::string>{"3 files in x", "100% done"}));
  EXPECT_EQ(TestUi.texts(LogErrorStyle), (std::vector<std::string>{"bad thing"}));
  EXPECT_EQ(TestUi.errorCount(), 2);
}

// A 5000-character name is cut to its first 1023 characters in a normal line and in an error line
// alike.
TEST_F(FrontEndTest, LongLinesAreCutTo1023Characters) {
  std::string name(5000, 'n');
  LogMessage("%s", name.c_str());
  ReportError("%s", name.c_str());
  ASSERT_EQ(TestUi.lines.size(), 2u);
  EXPECT_EQ(TestUi.lines[0].text, name.substr(0, 1023));
  EXPECT_EQ(TestUi.lines[1].text, name.substr(0, 1023));
}

// The argument's own "%s" is printed literally because only the message text is a format; an id
// with an empty text and a null format show and count nothing, so three calls give one error; once
// the status is BreakRequested or Closed, even a valid report is dropped.
TEST_F(FrontEndTest, ReportErrorShowsAndCountsOnlyWhileRunningAndWithAText) {
  ReportError(MessageText(MsgCrcFailed), "50%s.txt");
  ReportError(MessageText(996), "b.txt");
  ReportError(nullptr);
  EXPECT_EQ(TestUi.texts(LogErrorStyle), (std::vector<std::string>{"CRC failed in 50%s.txt"}));
  EXPECT_EQ(TestUi.errorCount(), 1);
  for (RunStatus stopped : {BreakRequested, Closed}) {
    SetRunStatus(stopped);
    ReportError(MessageText(MsgCrcFailed), "c.txt");
  }
  EXPECT_EQ(TestUi.lines.size(), 1u);
  EXPECT_EQ(TestUi.errorCount(), 1);
}

TEST_F(FrontEndTest, ReportErrorLeavesTheLastErrorAsItWas) {
  // The hook changes the platform's last error during logging; ReportError must put back the value
  // it found, both a nonzero one and zero.
  TestUi.onLog = [](const LoggedLine&) { PlatSetLastError(1234); };
  for (uint32_t before : {5u, 0u}) {
    PlatSetLastError(before);
    ReportError("failed: %s", "x");
    EXPECT_EQ(PlatGetLastError(), before);
  }
}

// Each call logs the Extracting or Skipping line, runs the pump once, counts no error, and returns
// whether the run may go on.
TEST_F(FrontEndTest, ReportEntryStartLogsPumpsAndTellsWhetherToGoOn) {
  EXPECT_TRUE(ReportEntryStart("dir/a.txt", false));
  EXPECT_TRUE(ReportEntryStart("b.txt", true));
  EXPECT_EQ(TestUi.texts(LogEntry), (std::vector<std::string>{"Extracting dir/a.txt", "Skipping b.txt"}));
  EXPECT_EQ(TestUi.pumpCount, 2);
  EXPECT_EQ(TestUi.errorCount(), 0);
  // Cancel pressed while the pump dispatches: seen by the same call.
  TestUi.onPump = [] { SetRunStatus(BreakRequested); };
  EXPECT_FALSE(ReportEntryStart("c.txt", false));
}

// The percentage is processed * 100 / total rounded down: 1 of 3 gives 33, and 999999 of 1000000
// gives 99, never 100 until everything is done; a total of 0 gives 0, processed above total is
// held at 100, and totals beyond 32 bits, up to the largest 64-bit value, still give the right
// share.
TEST(ProgressPercentTest, ShareDone) {
  const uint64_t GiB = 1ull << 30;
  struct Case {
    uint64_t total, processed;
    uint32_t percent;
  } cases[] = {
      {1000, 500, 50},
      {6000000, 3000000, 50},
      {0, 0, 0},
      {0, 7, 0},
      {1000, 2000, 100},
      {1000, 1000, 100},
      {3, 1, 33},
      {1000000, 999999, 99},
      {2000000, 1000001, 50},
      {6000000, 5999999, 99},
      {8 * GiB, 4 * GiB, 50},  // beyond 32 bits
      {5 * GiB, 5 * GiB - 1, 99},
      {uint64_t(-1), uint64_t(-1), 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.total, c.processed), c.percent) << c.processed << "/" << c.total;
}

// 250 of 1000 shows 25 and 1500 of 1000 is held at 100; every call pumps once.
TEST_F(FrontEndTest, ShowProgressShowsThePercentageAndPumps) {
  ShowProgress(1000, 250);
  ShowProgress(1000, 1500);
  EXPECT_EQ(TestUi.progress, (std::vector<uint32_t>{25, 100}));
  EXPECT_EQ(TestUi.pumpCount, 2);
}

// With the installation's size known, the bar follows the bytes written
// over it, whatever the caller's counts (those of one volume): it never
// runs back when the next volume starts, and a reset run forgets the size.
TEST_F(FrontEndTest, ProgressRunsOnceOverTheWholeInstallation) {
  SetProgressTotal(3000);
  ShowProgress(1000, 900);  // the first volume nearly read
  AddProgressDone(900);
  ShowProgress(1000, 1000);
  AddProgressDone(1200);
  ShowProgress(1000, 100);  // the second volume begins
  AddProgressDone(900);
  ShowProgress(1000, 1000);
  ResetReporting();
  ShowProgress(1000, 100);
  // Trace with a total of 3000: with no bytes added yet the bar shows 0 although the caller passes
  // 900 of 1000, then 900/3000 = 30, 2100/3000 = 70 and 3000/3000 = 100; after ResetReporting the
  // total is forgotten, and the caller's 100 of 1000 gives 10.
  EXPECT_EQ(TestUi.progress, (std::vector<uint32_t>{0, 30, 70, 100, 10}));
}

// The first answer is kept for the run: b.txt gets it without a question, so only a.txt appears
// among the questions.
TEST_F(FrontEndTest, PasswordIsAskedOnceAndGivenToEveryLaterRequest) {
  TestUi.passwords = {std::string("secret")};
  char out[PasswordSize];
  EXPECT_TRUE(AskPassword("a.txt", out, PasswordSize));
  EXPECT_STREQ(out, "secret");
  EXPECT_TRUE(AskPassword("b.txt", out, PasswordSize));
  EXPECT_STREQ(out, "secret");
  EXPECT_EQ(TestUi.passwordQuestions, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(GetRunStatus(), Running);
}

// A cancelled prompt returns false, empties the stale buffer and requests a break; after that,
// entry starts return false and reports are neither shown nor counted.
TEST_F(FrontEndTest, CancelledPasswordStopsTheRun) {
  TestUi.passwords = {std::nullopt};
  char out[PasswordSize] = "stale";
  EXPECT_FALSE(AskPassword("a.txt", out, PasswordSize));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetRunStatus(), BreakRequested);
  EXPECT_FALSE(ReportEntryStart("b.txt", false));
  ReportError(MessageText(MsgCrcFailed), "b.txt");
  EXPECT_EQ(TestUi.errorCount(), 0);
}

// An empty answer returns false but leaves the run going and is not remembered, so the next file
// asks again.
TEST_F(FrontEndTest, EmptyPasswordIsNotKeptAndAskedForAgain) {
  TestUi.passwords = {std::string(""), std::string("second")};
  char out[PasswordSize];
  EXPECT_FALSE(AskPassword("a.txt", out, PasswordSize));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetRunStatus(), Running);
  EXPECT_TRUE(AskPassword("b.txt", out, PasswordSize));
  EXPECT_STREQ(out, "second");
  EXPECT_EQ(TestUi.passwordQuestions.size(), 2u);
}

// The remembered password is cut to 127 characters and then again to the caller's buffer: 8 bytes
// hold 7 characters and the terminator.
TEST_F(FrontEndTest, PasswordIsCutTo127CharactersAndToTheCallersBuffer) {
  TestUi.passwords = {std::string(300, 'p')};
  char out[PasswordSize];
  EXPECT_TRUE(AskPassword("a.txt", out, PasswordSize));
  EXPECT_EQ(std::string(out), std::string(127, 'p'));
  char small[8];
  EXPECT_TRUE(AskPassword("a.txt", small, sizeof small));
  EXPECT_STREQ(small, "ppppppp");
}

// An empty answer confirms the current name and returns true, a text replaces the name, and a
// declined prompt returns false; none of them changes the run status.
TEST_F(FrontEndTest, AskNextVolumeGivesTheConfirmedNameAndLeavesTheStatus) {
  TestUi.nextVolumes = {std::string(""), std::string("other.part2.kaz"), std::nullopt};
  char name[NameSize] = "set.part2.kaz";
  EXPECT_TRUE(AskNextVolume(name));
  EXPECT_STREQ(name, "set.part2.kaz");
  EXPECT_TRUE(AskNextVolume(name));
  EXPECT_STREQ(name, "other.part2.kaz");
  EXPECT_FALSE(AskNextVolume(name));
  EXPECT_EQ(GetRunStatus(), Running);
}

// Each case starts from the remembered choice in before, queues the scripted answers and calls
// AskReplace once per expected letter; Yes to All and No to All are remembered, so later calls
// answer without a question, and the number of questions equals the number of scripted answers.
TEST_F(FrontEndTest, ReplaceAnswersAndTheirMemory) {
  struct Case {
    const char* what;
    ReplaceAllChoice before;  // the script's Overwrite, or an earlier answer
    std::vector<ReplaceAnswer> answers;
    const char* expected;  // one answer per call
    ReplaceAllChoice after;
    RunStatus status;
  } cases[] = {
      {"yes", AskEachFile, {{ReplaceYes, ""}, {ReplaceNo, ""}}, "YN", AskEachFile, Running},
      {"yes to all", AskEachFile, {{ReplaceYesAll, ""}}, "YYY", ReplaceAllFiles, Running},
      {"no to all", AskEachFile, {{ReplaceNoAll, ""}}, "NNN", SkipAllFiles, Running},
      {"overwrite mode", ReplaceAllFiles, {}, "YY", ReplaceAllFiles, Running},
      {"skip mode", SkipAllFiles, {}, "NN", SkipAllFiles, Running},
      {"cancel", AskEachFile, {{ReplaceCancel, ""}}, "C", AskEachFile, BreakRequested},
  };
  for (const Case& c : cases) {
    TestUi.reset();
    SetReplaceAllChoice(c.before);
    for (const ReplaceAnswer& a : c.answers) TestUi.replaceAnswers.push_back(a);
    std::string got;
    for (const char* e = c.expected; *e; e++) {
      char name[NameSize] = "exists.txt";
      char answer = 0;
      answer = ReplaceLetter(AskReplace(name, 0, 10));
      got += answer;
    }
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(TestUi.replaceQuestions.size(), c.answers.size()) << c.what;
    EXPECT_EQ(GetReplaceAllChoice(), c.after) << c.what;
    EXPECT_EQ(GetRunStatus(), c.status) << c.what;
  }
  // No to All first, then Yes to All from the script: Yes to All wins.
  TestUi.reset();
  TestUi.answerReplace(ReplaceNoAll);
  char name[NameSize] = "exists.txt";
  char answer = 0;
  answer = ReplaceLetter(AskReplace(name, 0, 0));
  SetReplaceAllChoice(ReplaceAllFiles);
  answer = ReplaceLetter(AskReplace(name, 0, 0));
  EXPECT_EQ(answer, 'Y');
}

// A file that is already what the entry would write (its size and time)
// is kept without a question; any difference asks.
TEST_F(FrontEndTest, TheSameFileIsKeptWithoutAQuestion) {
  ScratchFolder scratch;
  std::string file = scratch.file("same.txt");
  ScratchFolder::Write(file, "0123456789");
  TimeFields when = {};
  // The low field is set to 2 so that the seconds take part in the match; the time goes into the
  // file's own stamp and back to the packed form, so the comparison uses what the file system
  // kept.
  FromDosTime(&when, (45u << 25) | (3u << 21) | (11u << 16) | (10u << 11) | (30u << 5) | 2u);
  uint64_t stamp = ToFileTime(&when);
  PlatHandle h = PlatOpenFileA(file.c_str(), true, false);
  ASSERT_NE(h, PlatInvalidHandle);
  ASSERT_TRUE(PlatSetFileTimes(h, nullptr, nullptr, &stamp));
  PlatClose(h);
  uint32_t dosTime = ToDosTime(&when);
  struct Case {
    const char* what;
    uint32_t dosTime;
    uint64_t size;
    bool asked;
  } cases[] = {
      {"same size and time", dosTime, 10, false},
      {"another size", dosTime, 11, true},
      {"another time", dosTime + 2, 10, true},
  };
  for (const Case& c : cases) {
    TestUi.reset();
    TestUi.answerReplace(ReplaceYes);
    char name[NameSize];
    StrCopyBounded(name, file.c_str(), sizeof name);
    ReplaceChoice answer = AskReplace(name, c.dosTime, c.size);
    // When the prompt is asked, the scripted Yes comes back; when the file matches, AskReplace
    // returns No without a question and the file is kept.
    EXPECT_EQ(answer, c.asked ? ReplaceYes : ReplaceNo) << c.what;
    EXPECT_EQ(TestUi.replaceQuestions.size(), c.asked ? 1u : 0u) << c.what;
  }
}

// A rename answer overwrites the caller's name buffer, while the recorded question shows the
// original name, packed time and size unchanged.
TEST_F(FrontEndTest, RenameGivesTheNewNameAndThePromptSeesTheEntry) {
  TestUi.answerReplace(ReplaceRename, "renamed.txt");
  char name[NameSize] = "exists.txt";
  char answer = 0;
  answer = ReplaceLetter(AskReplace(name, 0x5A6B1234u, 12345));
  EXPECT_EQ(answer, 'R');
  EXPECT_STREQ(name, "renamed.txt");
  ASSERT_EQ(TestUi.replaceQuestions.size(), 1u);
  EXPECT_EQ(TestUi.replaceQuestions[0].name, "exists.txt");
  EXPECT_EQ(TestUi.replaceQuestions[0].dosTime, 0x5A6B1234u);
  EXPECT_EQ(TestUi.replaceQuestions[0].size, 12345u);
}

// The read-only attribute is removed whenever the answer is yes, including a remembered Yes to
// All, where the scripted Cancel is never read; it stays for No and Rename.
TEST_F(FrontEndTest, AttributesAreClearedBeforeEveryYes) {
  ScratchFolder dir;
  struct Case {
    bool yesToAll;
    ReplaceChoice choice;
    bool readOnlyAfter;
  } cases[] = {
      {false, ReplaceYes, false},
      {false, ReplaceYesAll, false},
      {true, ReplaceCancel, false},  // no prompt at all
      {false, ReplaceNo, true},
      {false, ReplaceRename, true},
  };
  for (const Case& c : cases) {
    TestUi.reset();
    std::string p = dir.file("locked.txt");
    ScratchFolder::Write(p, "old");
    // Set again in every case because a yes in the previous case removed it.
    ASSERT_TRUE(SetAttributes(p.c_str(), nullptr, AttrReadOnly));
    SetReplaceAllChoice(c.yesToAll ? ReplaceAllFiles : AskEachFile);
    TestUi.answerReplace(c.choice, "other.txt");
    char name[NameSize];
    snprintf(name, sizeof name, "%s", p.c_str());
    char answer = 0;
    answer = ReplaceLetter(AskReplace(name, 0, 0));
    EXPECT_EQ((GetAttributes(p.c_str(), nullptr) & AttrReadOnly) != 0, c.readOnlyAfter) << answer;
    // Cleared at the end of every case so that the next case's Write can rewrite the file.
    SetAttributes(p.c_str(), nullptr, AttrNormal);
  }
}

// The fatal-error finish is passed to the front end exactly once.
TEST_F(FrontEndTest, FinishAfterFatalErrorHandsOverToTheFrontEnd) {
  FinishAfterFatalError();
  EXPECT_EQ(TestUi.finishCount, 1);
}

// With no front end, logging and progress show nothing and both questions decline, yet the error
// is still counted; the test front end is reinstalled afterwards for the tests that follow.
TEST(NoFrontEndTest, WithoutAFrontEndNothingIsShownAndEveryQuestionIsDeclined) {
  TestUi.reset();
  SetFrontEnd(nullptr);
  LogError("unseen %d", 1);
  ShowProgress(10, 5);
  char out[PasswordSize];
  EXPECT_FALSE(AskPassword("a", out, PasswordSize));
  char name[NameSize] = "v2.kaz";
  EXPECT_FALSE(AskNextVolume(name));
  EXPECT_EQ(ReportedErrorCount(), 1);
  TestUi.reset();
  TestUi.install();
}

}  // namespace
