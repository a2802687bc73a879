// Windows side of starting programs, folders made for one run, and the
// console's Ctrl-C.
#include <windows.h>
#include <shellapi.h>

#include "app/app_platform.h"
#include "support/reporting.h"
#include "support/code_pages.h"
#include "support/paths.h"

namespace {

BOOL WINAPI BreakHandler(DWORD kind) {
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT) return FALSE;
  static LONG breaks = 0;
  // The second break is left to the system, which ends the process.
  if (InterlockedIncrement(&breaks) > 1) return FALSE;
  SetRunStatus(BreakRequested);
  return TRUE;
}

}  // namespace

bool AppStartProgram(const char* file, const char* parameters, const char* verb,
                     bool allowErrorUi, AppProcess* process) {
  process->handle = 0;
  process->exitCode = -1;
  SHELLEXECUTEINFOA info;
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_CONNECTNETDRV;
  if (!allowErrorUi) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters && parameters[0] ? parameters : nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return false;
  process->handle = (intptr_t)info.hProcess;
  return true;
}

void AppWaitForInputIdle(const AppProcess* process, uint32_t ms) {
  if (process->handle) WaitForInputIdle((HANDLE)process->handle, ms);
}

bool AppWaitForExit(AppProcess* process, uint32_t ms) {
  if (!process->handle) return true;
  if (WaitForSingleObject((HANDLE)process->handle, ms) == WAIT_TIMEOUT) return false;
  DWORD code;
  if (GetExitCodeProcess((HANDLE)process->handle, &code)) process->exitCode = (int32_t)code;
  return true;
}

void AppDropOneMessage() {
  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
}

void AppReleaseProcess(AppProcess* process) {
  if (process->handle) CloseHandle((HANDLE)process->handle);
  process->handle = 0;
}

bool AppIsProgramFile(const char* file) {
  const char* extension = FindExtension(file);
  return extension && CompareNoCase(extension, ".exe") == 0;
}

void AppDeleteAtRestart(const char* name) { MoveFileExA(name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT); }

int AppCreatePrivateFolder(const char* name) {
  // The temporary folder is the user's own on Windows; the new folder
  // inherits its protection.
  if (CreateDirectoryA(name, nullptr)) return 0;
  return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2;
}

void AppInstallBreakHandler() { SetConsoleCtrlHandler(BreakHandler, TRUE); }
