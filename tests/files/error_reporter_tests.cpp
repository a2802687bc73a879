// The exit code's ranking, the fatal failure and its end, and the
// user-break poll.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "support/disk_file.h"
#include "support/disk_file_test_hooks.h"
#include "support/fatal_finish.h"
#include "support/reporting.h"
#include "platform/plat_process.h"

namespace {

using ErrorReporterTest = WithTestFrontEnd;

// Each case sets the code held before, raises one code and names the code expected after it. In
// this table a raised 0 always leaves 0, 255 replaces only 0, and 255 gives way to 1, 2 and 3.
TEST_F(ErrorReporterTest, RaiseExitCodeRanksCodes) {
  struct Case {
    int32_t before, raised, after;
  } cases[] = {
      {0, 1, 1},     {3, 1, 3},     {1, 2, 2},   {3, 2, 3},   {0, 2, 2},     {9, 2, 9},
      {3, 9, 9},     {0, 255, 255}, {1, 255, 1}, {2, 1, 2},   {255, 1, 255}, {255, 2, 255},
      {255, 3, 3},   {8, 5, 5},     {5, 0, 0},   {0, 0, 0},   {2, 255, 2},   {1, 1, 1},
  };
  for (const Case& c : cases) {
    // Assigned directly so that each case starts from its own earlier code, not from whatever the
    // case before it left.
    Errors.exitCode = c.before;
    Errors.raiseExitCode(c.raised);
    EXPECT_EQ(Errors.exitCode, c.after) << c.before << " then " << c.raised;
  }
  Errors.reset();
  EXPECT_EQ(Errors.exitCode, 0);
}

// fail() returns false so that callers stop. Only the first fatal code is kept, while each code
// passed to it is still ranked into exitCode like a raised one.
TEST_F(ErrorReporterTest, FatalFailureEndsWithItsOwnCodeNotTheRankedOne) {
  Errors.raiseExitCode(ExitCrc);
  EXPECT_FALSE(Errors.failed());
  EXPECT_FALSE(Errors.fail(ExitFatal));
  EXPECT_FALSE(Errors.fail(ExitWrite)) << "a later failure does not replace the first";
  EXPECT_TRUE(Errors.failed());
  EXPECT_EQ(Errors.fatalCode, ExitFatal);
  // fail() only records the failure; the front end's finish runs only inside FinishFatalFailure.
  EXPECT_EQ(TestUi.finishCount, 0) << "nothing ends before the run decides";
  // The result is fatalCode (ExitFatal), even though exitCode has been ranked to ExitWrite.
  EXPECT_EQ(FinishFatalFailure(), ExitFatal);
  EXPECT_EQ(Errors.exitCode, ExitWrite) << "ranked as any other code";
  EXPECT_EQ(TestUi.finishCount, 1);
  Errors.reset();
  EXPECT_FALSE(Errors.failed());
}

// The files are opened in an inner scope, so the checks on disk run after both DiskFile objects
// are gone. The removal therefore does not depend on their destructors.
TEST_F(ErrorReporterTest, FatalEndRemovesUnfinishedOutputAndKeepsInput) {
  ScratchFolder dir;
  std::string input = dir.file("input.bin"), output = dir.file("output.bin");
  ScratchFolder::Write(input, "archive");
  {
    DiskFile in;
    DiskFile out;
    in.open(input.c_str(), nullptr);
    out.create(output.c_str(), nullptr);
    out.write("partial", 7);
    int openAtTheEnd = -1;
    // Records how many files are open at the moment the front end is told to finish.
    TestUi.onFinish = [&] { openAtTheEnd = OpenFileCount(); };
    Errors.fail(ExitCrc);
    EXPECT_EQ(FinishFatalFailure(), ExitCrc);
    EXPECT_EQ(openAtTheEnd, 0) << "closed before the user reads the messages";
  }
  EXPECT_TRUE(ScratchFolder::Exists(input));
  EXPECT_FALSE(ScratchFolder::Exists(output));
}

// A memory failure is reported although a break was requested, and returns false like fail().
TEST_F(ErrorReporterTest, MemoryErrorIsLoggedEvenAfterABreakAndIsTheFailure8) {
  SetRunStatus(BreakRequested);
  EXPECT_FALSE(Errors.reportMemoryError());
  EXPECT_EQ(Errors.fatalCode, ExitMemory);
  ASSERT_EQ(TestUi.lines.size(), 1u);
  EXPECT_EQ(TestUi.lines[0].style, LogErrorStyle);
  EXPECT_EQ(TestUi.lines[0].text, "Not enough memory");
  EXPECT_EQ(TestUi.errorCount(), 1);
}

// Once the first memory error is fatal, later errors, including a second memory error and a null
// format, add no text. ReportEntryStart also refuses the next entry.
TEST_F(ErrorReporterTest, AfterAFatalFailureNothingMoreIsShownOrCounted) {
  SetRunStatus(Running);
  Errors.reportMemoryError();
  Errors.reportMemoryError();
  ReportError("CRC failed in %s", "a.txt");
  LogError("plain %s", "error");
  LogError(nullptr);
  EXPECT_FALSE(ReportEntryStart("b.txt", false)) << "the walk stops";
  EXPECT_EQ(TestUi.allText(), "Not enough memory\n");
  EXPECT_EQ(TestUi.errorCount(), 1);
}

// A settable clock: the tests move Now to place each poll at a chosen tick.
uint32_t Now = 0;
uint32_t FakeTicks() { return Now; }

class PollUserBreakTest : public WithTestFrontEnd {
 protected:
  void SetUp() override {
    WithTestFrontEnd::SetUp();
    // Installed before each test so that pollUserBreak reads Now instead of the platform clock.
    ErrorReporterTickHook = FakeTicks;
  }
};

// From 0xFFFFFFF0 to 0x54 the unsigned distance is 0x54 + 0x10 = 100, the same as from 1000 to
// 1100.
TEST_F(PollUserBreakTest, NothingHappensWithinTheFirst100Ms) {
  struct Case {
    uint32_t first;
    uint32_t later[3];
  } cases[] = {
      {1000, {1000, 1050, 1100}},
      // The tick counter wraps; the distance is what counts.
      {0xFFFFFFF0u, {0xFFFFFFFFu, 0, 0x54}},
  };
  for (const Case& c : cases) {
    // Cleared so that the first poll of each case starts the 100 ms interval again.
    Errors.pollStarted = false;
    SetRunStatus(Running);
    Now = c.first;
    EXPECT_TRUE(Errors.pollUserBreak());
    SetRunStatus(BreakRequested);
    for (uint32_t t : c.later) {
      Now = t;
      EXPECT_TRUE(Errors.pollUserBreak()) << "would stop the run if it looked";
    }
    EXPECT_EQ(TestUi.pumpCount, 0);
    EXPECT_EQ(Errors.exitCode, 0);
  }
}

TEST_F(PollUserBreakTest, AfterTheFirst100MsEveryCallPumpsOneMessage) {
  Now = 0xFFFFFFF0u;
  Errors.pollUserBreak();
  // The distance is 0x55 + 0x10 = 0x65 = 101, one past the interval, so this poll and the next one
  // each pump.
  Now = 0x55;  // 101 ms later, across the wrap
  Errors.pollUserBreak();
  Errors.pollUserBreak();
  EXPECT_EQ(TestUi.pumpCount, 2);
}

// The poll at 5101 checks the status before it pumps, so the break set by the pump is seen only by
// the following call.
TEST_F(PollUserBreakTest, AStopRequestAfter100MsIsTheFailure255) {
  Now = 5000;
  EXPECT_TRUE(Errors.pollUserBreak());
  // Cancel pressed in a handler run by the pump.
  TestUi.onPump = [] { SetRunStatus(BreakRequested); };
  Now = 5101;
  EXPECT_TRUE(Errors.pollUserBreak()) << "the pump ran the handler; the status is looked at next time";
  EXPECT_FALSE(Errors.failed());
  EXPECT_FALSE(Errors.pollUserBreak());
  EXPECT_EQ(Errors.fatalCode, ExitUserBreak);
  EXPECT_EQ(Errors.exitCode, ExitUserBreak);
  // Once the break is the fatal failure, polls return false at once and pump no more.
  EXPECT_FALSE(Errors.pollUserBreak());
  EXPECT_EQ(TestUi.pumpCount, 1);
}

// The last error is saved around the question, so the 99 set while it is shown is undone. The name
// is placed into the text literally, so "%s" appears as written.
TEST_F(ErrorReporterTest, AskRetryWriteShowsMessage116AndKeepsTheLastError) {
  TestUi.retryAnswers = {true, false};
  TestUi.onQuestion = [] { PlatSetLastError(99); };
  PlatSetLastError(17);
  EXPECT_TRUE(Errors.askRetryWrite("C:\\out\\a.txt"));
  EXPECT_EQ(PlatGetLastError(), 17u);
  EXPECT_FALSE(Errors.askRetryWrite("b%s.txt"));
  EXPECT_EQ(TestUi.retryQuestions,
            (std::vector<std::string>{"Write error in the file C:\\out\\a.txt. Probably the disk is full",
                                      "Write error in the file b%s.txt. Probably the disk is full"}));
}

// These errors count as logged errors but raise no exit code.
TEST_F(ErrorReporterTest, OpenAndCreateErrorsAreLoggedWithoutAnExitCode) {
  Errors.reportOpenError("a.kaz");
  Errors.reportCreateError("b.txt");
  EXPECT_EQ(TestUi.texts(LogErrorStyle), (std::vector<std::string>{"Cannot open a.kaz", "Cannot create b.txt"}));
  EXPECT_EQ(Errors.exitCode, 0);
  // Like every reported error, not shown once the user has broken off.
  SetRunStatus(BreakRequested);
  Errors.reportOpenError("c.kaz");
  EXPECT_EQ(TestUi.errorCount(), 2);
}

}  // namespace
