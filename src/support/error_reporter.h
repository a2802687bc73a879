// The process-wide record of how the run is going: the exit code with its
// ranking rule, the fatal failure that stops the run, and the check for a
// stop request of the user.
//
// No layer below the installer run ends the process. A fatal failure (read,
// seek, close, a write the user does not retry, memory, a stop request) is
// recorded here with its code and handed up as a value: the function that
// met it returns false or -1, and every caller stops at once. The installer
// run, or a tool's main, then ends the process with EndAfterFatalError().
#pragma once
#include "support/types.h"

enum ExitCode : int32_t {
  ExitSuccess = 0,
  ExitWarning = 1,
  ExitFatal = 2,
  ExitCrc = 3,
  ExitWrite = 5,
  ExitOpen = 6,
  ExitMemory = 8,
  ExitCreate = 9,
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

extern ErrorReporter Errors;

// The end of a run that failed fatally: closes every open file (removing
// the unfinished ones this process created), lets the user read the
// messages (FinishAfterFatalError) and returns the code the process ends
// with: that of the failure, not the ranked exit code.
int32_t FinishFatalFailure();
