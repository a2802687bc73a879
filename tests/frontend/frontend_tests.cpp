// The front-end operations as the core relies on them: message texts,
// logging and counting, the break state, progress, and the password and
// replace memories.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/process_state.h"
#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/file_system.h"
#include "support/frontend.h"
#include "support/messages.h"

namespace {

using FrontEndTest = WithTestFrontEnd;

// Checks the whole table text by text, so a changed word or placeholder fails; ids expected to
// give "" must return an empty string rather than a null pointer, since EXPECT_STREQ treats the
// two as different.
TEST(MessageTextTest, EveryIdGivesItsTextAndIdsWithoutOneGiveNothing) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {100, "Select destination folder"},
      {101, "Extracting %s"},
      {102, "Skipping %s"},
      {103, "Unexpected end of archive"},
      {104, "The file \"%s\" header is corrupt"},
      {105, "The archive comment header is corrupt"},
      {106, "The archive comment is corrupt"},
      {107, "Not enough memory"},
      {108, "Unknown method in %s"},
      {109, "Cannot open %s"},
      {110, "Cannot create %s"},
      {111, "Cannot create folder %s"},
      {112, "CRC failed in the encrypted file %s (wrong password ?)"},
      {113, "CRC failed in %s"},
      {114, "Packed data CRC failed in %s"},
      {115, "Wrong password for %s"},
      {116, "Write error in the file %s. Probably the disk is full"},
      {117, "Read error in the file %s"},
      {118, "File close error"},
      {119, "The required volume is absent"},
      {120, "The archive is either in unknown format or damaged"},
      {121, "Extracting from %s"},
      {123, "Next volume"},
      {124, "The archive header is corrupt"},
      {125, "Close"},
      {126, "Error"},
      {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
      {128, "bytes"},
      {129, "modified on"},
      {130, "folder is not accessible"},
#ifdef _WIN32
      {131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation"},
#else
      {131, "Some files could not be created.\nPlease close all applications, check that the destination folder can be "
            "written to and restart this installation"},
#endif
      {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
      {133, "All files"},
      {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
      {151, "<li>Use <b>Browse</b> button to select the destination"},
      {152, "folder from the folders tree. It can be also entered"},
      {153, "manually.</lI><br><br>"},
      {154, "<lI>If the destination folder does not exist, it will be"},
      {155, "created automatically before extraction.</lI></ul>"},
      // Asked for by the core but without a text, and gaps of the table.
      {516, ""}, {523, ""}, {835, ""}, {996, ""}, {1030, ""}, {1110, ""}, {1135, ""},
      {1136, ""}, {1137, ""}, {122, ""}, {134, ""}, {149, ""}, {156, ""}, {99, ""},
      {0, ""}, {-1, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(MessageText(c.id), c.text) << c.id;
}

// MessageText reuses a set of buffers: the first text survives seven further fetches and has been
// overwritten after nine.
TEST(MessageTextTest, ATextStaysValidUntilEightFurtherTextsWereFetched) {
  const char* first = MessageText(MsgCannotOpen);
  for (int i = 0; i < 7; i++) MessageText(MsgError);
  EXPECT_STREQ(first, "Cannot open %s");
  for (int i = 0; i < 2; i++) MessageText(MsgError);
  EXPECT_STRNE(first, "Cannot open %s");
}

// LogLine does not format, LogError(nullptr) counts without showing a line, and an empty text
// neither shows nor counts, so there are two errors in all.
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

// Both the normal line and the error line stop after the first 1023 of the 5000 characters.
TEST_F(FrontEndTest, LongLinesAreCutTo1023Characters) {
  std::string name(5000, 'n');
  LogMessage("%s", name.c_str());
  ReportError(nullptr, "%s", name.c_str());
  ASSERT_EQ(TestUi.lines.size(), 2u);
  EXPECT_EQ(TestUi.lines[0].text, name.substr(0, 1023));
  EXPECT_EQ(TestUi.lines[1].text, name.substr(0, 1023));
}

// Only the message text is a format, so the argument's "%s" prints literally; an id with an empty
// text and a null format neither show nor count, unlike LogError(nullptr); once the status is
// BreakRequested or Closed, nothing is shown or counted.
TEST_F(FrontEndTest, ReportErrorShowsAndCountsOnlyWhileRunningAndWithAText) {
  ReportError("a.kaz", MessageText(MsgCrcFailed), "50%s.txt");
  ReportError("a.kaz", MessageText(996), "b.txt");
  ReportError("a.kaz", nullptr);
  EXPECT_EQ(TestUi.texts(LogErrorStyle), (std::vector<std::string>{"CRC failed in 50%s.txt"}));
  EXPECT_EQ(TestUi.errorCount(), 1);
  for (RunStatus stopped : {BreakRequested, Closed}) {
    SetRunStatus(stopped);
    ReportError("a.kaz", MessageText(MsgCrcFailed), "c.txt");
  }
  EXPECT_EQ(TestUi.lines.size(), 1u);
  EXPECT_EQ(TestUi.errorCount(), 1);
}

// The hook changes the last error during logging; ReportError must restore the value it found,
// whether nonzero or zero.
TEST_F(FrontEndTest, ReportErrorLeavesTheLastErrorAsItWas) {
  TestUi.onLog = [](const LoggedLine&) { PlatSetLastError(1234); };
  for (uint32_t before : {5u, 0u}) {
    PlatSetLastError(before);
    ReportError(nullptr, "failed: %s", "x");
    EXPECT_EQ(PlatGetLastError(), before);
  }
}

// Each call logs its Extracting or Skipping line, pumps once, counts nothing and returns whether
// the run goes on.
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

// The result is processed * 100 / total rounded down: 1 of 3 gives 33, 1000001 of 2000000 gives
// 50, and 999999 of 1000000 stays at 99; a zero total gives 0, processed beyond total is held at
// 100, and 64-bit counts up to the maximum still give the right share.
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

// 250 of 1000 shows 25, 1500 of 1000 shows 100, and each call pumps once.
TEST_F(FrontEndTest, ShowProgressShowsThePercentageAndPumps) {
  ShowProgress(1000, 250);
  ShowProgress(1000, 1500);
  EXPECT_EQ(TestUi.progress, (std::vector<uint32_t>{25, 100}));
  EXPECT_EQ(TestUi.pumpCount, 2);
}

// The first answer is kept for later requests whatever their first argument, so b.txt is served
// without a question.
TEST_F(FrontEndTest, PasswordIsAskedOnceAndGivenToEveryLaterRequest) {
  TestUi.passwords = {std::string("secret")};
  char out[PasswordSize];
  EXPECT_TRUE(AskPassword(1, "a.txt", out, PasswordSize));
  EXPECT_STREQ(out, "secret");
  EXPECT_TRUE(AskPassword(2, "b.txt", out, PasswordSize));
  EXPECT_STREQ(out, "secret");
  EXPECT_EQ(TestUi.passwordQuestions, (std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(GetRunStatus(), Running);
}

// Cancelling returns false, empties the buffer and requests a break; after that, entry starts
// return false and reports are not counted.
TEST_F(FrontEndTest, CancelledPasswordStopsTheRun) {
  TestUi.passwords = {std::nullopt};
  char out[PasswordSize] = "stale";
  EXPECT_FALSE(AskPassword(1, "a.txt", out, PasswordSize));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetRunStatus(), BreakRequested);
  EXPECT_FALSE(ReportEntryStart("b.txt", false));
  ReportError(nullptr, MessageText(MsgCrcFailed), "b.txt");
  EXPECT_EQ(TestUi.errorCount(), 0);
}

// An empty answer returns false, keeps the run going and is not remembered, so the next request
// asks again.
TEST_F(FrontEndTest, EmptyPasswordIsNotKeptAndAskedForAgain) {
  TestUi.passwords = {std::string(""), std::string("second")};
  char out[PasswordSize];
  EXPECT_FALSE(AskPassword(1, "a.txt", out, PasswordSize));
  EXPECT_STREQ(out, "");
  EXPECT_EQ(GetRunStatus(), Running);
  EXPECT_TRUE(AskPassword(1, "b.txt", out, PasswordSize));
  EXPECT_STREQ(out, "second");
  EXPECT_EQ(TestUi.passwordQuestions.size(), 2u);
}

// The answer is cut to 127 characters, then to the caller's buffer: 8 bytes hold 7 characters and
// the terminator.
TEST_F(FrontEndTest, PasswordIsCutTo127CharactersAndToTheCallersBuffer) {
  TestUi.passwords = {std::string(300, 'p')};
  char out[PasswordSize];
  EXPECT_TRUE(AskPassword(1, "a.txt", out, PasswordSize));
  EXPECT_EQ(std::string(out), std::string(127, 'p'));
  char small[8];
  EXPECT_TRUE(AskPassword(1, "a.txt", small, sizeof small));
  EXPECT_STREQ(small, "ppppppp");
}

// An empty answer confirms the current name, a text replaces it, and a declined prompt returns
// false; the run status is never changed.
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

// Each case sets the two Settings flags, queues scripted answers and calls AskReplace once per
// expected letter; a Yes to All or No to All answer sets its flag so later calls answer without a
// question, and with both flags set, Yes wins.
TEST_F(FrontEndTest, ReplaceAnswersAndTheirMemory) {
  struct Case {
    const char* what;
    bool yesToAll, noToAll;
    std::vector<ReplaceAnswer> answers;
    const char* expected;  // one answer per call
    bool yesAfter, noAfter;
    RunStatus status;
  } cases[] = {
      {"yes", false, false, {{ReplaceYes, ""}, {ReplaceNo, ""}}, "YN", false, false, Running},
      {"yes to all", false, false, {{ReplaceYesAll, ""}}, "YYY", true, false, Running},
      {"no to all", false, false, {{ReplaceNoAll, ""}}, "NNN", false, true, Running},
      {"overwrite mode", true, false, {}, "YY", true, false, Running},
      {"skip mode", false, true, {}, "NN", false, true, Running},
      {"yes to all wins", true, true, {}, "Y", true, true, Running},
      {"cancel", false, false, {{ReplaceCancel, ""}}, "C", false, false, BreakRequested},
  };
  for (const Case& c : cases) {
    TestUi.reset();
    Settings.yesToAll = c.yesToAll;
    Settings.noToAll = c.noToAll;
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
    EXPECT_EQ(Settings.yesToAll, c.yesAfter) << c.what;
    EXPECT_EQ(Settings.noToAll, c.noAfter) << c.what;
    EXPECT_EQ(GetRunStatus(), c.status) << c.what;
  }
  // No to All first, then Yes to All from the script: Yes to All wins.
  TestUi.reset();
  TestUi.answerReplace(ReplaceNoAll);
  char name[NameSize] = "exists.txt";
  char answer = 0;
  answer = ReplaceLetter(AskReplace(name, 0, 0));
  Settings.yesToAll = true;
  answer = ReplaceLetter(AskReplace(name, 0, 0));
  EXPECT_EQ(answer, 'Y');
}

// Rename overwrites the name buffer, while the recorded question keeps the original name, time and
// size.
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

// Read-only is cleared whenever the answer is yes, including when Settings.yesToAll answers
// without reading the scripted Cancel; No and Rename leave it set.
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
    // Set again in each case because an earlier yes removed it.
    ASSERT_TRUE(SetAttributes(p.c_str(), nullptr, AttrReadOnly));
    Settings.yesToAll = c.yesToAll;
    TestUi.answerReplace(c.choice, "other.txt");
    char name[NameSize];
    snprintf(name, sizeof name, "%s", p.c_str());
    char answer = 0;
    answer = ReplaceLetter(AskReplace(name, 0, 0));
    EXPECT_EQ((GetAttributes(p.c_str(), nullptr) & AttrReadOnly) != 0, c.readOnlyAfter) << answer;
    // Cleared so that the next case can rewrite the file.
    SetAttributes(p.c_str(), nullptr, AttrNormal);
  }
}

// Marks the extraction as done and finished, ends the extracting state and hands over to the front
// end's finish exactly once.
TEST_F(FrontEndTest, FinishAfterFatalErrorMarksTheRunAndHandsOver) {
  ::Run.extracting = true;
  FinishAfterFatalError();
  EXPECT_TRUE(::Run.extractDone);
  EXPECT_TRUE(::Run.finished);
  EXPECT_FALSE(::Run.extracting);
  EXPECT_EQ(TestUi.finishCount, 1);
}

// Without a front end nothing is shown and both questions decline, yet the error still raises
// ::Run.messageCount; the test front end is reinstalled afterwards for the tests that follow.
TEST(NoFrontEndTest, WithoutAFrontEndNothingIsShownAndEveryQuestionIsDeclined) {
  TestUi.reset();
  SetFrontEnd(nullptr);
  LogError("unseen %d", 1);
  ShowProgress(10, 5);
  char out[PasswordSize];
  EXPECT_FALSE(AskPassword(1, "a", out, PasswordSize));
  char name[NameSize] = "v2.kaz";
  EXPECT_FALSE(AskNextVolume(name));
  EXPECT_EQ(::Run.messageCount, 1);
  TestUi.reset();
  TestUi.install();
}

}  // namespace
