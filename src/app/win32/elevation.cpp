// The Windows side of a destination that needs administrator rights: the
// process token, the user's own programs folder, the question and the
// restart through the shell's "runas" verb (elevation.h).
#include <windows.h>
#include <shlobj.h>

#include "app/app_platform.h"
#include "app/elevation.h"
#include "platform/plat_files.h"
#include "platform/plat_process.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"
#include "ui/win32/start_dialog.h"

namespace {

// The test hook of the restart (below) also makes the process count as not
// elevated: Wine gives every process an elevated token, so that only this
// way do the question and the restart run there.
bool TestHookActive() {
  char name[NameSize];
  return PlatGetEnv("KAZSFX_TEST_RUNAS_LOG", name, sizeof name) > 0;
}

// What the system says of this process. A system that cannot tell (no
// elevation in it) counts as elevated: a restart could not give more.
bool ProcessElevated() {
  if (TestHookActive()) return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != FALSE;
  CloseHandle(token);
  return !known || elevation.TokenIsElevated != 0;
}

// %LOCALAPPDATA%\Programs, where programs installed for one user live.
bool UserProgramsFolder(char* out, size_t size) {
  char local[MAX_PATH + 1];
  if (!SHGetSpecialFolderPathA(nullptr, local, CSIDL_LOCAL_APPDATA, TRUE)) return false;
  if (StrLength(local) + 10 >= size) return false;
  FormatText(out, size, "%s\\Programs", local);
  return true;
}

bool PerUserFolderFor(const char* destination, char* out) {
  char programs[NameSize], programFiles[NameSize];
  if (!UserProgramsFolder(programs, sizeof programs)) return false;
  if (!AppProgramFilesDir(programFiles, sizeof programFiles)) programFiles[0] = 0;
  return PerUserDestination(destination, programFiles, programs, out, NameSize);
}

ElevationAnswer AskWhere(const char* destination, const char* perUser) {
  char text[FormatSize];
  FormatText(text, sizeof text, MessageText(MsgElevationQuestion), destination, perUser);
  int answer = DialogAskYesNoCancel(MessageText(MsgElevationTitle), text);
  return answer > 0 ? AnswerAllUsers : answer == 0 ? AnswerCurrentUser : AnswerCancel;
}

enum RestartResult { Restarted, Refused, NotStarted };

// Test hook: with KAZSFX_TEST_RUNAS_LOG=<file> the process counts as not
// elevated (above), and the restart writes the program and its parameters
// to that file instead of calling the shell, and "ends" with
// KAZSFX_TEST_RUNAS_EXIT (a number, 0 without it; "refused" stands for the
// user's No at the shield prompt). Lets the tests see the command line
// without an elevation Wine cannot show.
bool RestartThroughTestHook(const char* program, const char* parameters, RestartResult* result,
                            int32_t* exitCode) {
  char logName[NameSize], exitText[32];
  if (PlatGetEnv("KAZSFX_TEST_RUNAS_LOG", logName, sizeof logName) <= 0) return false;
  if (PlatGetEnv("KAZSFX_TEST_RUNAS_EXIT", exitText, sizeof exitText) <= 0) exitText[0] = 0;
  PlatHandle file = PlatCreateFileA(logName);
  if (file != PlatInvalidHandle) {
    char line[NameSize * 3];
    FormatText(line, sizeof line, "\"%s\" %s\n", program, parameters);
    uint32_t done;
    PlatWrite(file, line, (uint32_t)StrLength(line), &done);
    PlatClose(file);
  }
  *result = StrEqual(exitText, "refused") == 0 ? Refused : Restarted;
  *exitCode = (int32_t)ParseDecimal(exitText);
  return true;
}

// The same module, the same command line and the destination as a switch,
// started elevated and waited for. The dialog is hidden meanwhile: the
// elevated run shows its own.
RestartResult RestartElevated(const char* parameters, const InstallerUi* ui, int32_t* exitCode,
                              uint32_t* error) {
  char program[NameSize];
  RestartResult result = NotStarted;
  *error = 0;
  if (!PlatModulePath(program, sizeof program)) return result;
  if (RestartThroughTestHook(program, parameters, &result, exitCode)) return result;
  AppProcess process;
  if (!AppStartProgram(program, parameters, "runas", true, &process)) {
    *error = GetLastError();
    return *error == ERROR_CANCELLED ? Refused : NotStarted;
  }
  bool hidden = ui->hide();
  while (!AppWaitForExit(&process, 100)) AppDropOneMessage();
  if (hidden) ui->show();
  AppReleaseProcess(&process);
  *exitCode = process.exitCode;
  return Restarted;
}

// The elevated run writes its own log into the same file: this run's is
// closed first (it holds the file), and taken up again only when no
// elevated run came.
bool RestartForAllUsers(InstallRun* run, const InstallerUi* ui, const char* destination,
                        int32_t* elevatedExit) {
  char full[NameSize];
  DWORD length = GetFullPathNameA(destination, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) StrCopyBounded(full, destination, sizeof full);
  const char* tail = run->settings.commandTail;
  while (*tail == ' ') tail++;
  char parameters[NameSize * 2];
  FormatText(parameters, sizeof parameters, "%s%s\"--dest=%s\"", tail, tail[0] ? " " : "", full);
  WriteRunLogF(&run->log, "Restarting as administrator: %s", parameters);
  CloseRunLog(&run->log);
  int32_t exitCode = -1;
  uint32_t error;
  RestartResult result = RestartElevated(parameters, ui, &exitCode, &error);
  if (result == Restarted) {
    *elevatedExit = exitCode < 0 ? ExitFatal : exitCode;
    return false;
  }
  if (run->options.logFile[0]) ReopenRunLog(&run->log, run->options.logFile);
  char text[FormatSize];
  if (result == Refused) {
    StrCopyBounded(text, MessageText(MsgElevationRefused), sizeof text);
    SetRunStatus(BreakRequested);
  } else {
    char reason[FormatSize / 2];
    PlatErrorTextU(error, reason, sizeof reason);
    FormatText(text, sizeof text, MessageText(MsgElevationFailed), reason);
    Errors.raiseExitCode(ExitCreate);
    SetRunStatus(BreakRequested);
  }
  if (run->settings.silentFromCommandLine) {
    LogError("%s", text);
  } else {
    WriteRunLog(&run->log, text);
    ui->showError(text);
  }
  return false;
}

// Silent without a switch, or no per-user folder to go to: one line, exit
// code 9, nothing written.
bool CannotWrite(const char* destination, const char* perUser) {
  LogError(MessageText(MsgElevationSilent), destination, perUser);
  Errors.raiseExitCode(ExitCreate);
  SetRunStatus(BreakRequested);
  return false;
}

}  // namespace

bool MayWriteDestination(InstallRun* run, const InstallerUi* ui, char* destination,
                         int32_t* elevatedExit) {
  *elevatedExit = -1;
  ElevationFacts facts = {};
  facts.canWrite = CanCreateFilesIn(destination);
  if (facts.canWrite) return true;
  facts.elevated = ProcessElevated();
  facts.silent = run->settings.silentFromCommandLine;
  facts.allUsersSwitch = run->options.allUsers;
  facts.currentUserSwitch = run->options.currentUser;
  char perUser[NameSize];
  bool perUserKnown = PerUserFolderFor(destination, perUser);
  if (!perUserKnown) StrCopyBounded(perUser, "?", sizeof perUser);
  for (;;) {
    switch (DecideElevation(facts)) {
      case ElevationGoOn:
        return true;
      case ElevationAsk:
        facts.answer = AskWhere(destination, perUser);
        break;
      case ElevationPerUser:
        if (!perUserKnown) return CannotWrite(destination, perUser);
        WriteRunLogF(&run->log, "Installing for the current user only: %s", perUser);
        StrCopyBounded(destination, perUser, NameSize);
        ui->setDestination(destination);
        return true;
      case ElevationRestart:
        return RestartForAllUsers(run, ui, destination, elevatedExit);
      case ElevationCannot:
        return CannotWrite(destination, perUser);
      case ElevationCancelled:
        SetRunStatus(BreakRequested);
        return false;
    }
  }
}
