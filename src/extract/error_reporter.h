// The process-wide exit code with its ranking rule, the fatal exit and the
// user-break check.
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
  uint32_t firstPollTick = 0;
  bool pollStarted = false;

  void reset();
  // 1 and 255 replace only 0; 2 replaces 0 and 1; any other code replaces all.
  void raiseExitCode(int32_t code);
  // Records the code, closes (and removes unfinished) files, lets the user
  // read the messages and ends the process with `code`.
  [[noreturn]] void fatalExit(int32_t code);
  void closeAll();
  bool askRetryWrite(const char* name);
  void reportOpenError(const char* name);
  void reportCreateError(const char* name);
  [[noreturn]] void reportMemoryError();
  void pollUserBreak();
};

extern ErrorReporter Errors;
