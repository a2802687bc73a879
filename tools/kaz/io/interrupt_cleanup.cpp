#include "kaz/io/interrupt_cleanup.h"

#include <signal.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>

namespace {

// The console's control handler runs on a thread of its own while the main
// thread writes the file: the output is shared for deletion (PlatCreateFileU),
// so deleting it by name here takes it away as the process ends, which the
// system's handler after ours then makes it do.
wchar_t Pending[4096];
volatile LONG Armed = 0;
bool Installed = false;

BOOL WINAPI OnConsoleControl(DWORD) {
  RemovePendingTemporary();
  return FALSE;
}

}  // namespace

void RemovePendingTemporary() {
  if (Armed) DeleteFileW(Pending);
}

void RemoveTemporaryOnInterrupt(const std::string& path) {
  Armed = 0;
  int room = (int)(sizeof Pending / sizeof Pending[0]);
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, Pending, room) <= 0) return;
  if (!Installed) Installed = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
  Armed = 1;
}

void ForgetTemporaryOnInterrupt() { Armed = 0; }
#else

namespace {

// The handler may only touch what was ready before the signal came: the
// name sits in a fixed buffer, and the handler reads it only while armed.
char Pending[4096 * 3];
volatile sig_atomic_t Armed = 0;
bool Installed = false;

void OnSignal(int number) {
  if (Armed) unlink(Pending);
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void RemoveTemporaryOnInterrupt(const std::string& path) {
  Armed = 0;
  if (path.size() >= sizeof Pending) return;
  // The archive's names are Windows paths too: a backslash is a separator.
  for (size_t i = 0; i <= path.size(); i++) Pending[i] = path[i] == '\\' ? '/' : path[i];
  if (!Installed) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, OnSignal);
    Installed = true;
  }
  Armed = 1;
}

void ForgetTemporaryOnInterrupt() { Armed = 0; }

#endif
