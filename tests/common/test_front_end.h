// A scriptable front end for tests: answers come from queues filled by the
// test, and everything shown is recorded. An empty queue answers Cancel, so
// a test that forgot an answer stops instead of hanging.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/reporting.h"

struct LoggedLine {
  LogStyle style;
  std::string text;
};

struct ReplaceAnswer {
  ReplaceChoice choice;
  std::string newName;  // for ReplaceRename
};

// One replace question as the front end saw it.
struct ReplaceQuestion {
  std::string name;
  uint32_t dosTime;
  uint64_t size;
};

class TestFrontEnd {
 public:
  // Answers, used front to back.
  std::deque<ReplaceAnswer> replaceAnswers;
  std::deque<std::optional<std::string>> passwords;    // nullopt: Cancel
  std::deque<std::optional<std::string>> nextVolumes;  // nullopt: Cancel; "" keeps the name
  std::deque<bool> retryAnswers;                       // true: Retry

  // What was shown and asked.
  std::vector<LoggedLine> lines;
  std::vector<uint32_t> progress;
  std::vector<std::string> passwordQuestions;  // the names shown
  std::vector<std::string> volumeQuestions;    // the names offered
  std::vector<ReplaceQuestion> replaceQuestions;
  std::vector<std::string> retryQuestions;  // the texts shown
  int pumpCount = 0;
  int finishCount = 0;

  // Run on every pumped message, e.g. to press Cancel in the middle of an
  // extraction: [] { SetRunStatus(BreakRequested); }.
  std::function<void()> onPump;
  // Run by FinishAfterFatalError, e.g. to show state from inside a death test.
  std::function<void()> onFinish;
  // Run after a line was recorded, and at the start of every question.
  std::function<void(const LoggedLine&)> onLog;
  std::function<void()> onQuestion;

  // Makes this the current front end.
  void install();
  // Forgets answers, records and hooks, and puts the process-wide state
  // (status, error count and answers of the reporting unit, exit code,
  // break poll, open-file table, test seams) back to where a new run starts.
  void reset();

  int errorCount() const;  // ReportedErrorCount()
  std::vector<std::string> texts(LogStyle style) const;
  std::string allText() const;  // every line, each followed by '\n'

  void answerReplace(ReplaceChoice choice, const std::string& newName = "") {
    replaceAnswers.push_back({choice, newName});
  }
};

extern TestFrontEnd TestUi;

// An answer of AskReplace as one letter, so that a sequence of answers
// reads as a word ("YYN"): Y(es), N(o), R(ename), C(ancel).
inline char ReplaceLetter(ReplaceChoice c) {
  return c == ReplaceYes ? 'Y' : c == ReplaceNo ? 'N' : c == ReplaceRename ? 'R' : c == ReplaceCancel ? 'C' : '?';
}

// A fixture that starts every test with a clean, installed TestUi.
class WithTestFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    TestUi.reset();
    TestUi.install();
  }
  void TearDown() override { TestUi.reset(); }
};
