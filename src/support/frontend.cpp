#include "support/frontend.h"

#include "platform/plat_process.h"
#include "support/process_state.h"
#include "support/file_system.h"
#include "support/string_ops.h"
#include "support/localized_message.h"
#include "support/memory.h"
#include "support/messages.h"

namespace {

// Used until a real front end is installed: says nothing and declines every
// question, so that core code run without a user (tools, early start-up)
// never waits and never dereferences a missing table.
void QuietLogText(LogStyle, const char*) {}
void QuietShowProgress(uint32_t) {}
bool QuietAskPassword(const char*, char*) { return false; }
bool QuietAskNextVolume(char*) { return false; }
ReplaceChoice QuietAskReplace(char*, uint32_t, uint64_t) { return ReplaceCancel; }
bool QuietAskRetryWrite(const char*) { return false; }
void QuietPump() {}
void QuietFinish() {}

const FrontEnd QuietFrontEnd = {QuietLogText,       QuietShowProgress, QuietAskPassword,
                                QuietAskNextVolume, QuietAskReplace,   QuietAskRetryWrite,
                                QuietPump,          QuietFinish};

const FrontEnd* Current = &QuietFrontEnd;

// Message texts: a text handed out stays valid until eight further texts
// have been fetched, so callers can pass several of them to one format.
enum : int { MessageBuffers = 8 };
char MessageBuffer[MessageBuffers][MessageSize];
int MessageIndex = 0;

enum : int { ReportSize = 4096 };

void LogErrorV(const char* format, va_list args) {
  // After a fatal failure the run is ending: the failure's own message is
  // the last the user reads, as it was when the process ended at once.
  if (Errors.failed()) return;
  if (!format) {
    Run.messageCount++;
    return;
  }
  if (!format[0]) return;
  char line[FormatSize];
  FormatTextV(line, sizeof line, format, args);
  Current->logText(LogErrorStyle, line);
  Run.messageCount++;
}

void LogErrorArgs(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

}  // namespace

void SetFrontEnd(const FrontEnd* frontEnd) { Current = frontEnd ? frontEnd : &QuietFrontEnd; }

const FrontEnd* CurrentFrontEnd() { return Current; }

RunStatus GetRunStatus() { return Run.status; }

void SetRunStatus(RunStatus status) { Run.status = status; }

const char* MessageText(int id) {
  MessageIndex = (MessageIndex + 1) % MessageBuffers;
  char* buffer = MessageBuffer[MessageIndex];
  buffer[0] = 0;
  StrCopyBounded(buffer, LocalizedMessage(BuiltInMessage(id)), MessageSize);
  return buffer;
}

void LogMessage(const char* format, ...) {
  if (!format) return;
  char line[FormatSize];
  va_list args;
  va_start(args, format);
  FormatTextV(line, sizeof line, format, args);
  va_end(args);
  Current->logText(LogNormal, line);
}

void LogLine(const char* text) { Current->logText(LogNormal, text ? text : ""); }

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

void ReportError(const char* /*archiveName*/, const char* format, ...) {
  if (Run.status != Running || Errors.failed() || !format || !format[0]) return;
  uint32_t lastError = PlatGetLastError();
  char text[ReportSize];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  // Passed as a value so that a '%' in a name is not taken as a format.
  LogErrorArgs("%s", text);
  // Restored also when it was 0: the caller may look at it right after.
  PlatSetLastError(lastError);
}

bool ReportEntryStart(const char* name, bool skipping) {
  if (Errors.failed()) return false;
  const char* format = MessageText(skipping ? MsgSkipping : MsgExtracting);
  if (format[0]) {
    char line[FormatSize];
    FormatText(line, sizeof line, format, name ? name : "");
    Current->logText(LogEntry, line);
  }
  Current->pumpOneMessage();
  return Run.status == Running;
}

uint32_t ProgressPercent(uint64_t total, uint64_t processed) {
  // Exact in 64 bits: scaling both counts down by 256 first, as a 32-bit
  // product would need, truncates them unequally (3,000,000 of 6,000,000
  // came out as 49), and the low 32 bits alone would make an installation
  // beyond 4 GiB jump back and forth.
  if (total == 0) return 0;
  if (processed > total) return 100;
  while (total >= ((uint64_t)1 << 57)) {  // keeps processed * 100 within 64 bits
    total >>= 8;
    processed >>= 8;
  }
  return (uint32_t)(processed * 100 / total);
}

void ShowProgress(uint64_t total, uint64_t processed) {
  Current->showProgress(ProgressPercent(total, processed));
  Current->pumpOneMessage();
}

bool AskPassword(int /*kind*/, const char* name, char* out, int size) {
  if (!Settings.password[0]) {
    char entered[PasswordSize] = {};
    bool ok = Current->askPassword(name ? name : "", entered);
    entered[PasswordSize - 1] = 0;
    if (!ok) {
      SecureWipe(entered, sizeof entered);
      if (out && size > 0) out[0] = 0;
      Run.status = BreakRequested;
      return false;
    }
    // An empty password is not kept: the next request asks again.
    StrCopyBounded(Settings.password, entered, PasswordSize);
    SecureWipe(entered, sizeof entered);
  }
  if (!out || size <= 0) return Settings.password[0] != 0;
  size_t room = size < PasswordSize ? (size_t)size : (size_t)PasswordSize;
  StrCopyBounded(out, Settings.password, room);
  return out[0] != 0;
}

bool AskNextVolume(char* nameBuffer) {
  if (!nameBuffer) return false;
  bool ok = Current->askNextVolume(nameBuffer);
  nameBuffer[NameSize - 1] = 0;
  return ok;
}

ReplaceChoice AskReplace(char* name, uint32_t dosTime, uint64_t size) {
  ReplaceChoice result;
  if (Settings.yesToAll) {
    result = ReplaceYes;
  } else if (Settings.noToAll) {
    result = ReplaceNo;
  } else {
    result = Current->askReplace(name, dosTime, size);
    switch (result) {
      case ReplaceYesAll:
        Settings.yesToAll = true;
        result = ReplaceYes;
        break;
      case ReplaceNoAll:
        Settings.noToAll = true;
        result = ReplaceNo;
        break;
      case ReplaceYes:
      case ReplaceNo:
        break;
      case ReplaceRename:
        name[NameSize - 1] = 0;
        break;
      case ReplaceCancel:
      default:
        Run.status = BreakRequested;
        result = ReplaceCancel;
        break;
    }
  }
  if (result == ReplaceYes) ClearAttributes(name, nullptr);
  return result;
}

void PumpOneMessage() { Current->pumpOneMessage(); }

void FinishAfterFatalError() {
  Run.extractDone = true;
  Run.extracting = false;
  Run.finished = true;
  Current->finishAfterFatalError();
}
