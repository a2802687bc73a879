// The core's only way to the user. The archive reader, the extraction
// driver, the data pipe and the file layer call the free functions below;
// they carry the rules every front end shares (formatting, counting errors,
// the run status, the password and replace-all memory). What differs per
// front end (console, test, Windows dialogs) sits behind the FrontEnd table,
// which the front end installs from above: the core never includes a front
// end, and runs quiet (nothing shown, every question declined) without one.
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

RunStatus GetRunStatus();
void SetRunStatus(RunStatus status);

// The operations. Message ids are those of the string table (messages.h).
const char* MessageText(int id);
void LogMessage(const char* format, ...);
void LogLine(const char* text);
void LogError(const char* format, ...);  // format null: only counts an error
void ReportError(const char* archiveName, const char* format, ...);
bool ReportEntryStart(const char* name, bool skipping);
void ShowProgress(uint64_t total, uint64_t processed);
uint32_t ProgressPercent(uint64_t total, uint64_t processed);
bool AskPassword(int kind, const char* name, char* out, int size);
bool AskNextVolume(char* nameBuffer);
// ReplaceYes, ReplaceNo, ReplaceRename (name, NameSize bytes, then holds
// the new name) or ReplaceCancel (the status is then BreakRequested); the
// "all" answers are remembered and come back as Yes or No. Before every
// Yes the existing file's attributes have been cleared.
ReplaceChoice AskReplace(char* name, uint32_t dosTime, uint64_t size);
void PumpOneMessage();
void FinishAfterFatalError();
