/*
 * Implements TestUi's front end. Each function in Table records its call in TestUi. For questions
 * it also runs onQuestion and then pops the next scripted answer from that question's queue. An
 * empty queue answers Cancel, or false. install points the reporting unit at Table, and reset
 * clears the queues, records and hooks, then puts the process-wide reporting state back to its
 * starting values.
 */
#include "common/test_front_end.h"

#include <cstring>

#include "support/disk_file.h"
#include "support/disk_file_test_hooks.h"

TestFrontEnd TestUi;

namespace {

// Copies at most size - 1 bytes and always writes the terminating zero, so size must be at least
// 1; for example, "abcdef" with size 4 leaves "abc".
void CopyOut(char* out, const std::string& text, size_t size) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

void LogText(LogStyle style, const char* text) {
  TestUi.lines.push_back({style, text});
  // onLog gets the line as stored in lines, after it was added.
  if (TestUi.onLog) TestUi.onLog(TestUi.lines.back());
}

void Asked() {
  if (TestUi.onQuestion) TestUi.onQuestion();
}

void ShowProgressPercent(uint32_t percent) { TestUi.progress.push_back(percent); }

// The name is recorded before an answer is taken, so a question stays visible even when the queue
// is empty. A nullopt answer is consumed like any other.
bool AskPasswordAnswer(const char* name, char* out) {
  TestUi.passwordQuestions.push_back(name);
  Asked();
  if (TestUi.passwords.empty()) return false;
  std::optional<std::string> answer = TestUi.passwords.front();
  TestUi.passwords.pop_front();
  if (!answer) return false;
  CopyOut(out, *answer, PasswordSize);
  return true;
}

bool AskNextVolumeAnswer(char* nameBuffer) {
  TestUi.volumeQuestions.push_back(nameBuffer);
  Asked();
  if (TestUi.nextVolumes.empty()) return false;
  std::optional<std::string> answer = TestUi.nextVolumes.front();
  TestUi.nextVolumes.pop_front();
  if (!answer) return false;
  // An empty answer returns true but leaves nameBuffer as the caller filled it, so the offered
  // name is kept.
  if (!answer->empty()) CopyOut(nameBuffer, *answer, NameSize);
  return true;
}

ReplaceChoice AskReplaceAnswer(char* nameBuffer, uint32_t dosTime, uint64_t size) {
  TestUi.replaceQuestions.push_back({nameBuffer, dosTime, size});
  Asked();
  if (TestUi.replaceAnswers.empty()) return ReplaceCancel;
  ReplaceAnswer answer = TestUi.replaceAnswers.front();
  TestUi.replaceAnswers.pop_front();
  // Only a Rename answer writes newName into nameBuffer; the other choices leave the buffer alone.
  if (answer.choice == ReplaceRename) CopyOut(nameBuffer, answer.newName, NameSize);
  return answer.choice;
}

bool AskRetryWriteAnswer(const char* text) {
  TestUi.retryQuestions.push_back(text);
  Asked();
  if (TestUi.retryAnswers.empty()) return false;
  bool retry = TestUi.retryAnswers.front();
  TestUi.retryAnswers.pop_front();
  return retry;
}

void Pump() {
  TestUi.pumpCount++;
  if (TestUi.onPump) TestUi.onPump();
}

void Finish() {
  TestUi.finishCount++;
  if (TestUi.onFinish) TestUi.onFinish();
}

// Positional aggregate initialization: the order here has to follow the order of FrontEnd's
// members.
const FrontEnd Table = {LogText,         ShowProgressPercent, AskPasswordAnswer,   AskNextVolumeAnswer,
                        AskReplaceAnswer, AskRetryWriteAnswer, Pump, Finish};

}  // namespace

void TestFrontEnd::install() { SetFrontEnd(&Table); }

void TestFrontEnd::reset() {
  replaceAnswers.clear();
  passwords.clear();
  nextVolumes.clear();
  retryAnswers.clear();
  lines.clear();
  progress.clear();
  passwordQuestions.clear();
  volumeQuestions.clear();
  replaceQuestions.clear();
  retryQuestions.clear();
  pumpCount = 0;
  finishCount = 0;
  onPump = nullptr;
  onFinish = nullptr;
  onLog = nullptr;
  onQuestion = nullptr;

  // After the test's own records, the shared seams, the open-file table, the error state and the
  // reporting unit go back to where a new run starts.
  DiskFileWriteHook = nullptr;
  ErrorReporterTickHook = nullptr;
  CloseAllOpenFiles();
  Errors.reset();
  Errors.pollStarted = false;
  Errors.firstPollTick = 0;
  ResetReporting();
}

int TestFrontEnd::errorCount() const { return ReportedErrorCount(); }

std::vector<std::string> TestFrontEnd::texts(LogStyle style) const {
  std::vector<std::string> out;
  for (const LoggedLine& l : lines)
    if (l.style == style) out.push_back(l.text);
  return out;
}

std::string TestFrontEnd::allText() const {
  std::string out;
  for (const LoggedLine& l : lines) out += l.text + "\n";
  return out;
}
