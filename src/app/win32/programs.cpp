// Windows side of starting programs, folders made for one run, and the
// console's Ctrl-C.
#include <windows.h>
#include <shellapi.h>

#include "app/app_platform.h"
#include "platform/plat_fs.h"
#include "platform/plat_text.h"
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

// Narrow text for a wide call, in a block of its own (HeapFree); null for
// null or when memory runs out.
wchar_t* WideText(const char* text) {
  if (!text) return nullptr;
  int units = PlatAnsiToWide(text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  WChar* wide = (WChar*)HeapAlloc(GetProcessHeap(), 0, (size_t)units * sizeof(WChar));
  if (wide && PlatAnsiToWide(text, -1, wide, units) <= 0) wide[0] = 0;
  return reinterpret_cast<wchar_t*>(wide);
}

void FreeWide(wchar_t* text) {
  if (text) HeapFree(GetProcessHeap(), 0, text);
}

}  // namespace

// The program, its parameters and the verb go to the system wide: they come
// from the script and the destination, which may hold any character.
bool AppStartProgram(const char* file, const char* parameters, const char* verb,
                     bool allowErrorUi, AppProcess* process) {
  process->handle = 0;
  process->exitCode = -1;
  wchar_t* wideFile = WideText(file);
  wchar_t* wideParameters = parameters && parameters[0] ? WideText(parameters) : nullptr;
  wchar_t* wideVerb = WideText(verb);
  SHELLEXECUTEINFOW info;
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_CONNECTNETDRV;
  if (!allowErrorUi) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.lpVerb = wideVerb;
  info.lpFile = wideFile;
  info.lpParameters = wideParameters;
  info.nShow = SW_SHOWNORMAL;
  bool started = wideFile && ShellExecuteExW(&info);
  DWORD error = started ? NO_ERROR : wideFile ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
  FreeWide(wideFile);
  FreeWide(wideParameters);
  FreeWide(wideVerb);
  SetLastError(error);
  if (!started) return false;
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

void AppDeleteAtRestart(const char* name) {
  wchar_t* wide = WideText(name);
  if (wide) MoveFileExW(wide, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  FreeWide(wide);
}

int AppCreatePrivateFolder(const char* name) {
  // The temporary folder is the user's own on Windows; the new folder
  // inherits its protection.
  int made = PlatCreateDirectoryA(name);
  if (made == 0) return 0;
  return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2;
}

void AppInstallBreakHandler() { SetConsoleCtrlHandler(BreakHandler, TRUE); }
