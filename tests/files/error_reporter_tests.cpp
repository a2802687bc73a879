// The exit code's ranking, the fatal exit and the user-break poll.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/install_state.h"
#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "extract/disk_file.h"
#include "extract/disk_file_test_hooks.h"
#include "extract/error_reporter.h"
#include "platform/plat_process.h"

namespace {

using ErrorReporterTest = WithTestFrontEnd;
using ErrorReporterDeathTest = WithTestFrontEnd;

TEST_F(ErrorReporterTest, RaiseExitCodeRanksCodes) {
  struct Case {
    int32_t before, raised, after;
  } cases[] = {
      {0, 1, 1},     {3, 1, 3},     {1, 2, 2},   {3, 2, 3},   {0, 2, 2},     {9, 2, 9},
      {3, 9, 9},     {0, 255, 255}, {1, 255, 1}, {2, 1, 2},   {255, 1, 255}, {255, 2, 255},
      {255, 3, 3},   {8, 5, 5},     {5, 0, 0},   {0, 0, 0},   {2, 255, 2},   {1, 1, 1},
  };
  for (const Case& c : cases) {
    Errors.exitCode = c.before;
    Errors.raiseExitCode(c.raised);
    EXPECT_EQ(Errors.exitCode, c.after) << c.before << " then " << c.raised;
  }
  Errors.reset();
  EXPECT_EQ(Errors.exitCode, 0);
}

TEST_F(ErrorReporterDeathTest, FatalExitEndsWithItsOwnCodeNotTheRankedOne) {
  EXPECT_EXIT(
      {
        TestUi.onFinish = [] {
          fprintf(stderr, "exitCode=%d finished=%d extractDone=%d\n", Errors.exitCode, ::Run.finished,
                  ::Run.extractDone);
        };
        Errors.raiseExitCode(ExitCrc);
        Errors.fatalExit(ExitFatal);
      },
      testing::ExitedWithCode(2), "exitCode=3 finished=1 extractDone=1");
}

TEST_F(ErrorReporterDeathTest, FatalExitRemovesUnfinishedOutputAndKeepsInput) {
  ScratchFolder dir;
  std::string input = dir.file("input.bin"), output = dir.file("output.bin");
  ScratchFolder::Write(input, "archive");
  auto failMidway = [&] {
    DiskFile in;
    DiskFile out;
    in.open(input.c_str(), nullptr);
    out.create(output.c_str(), nullptr);
    out.write("partial", 7);
    TestUi.onFinish = [] { fprintf(stderr, "open files at the end: %d\n", OpenFileCount()); };
    Errors.fatalExit(ExitCrc);
  };
  EXPECT_EXIT(failMidway(), testing::ExitedWithCode(3), "open files at the end: 0");
  EXPECT_TRUE(ScratchFolder::Exists(input));
  EXPECT_FALSE(ScratchFolder::Exists(output));
}

TEST_F(ErrorReporterDeathTest, MemoryErrorIsLoggedEvenAfterABreakAndEndsWithCode8) {
  EXPECT_EXIT(
      {
        SetRunStatus(BreakRequested);
        TestUi.onFinish = [] {
          for (const LoggedLine& l : TestUi.lines) fprintf(stderr, "[%d] %s\n", l.style, l.text.c_str());
          fprintf(stderr, "count=%d\n", TestUi.errorCount());
        };
        Errors.reportMemoryError();
      },
      testing::ExitedWithCode(8), "\\[1\\] Not enough memory\ncount=1");
}

uint32_t Now = 0;
uint32_t FakeTicks() { return Now; }

class PollUserBreakTest : public WithTestFrontEnd {
 protected:
  void SetUp() override {
    WithTestFrontEnd::SetUp();
    ErrorReporterTickHook = FakeTicks;
  }
};
using PollUserBreakDeathTest = PollUserBreakTest;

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
    Errors.pollStarted = false;
    SetRunStatus(Running);
    Now = c.first;
    Errors.pollUserBreak();
    SetRunStatus(BreakRequested);
    for (uint32_t t : c.later) {
      Now = t;
      Errors.pollUserBreak();  // would end the process if it looked
    }
    EXPECT_EQ(TestUi.pumpCount, 0);
    EXPECT_EQ(Errors.exitCode, 0);
  }
}

TEST_F(PollUserBreakTest, AfterTheFirst100MsEveryCallPumpsOneMessage) {
  Now = 0xFFFFFFF0u;
  Errors.pollUserBreak();
  Now = 0x55;  // 101 ms later, across the wrap
  Errors.pollUserBreak();
  Errors.pollUserBreak();
  EXPECT_EQ(TestUi.pumpCount, 2);
}

TEST_F(PollUserBreakDeathTest, AStopRequestAfter100MsEndsWithCode255) {
  EXPECT_EXIT(
      {
        ErrorReporterTickHook = FakeTicks;
        Now = 5000;
        Errors.pollUserBreak();
        // Cancel pressed in a handler run by the pump.
        TestUi.onPump = [] { SetRunStatus(BreakRequested); };
        Now = 5101;
        Errors.pollUserBreak();
        fprintf(stderr, "still running\n");
        Errors.pollUserBreak();
      },
      testing::ExitedWithCode(255), "still running");
}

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
