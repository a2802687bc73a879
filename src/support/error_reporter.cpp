/*
 * Keeps the process-wide error record. It ranks exit codes, keeps the first fatal failure, asks
 * the front end whether to retry a failed write, reports open, create and memory errors, and polls
 * for the user's stop request. Every fatal path goes through fail(), after which failed() is true
 * for all later callers. pollUserBreak keeps pollStarted and firstPollTick between calls.
 */
#include "support/error_reporter.h"

#include "platform/plat_process.h"
#include "support/disk_file.h"
#include "support/disk_file_test_hooks.h"
#include "support/frontend.h"
#include "support/messages.h"
#include "support/string_ops.h"

TickCountFunction ErrorReporterTickHook = nullptr;

namespace {

// How long long-running work may go on before the first look at the run
// status: a stop request is not acted on sooner than this.
const uint32_t FirstPollDelayMs = 100;

// Tests can set the hook so that time only moves when they say so.
uint32_t Ticks() { return ErrorReporterTickHook ? ErrorReporterTickHook() : PlatTickCount(); }

}  // namespace

void ErrorReporter::reset() {
  exitCode = ExitSuccess;
  fatalCode = 0;
}

// Worked example: the sequence 1, 5, 2, 1, 6 gives 1, then 5, then still 5 (2 replaces only 0 and
// 1), then still 5, then 6.
void ErrorReporter::raiseExitCode(int32_t code) {
  switch (code) {
    case ExitWarning:
    case ExitUserBreak:
      if (exitCode == ExitSuccess) exitCode = code;
      break;
    case ExitFatal:
      if (exitCode == ExitSuccess || exitCode == ExitWarning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

// Only the first code sticks as fatalCode. For example, fail(5) then fail(255) leaves fatalCode 5,
// and exitCode also stays 5.
bool ErrorReporter::fail(int32_t code) {
  raiseExitCode(code);
  if (fatalCode == 0) fatalCode = code;
  return false;
}

// The platform error is saved before the dialog and restored after it, so the caller still sees
// the error of the failed write.
bool ErrorReporter::askRetryWrite(const char* name) {
  uint32_t lastError = PlatGetLastError();
  char text[FormatSize];
  FormatText(text, sizeof text, MessageText(MsgWriteError), name ? name : "");
  bool retry = CurrentFrontEnd()->askRetryWrite(text);
  PlatSetLastError(lastError);
  return retry;
}

void ErrorReporter::reportOpenError(const char* name) {
  ReportError(nullptr, MessageText(MsgCannotOpen), name ? name : "");
}

void ErrorReporter::reportCreateError(const char* name) {
  ReportError(nullptr, MessageText(MsgCannotCreate), name ? name : "");
}

bool ErrorReporter::reportMemoryError() {
  if (!failed()) LogError(MessageText(MsgNotEnoughMemory));
  return fail(ExitMemory);
}

// The first call only notes the start tick. For example, with a start at 1000, a call at 1100
// still returns true, and from 1101 the run status is checked.
bool ErrorReporter::pollUserBreak() {
  if (failed()) return false;
  uint32_t now = Ticks();
  if (!pollStarted) {
    pollStarted = true;
    firstPollTick = now;
    return true;
  }
  // Unsigned difference: correct across the wrap of the tick counter.
  if (now - firstPollTick <= FirstPollDelayMs) return true;
  if (GetRunStatus() != Running) return fail(ExitUserBreak);
  PumpOneMessage();
  return true;
}

// Files are closed before the front end finishes, so unfinished files are removed first.
int32_t FinishFatalFailure() {
  CloseAllOpenFiles();
  FinishAfterFatalError();
  return Errors.fatalCode ? Errors.fatalCode : Errors.exitCode;
}
