// Process-wide installation settings and run state of the front end.
#pragma once
#include "support/types.h"
#include "ui/frontend.h"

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

// Back to the zero state (tests and the start of a run): the owned texts
// (comment, textHtml, licenseText) go back to the heap, the password is
// wiped, status is Running and tempPrefix "KazSFX".
void ResetInstallState();
