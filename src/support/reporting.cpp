#include "support/reporting.h"
#include "support/file_finder.h"

#include "platform/plat_process.h"
#include "support/disk_file_test_hooks.h"
#include "support/file_system.h"
#include "support/localized_message.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/string_ops.h"

ErrorReporter Errors;
TickCountFunction ErrorReporterTickHook = nullptr;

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

// What the operations keep between calls for the whole run.
struct ReportingState {
  // The installed front end (SetFrontEnd); the quiet one while none is.
  const FrontEnd* frontEnd;
  // The break state (SetRunStatus, AskPassword's and AskReplace's Cancel).
  // Volatile: a Ctrl-C handler stores into it between any two checks.
  volatile RunStatus status;
  // Errors shown or counted by LogError and ReportError.
  int32_t errorCount;
  // The run's password (SetPasswordAnswer, or AskPassword's first
  // non-empty answer); "" until there is one.
  char password[PasswordSize];
  // What AskReplace answers without asking (SetReplaceAllChoice, or an
  // "all" answer to the prompt).
  ReplaceAllChoice replaceAll;
  // The password came from the front end's prompt (not SetPasswordAnswer).
  bool passwordTyped;
  // Passwords typed in this run so far.
  int32_t passwordPrompts;
  // Something encrypted passed its check with the run's password.
  bool passwordAccepted;
  // A refused password was judged wrong for good.
  bool wrongPassword;
  // JudgeRefusedPassword may ask again (AllowPasswordRetries).
  bool retriesAllowed;
  // The installation's unpacked bytes (SetProgressTotal), 0 while unknown,
  // and those written so far (AddProgressDone).
  uint64_t runTotal;
  uint64_t runDone;
};

ReportingState State = {&QuietFrontEnd, Running, 0, {}, AskEachFile, false, 0, false, false, true, 0, 0};

// Message texts: a text handed out stays valid until eight further texts
// have been fetched, so callers can pass several of them to one format.
enum : int { MessageBuffers = 8 };
char MessageBuffer[MessageBuffers][MessageSize];
int MessageIndex = 0;

enum : int { ReportSize = 4096 };

// How long long-running work may go on before the first look at the run
// status: a stop request is not acted on sooner than this.
const uint32_t FirstPollDelayMs = 100;

uint32_t Ticks() { return ErrorReporterTickHook ? ErrorReporterTickHook() : PlatTickCount(); }

void LogErrorV(const char* format, va_list args) {
  // After a fatal failure the run is ending: the failure's own message is
  // the last the user reads, as it was when the process ended at once.
  if (Errors.failed()) return;
  if (!format) {
    State.errorCount++;
    return;
  }
  if (!format[0]) return;
  char line[FormatSize];
  FormatTextV(line, sizeof line, format, args);
  State.frontEnd->logText(LogErrorStyle, line);
  State.errorCount++;
}

void LogErrorArgs(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

}  // namespace

void SetFrontEnd(const FrontEnd* frontEnd) { State.frontEnd = frontEnd ? frontEnd : &QuietFrontEnd; }

const FrontEnd* CurrentFrontEnd() { return State.frontEnd; }

// ------------------------------------------------------------ the run

RunStatus GetRunStatus() { return State.status; }

void SetRunStatus(RunStatus status) { State.status = status; }

int32_t ReportedErrorCount() { return State.errorCount; }

void SetReplaceAllChoice(ReplaceAllChoice choice) { State.replaceAll = choice; }

ReplaceAllChoice GetReplaceAllChoice() { return State.replaceAll; }

void SetPasswordAnswer(const char* password) {
  WipePasswordAnswer();
  if (password) StrCopyBounded(State.password, password, PasswordSize);
  State.passwordTyped = false;
  State.passwordAccepted = false;
}

const char* PasswordAnswer() { return State.password; }

void WipePasswordAnswer() { SecureWipe(State.password, sizeof State.password); }

void ResetReporting() {
  State.status = Running;
  State.errorCount = 0;
  State.replaceAll = AskEachFile;
  WipePasswordAnswer();
  State.passwordTyped = false;
  State.passwordPrompts = 0;
  State.passwordAccepted = false;
  State.wrongPassword = false;
  State.retriesAllowed = true;
  SetProgressTotal(0);
}

void NotePasswordAccepted() { State.passwordAccepted = true; }

PasswordVerdict JudgeRefusedPassword(const char* name, bool canAskAgain) {
  if (State.passwordAccepted) return PasswordDamage;
  if (canAskAgain && State.retriesAllowed && State.passwordTyped && State.passwordPrompts < PasswordTries &&
      !Errors.failed()) {
    WipePasswordAnswer();
    // Not an error line: a right password at the next prompt leaves the
    // run without errors.
    LogMessage(MessageText(MsgWrongPassword), name ? name : "");
    return PasswordAskAgain;
  }
  State.wrongPassword = true;
  return PasswordWrong;
}

void AllowPasswordRetries(bool allowed) { State.retriesAllowed = allowed; }

bool WrongPasswordMet() { return State.wrongPassword; }

// ------------------------------------------------------------ operations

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
  State.frontEnd->logText(LogNormal, line);
}

void LogLine(const char* text) { State.frontEnd->logText(LogNormal, text ? text : ""); }

void LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogErrorV(format, args);
  va_end(args);
}

void ReportError(const char* format, ...) {
  if (State.status != Running || Errors.failed() || !format || !format[0]) return;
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
    State.frontEnd->logText(LogEntry, line);
  }
  State.frontEnd->pumpOneMessage();
  return State.status == Running;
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

void SetProgressTotal(uint64_t total) {
  State.runTotal = total;
  State.runDone = 0;
}

void AddProgressDone(uint64_t bytes) { State.runDone += bytes; }

void ShowProgress(uint64_t total, uint64_t processed) {
  // Once the whole installation's size is known the bar runs over it once,
  // across every volume, whatever share of its volume the caller has read.
  if (State.runTotal != 0) {
    total = State.runTotal;
    processed = State.runDone;
  }
  State.frontEnd->showProgress(ProgressPercent(total, processed));
  State.frontEnd->pumpOneMessage();
}

bool AskPassword(const char* name, char* out, int size) {
  if (!State.password[0]) {
    char entered[PasswordSize] = {};
    bool ok = State.frontEnd->askPassword(name ? name : "", entered);
    entered[PasswordSize - 1] = 0;
    if (!ok) {
      SecureWipe(entered, sizeof entered);
      if (out && size > 0) out[0] = 0;
      State.status = BreakRequested;
      return false;
    }
    // An empty password is not kept: the next request asks again.
    StrCopyBounded(State.password, entered, PasswordSize);
    SecureWipe(entered, sizeof entered);
    if (State.password[0]) {
      State.passwordTyped = true;
      State.passwordPrompts++;
      State.passwordAccepted = false;
    }
  }
  if (!out || size <= 0) return State.password[0] != 0;
  size_t room = size < PasswordSize ? (size_t)size : (size_t)PasswordSize;
  StrCopyBounded(out, State.password, room);
  return out[0] != 0;
}

bool AskNextVolume(char* nameBuffer) {
  if (!nameBuffer) return false;
  bool ok = State.frontEnd->askNextVolume(nameBuffer);
  nameBuffer[NameSize - 1] = 0;
  return ok;
}

// The file in the way is the one the entry would write: the same size and
// modification time (to the two seconds a DOS time tells), as a run before
// this one left it.
static bool SameFileThere(const char* name, uint32_t dosTime, uint64_t size) {
  FoundFile* found = (FoundFile*)Allocate(sizeof(FoundFile));
  if (!found) return false;
  bool same = FindOneFile(name, found, nullptr) && !found->isFolder && found->size == size &&
              found->dosTime == dosTime;
  Release(found);
  return same;
}

ReplaceChoice AskReplace(char* name, uint32_t dosTime, uint64_t size) {
  ReplaceChoice result;
  if (State.replaceAll == ReplaceAllFiles) {
    result = ReplaceYes;
  } else if (State.replaceAll == SkipAllFiles) {
    result = ReplaceNo;
  } else if (SameFileThere(name, dosTime, size)) {
    // Nothing to decide: keeping it is replacing it with itself.
    result = ReplaceNo;
  } else {
    result = State.frontEnd->askReplace(name, dosTime, size);
    switch (result) {
      case ReplaceYesAll:
        State.replaceAll = ReplaceAllFiles;
        result = ReplaceYes;
        break;
      case ReplaceNoAll:
        State.replaceAll = SkipAllFiles;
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
        State.status = BreakRequested;
        result = ReplaceCancel;
        break;
    }
  }
  if (result == ReplaceYes) ClearAttributes(name, nullptr);
  return result;
}

void PumpOneMessage() { State.frontEnd->pumpOneMessage(); }

void FinishAfterFatalError() { State.frontEnd->finishAfterFatalError(); }

// ------------------------------------------------------------ exit code

void ErrorReporter::reset() {
  exitCode = ExitSuccess;
  fatalCode = 0;
}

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

bool ErrorReporter::fail(int32_t code) {
  raiseExitCode(code);
  if (fatalCode == 0) fatalCode = code;
  return false;
}

bool ErrorReporter::askRetryWrite(const char* name) {
  uint32_t lastError = PlatGetLastError();
  char text[FormatSize];
  FormatText(text, sizeof text, MessageText(MsgWriteError), name ? name : "");
  bool retry = State.frontEnd->askRetryWrite(text);
  PlatSetLastError(lastError);
  return retry;
}

void ErrorReporter::reportOpenError(const char* name) {
  ReportError(MessageText(MsgCannotOpen), name ? name : "");
}

void ErrorReporter::reportCreateError(const char* name) {
  ReportError(MessageText(MsgCannotCreate), name ? name : "");
}

bool ErrorReporter::reportMemoryError() {
  if (!failed()) LogError(MessageText(MsgNotEnoughMemory));
  return fail(ExitMemory);
}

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
  if (State.status != Running) return fail(ExitUserBreak);
  State.frontEnd->pumpOneMessage();
  return true;
}
