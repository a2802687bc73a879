// Everything the process keeps for the whole run, in one place. There is
// one thread; none of these is guarded.
//
//   Settings   what the installation is to do: the module, the command line,
//              the script's modes and texts, the password (installer run,
//              script commands, dialogs)
//   Run        where the run stands: the start dialog, the break state the
//              core stops on, the errors shown (front end, installer run)
//   Errors     the exit code and the fatal failure that stops the run
//              (support/error_reporter.h; every layer)
//   OpenFiles  every open file, so that a fatal end can close them and remove
//              unfinished output (support/disk_file.h)
//
// The CRC-32 and AES tables are constant or built once on first use and
// belong to their own code.
#pragma once
#include "support/disk_file.h"
#include "support/error_reporter.h"
#include "support/frontend.h"
#include "support/types.h"

struct InstallSettings {
  char moduleName[NameSize];
  char commandTail[NameSize];
  int32_t silentMode;
  bool silentFromCommandLine;
  bool tempMode;
  bool tempDeclined;
  bool savePath;
  bool yesToAll, noToAll;
  char scriptPath[NameSize];
  char* comment;  // owned, NUL-terminated
  int32_t commentLength;
  char* textHtml;     // owned or null
  char* licenseText;  // owned or null
  char password[PasswordSize];
  const char* tempPrefix;  // "KazSFX"
  void* programIcon;
  void* sideBitmap;
};

struct RunState {
  void* dialog;  // the start dialog's window while it exists
  RunStatus status;
  int32_t messageCount;
  bool extracting;
  bool extractDone;
  bool finished;
  bool logStarted;
};

extern InstallSettings Settings;
extern RunState Run;
extern ErrorReporter Errors;
extern OpenFileTable OpenFiles;

// Back to the zero state (tests and the start of a run): the owned texts
// (comment, textHtml, licenseText) go back to the heap, the password is
// wiped, status is Running and tempPrefix "KazSFX".
void ResetInstallState();
