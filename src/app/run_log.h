// The run's log (--log=FILE): what an administrator reads after an
// unattended install. Every line the user would see goes into it, and the
// run adds its own (installer, destination, programs started and their exit
// codes, the final exit code). Each line is written with its own system
// call, so a crash or a power loss leaves everything logged before it.
// Text is UTF-8 whatever the narrow code page of the module.
#pragma once
#include <stdarg.h>
#include "platform/plat_files.h"

// All zero is "no log", so that a run in static storage stays in the
// module's zero-filled memory instead of its file.
struct RunLog {
  bool open;
  PlatHandle file;
};

// Creates (or empties) the log file. False when it cannot be created; the
// run then has no log.
bool OpenRunLog(RunLog* log, const char* name);
// One line, narrow text of the module's code page, without its line end.
void WriteRunLog(RunLog* log, const char* text);
void WriteRunLogF(RunLog* log, const char* format, ...);
void CloseRunLog(RunLog* log);
// Opens the log file again to go on at its end (a run that closed it for
// another process which then did not come). False when it cannot.
bool ReopenRunLog(RunLog* log, const char* name);
