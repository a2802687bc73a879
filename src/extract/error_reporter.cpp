#include "extract/error_reporter.h"

#include "extract/disk_file.h"
#include "extract/disk_file_test_hooks.h"
#include "platform/plat_process.h"
#include "support/string_ops.h"
#include "ui/frontend.h"
#include "ui/messages.h"

ErrorReporter Errors;
TickCountFunction ErrorReporterTickHook = nullptr;

namespace {

// How long long-running work may go on before the first look at the run
// status: a stop request is not acted on sooner than this.
const uint32_t FirstPollDelayMs = 100;

uint32_t Ticks() { return ErrorReporterTickHook ? ErrorReporterTickHook() : PlatTickCount(); }

}  // namespace

void ErrorReporter::reset() { exitCode = ExitSuccess; }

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

void ErrorReporter::fatalExit(int32_t code) {
  raiseExitCode(code);
  closeAll();
  FinishAfterFatalError();
  // The process ends with the code of this error, not the ranked one.
  PlatExitProcess(code);
}

void ErrorReporter::closeAll() { CloseAllOpenFiles(); }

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

void ErrorReporter::reportMemoryError() {
  LogError(MessageText(MsgNotEnoughMemory));
  fatalExit(ExitMemory);
}

void ErrorReporter::pollUserBreak() {
  uint32_t now = Ticks();
  if (!pollStarted) {
    pollStarted = true;
    firstPollTick = now;
    return;
  }
  // Unsigned difference: correct across the wrap of the tick counter.
  if (now - firstPollTick <= FirstPollDelayMs) return;
  if (GetRunStatus() != Running) {
    raiseExitCode(ExitUserBreak);
    fatalExit(ExitUserBreak);
  }
  PumpOneMessage();
}
