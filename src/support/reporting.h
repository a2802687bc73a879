// The core's only way to the user, and the record of how the run is going.
//
// The archive reader, the extraction driver, the data pipe and the file
// layer call the free functions below; they carry the rules every front end
// shares (formatting, counting errors, the run status, the answers that
// hold for the rest of the run). What differs per front end (console, test,
// Windows dialogs) sits behind the FrontEnd table, which the front end
// installs from above: the core never includes a front end, and runs quiet
// (nothing shown, every question declined) without one.
//
// The exit code lives here too (Errors), with its ranking rule and the
// fatal failure. No layer below the installer run ends the process: a fatal
// failure (read, seek, close, a write the user does not retry, memory, a
// stop request) is recorded with its code and handed up as a value; the
// function that met it returns false or -1, and every caller stops at once.
// The installer run, or a tool's main, then ends the process through
// FinishFatalFailure (support/fatal_finish.h).
//
// One thread; nothing here is guarded.
#pragma once
#include <stdarg.h>
#include "support/types.h"

enum RunStatus : int32_t { Running = 0, BreakRequested = 1, Closed = 2 };

enum LogStyle : int32_t {
  LogNormal = 0,  // plain line
  LogErrorStyle,  // error line (bold dark red in the dialog), counted
  LogEntry,       // "Extracting %s"/"Skipping %s" line of ReportEntryStart
};

enum ReplaceChoice : int32_t {
  ReplaceYes,
  ReplaceNo,
  ReplaceRename,  // the prompt has written the new name into the buffer
  ReplaceCancel,
  ReplaceYesAll,
  ReplaceNoAll,
};

struct FrontEnd {
  // Appends one line to the message list.
  void (*logText)(LogStyle style, const char* text);
  // Shows the share done, 0..100.
  void (*showProgress)(uint32_t percent);
  // Asks for a password for `name` into out (PasswordSize bytes). False
  // when the user cancelled; true with an empty out means "OK, nothing typed".
  bool (*askPassword)(const char* name, char* out);
  // Shows the expected volume name (NameSize bytes, in and out).
  bool (*askNextVolume)(char* nameBuffer);
  // Asks about an existing file; for ReplaceRename the new name is written
  // into nameBuffer (NameSize bytes). size is the entry's unpacked size.
  ReplaceChoice (*askReplace)(char* nameBuffer, uint32_t dosTime, uint64_t size);
  // Asks whether a failed write should be retried; text is message 116.
  bool (*askRetryWrite)(const char* text);
  // Dispatches at most one pending window message (or polls for Ctrl-C).
  void (*pumpOneMessage)();
  // Lets the user read the messages before a fatal end; returns when done.
  void (*finishAfterFatalError)();
};

void SetFrontEnd(const FrontEnd* frontEnd);
const FrontEnd* CurrentFrontEnd();

// ------------------------------------------------------------ the run

// The break state. Set by the prompts' Cancel, the dialog and the Ctrl-C
// handlers (a plain store, safe in a signal handler); any value other than
// Running makes the core stop at its next check.
RunStatus GetRunStatus();
void SetRunStatus(RunStatus status);

// Errors reported so far: every error line shown (LogError, ReportError)
// and every error counted without one (LogError(nullptr)).
int32_t ReportedErrorCount();

// What AskReplace answers without asking: the script's Overwrite command
// sets it, and an "all" answer to the prompt does.
enum ReplaceAllChoice : int32_t {
  AskEachFile = 0,  // ask about every existing file
  ReplaceAllFiles,  // replace them all (Yes to All, Overwrite=1)
  SkipAllFiles,     // keep them all (No to All, Overwrite=2)
};
void SetReplaceAllChoice(ReplaceAllChoice choice);
ReplaceAllChoice GetReplaceAllChoice();

// The password of the run: the first one a user gives to AskPassword, or
// one given beforehand (kaz -p). Every later AskPassword gets it without a
// question. PasswordAnswer is its buffer (PasswordSize bytes, "" for none).
void SetPasswordAnswer(const char* password);
const char* PasswordAnswer();
// Overwrites it with zeros: a run ends with it, however it ends.
void WipePasswordAnswer();

// Wrong passwords. The archive can tell a wrong password in two places
// only: its first encrypted header (the checksum fails) and its first
// encrypted entry (the CRC fails), so long as nothing encrypted has yet
// passed its check with the run's password; after that, a failure is
// damage. The reader and the driver note every encrypted header or entry
// that passes, and ask for a verdict on the first that fails.
enum : int { PasswordTries = 3 };  // prompts in all, the first included
enum PasswordVerdict : int32_t {
  PasswordDamage,    // the password was right before: report the damage as ever
  PasswordAskAgain,  // forgotten, with a plain line saying so: ask again and retry
  PasswordWrong,     // final: report it as a wrong password and stop
};
void NotePasswordAccepted();
// name is what the plain line names (entry or archive). canAskAgain: the
// caller can retry without having written anything else. A password is
// asked for again only when the user typed it at a prompt of this run,
// fewer than PasswordTries times, and retries are allowed.
PasswordVerdict JudgeRefusedPassword(const char* name, bool canAskAgain);
// Hidden runs never prompt again (allowed until said otherwise).
void AllowPasswordRetries(bool allowed);
// The run met a password judged wrong: its summary says so.
bool WrongPasswordMet();

// A new run: status Running, no error counted, no answer kept (the
// password wiped). The exit code has its own reset (Errors.reset()).
void ResetReporting();

// ------------------------------------------------------------ operations

// Message ids are those of the string table (messages.h).
const char* MessageText(int id);
void LogMessage(const char* format, ...);
void LogLine(const char* text);
void LogError(const char* format, ...);  // format null: only counts an error
// Logs an error only while the status is Running and the format has text;
// the platform's last-error value is the same afterwards.
void ReportError(const char* format, ...);
bool ReportEntryStart(const char* name, bool skipping);
// Shows processed/total, or, once SetProgressTotal has given the
// installation's unpacked size, the bytes counted by AddProgressDone over
// that size, so that the bar runs once over a whole volume set instead of
// once per volume. SetProgressTotal(0) goes back to the caller's counts.
void ShowProgress(uint64_t total, uint64_t processed);
void SetProgressTotal(uint64_t total);
void AddProgressDone(uint64_t bytes);
uint32_t ProgressPercent(uint64_t total, uint64_t processed);
// The password for `name` into out (size bytes): the run's password when
// there is one, else asked for. False for an empty password; a cancelled
// question also sets the status to BreakRequested.
bool AskPassword(const char* name, char* out, int size);
bool AskNextVolume(char* nameBuffer);
// ReplaceYes, ReplaceNo, ReplaceRename (name, NameSize bytes, then holds
// the new name) or ReplaceCancel (the status is then BreakRequested); the
// "all" answers are remembered and come back as Yes or No. Before every
// Yes the existing file's attributes have been cleared.
ReplaceChoice AskReplace(char* name, uint32_t dosTime, uint64_t size);
void PumpOneMessage();
// Hands over to the front end so that the user reads the messages before
// a fatal end (FinishFatalFailure calls it).
void FinishAfterFatalError();

// ------------------------------------------------------------ exit code

enum ExitCode : int32_t {
  ExitSuccess = 0,
  ExitWarning = 1,
  ExitFatal = 2,
  ExitCrc = 3,
  ExitWrite = 5,
  ExitOpen = 6,
  ExitMemory = 8,
  ExitCreate = 9,
  // The installer's own, past the codes the core shares with kaz: a Setup
  // or Presetup program that could not be started; a silent run that met a
  // question with no answer to take (a password without --password-file, a
  // missing volume); a program the run waited for ended with a code other
  // than 0 (its own code is in the log).
  ExitProgramNotStarted = 10,
  ExitNoAnswer = 11,
  ExitProgramFailed = 12,
  ExitUserBreak = 255,
};

struct ErrorReporter {
  int32_t exitCode = 0;
  // The code of the run's fatal failure, 0 while there is none. Once set,
  // the core shows and counts no further message (ReportError, LogError,
  // ReportEntryStart): what the user reads ends with the failure itself, as
  // when the process ended on the spot.
  int32_t fatalCode = 0;
  uint32_t firstPollTick = 0;
  bool pollStarted = false;

  // A new run: exit code 0 and no fatal failure.
  void reset();
  // 1 and 255 replace only 0; 2 replaces 0 and 1; any other code replaces all.
  void raiseExitCode(int32_t code);
  // Records a fatal failure with its code (the first one counts) and ranks
  // the code like raiseExitCode. Returns false, for `return Errors.fail(..)`.
  bool fail(int32_t code);
  bool failed() const { return fatalCode != 0; }
  bool askRetryWrite(const char* name);
  void reportOpenError(const char* name);
  void reportCreateError(const char* name);
  // Message 107 and the fatal failure 8. Returns false.
  bool reportMemoryError();
  // Long-running work calls this between pieces. False once the user has
  // asked to stop (the fatal failure 255 is then recorded); otherwise one
  // pending window message is dispatched. Within 100 ms of the first call it
  // only returns true: a stop request is not acted on sooner.
  bool pollUserBreak();
};

// The one exit-code record of the process: every layer ranks its codes and
// records its fatal failure here.
extern ErrorReporter Errors;
