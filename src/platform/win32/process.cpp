// The process: heap, exit, clock, version, command line, own path, current
// and temporary folders, last error.
#include <windows.h>
#include <stdio.h>
#include "platform/plat_process.h"

void* PlatHeapAlloc(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void* PlatHeapReAlloc(void* block, size_t bytes) {
  if (block == nullptr) return HeapAlloc(GetProcessHeap(), 0, bytes);
  return HeapReAlloc(GetProcessHeap(), 0, block, bytes);
}

void PlatHeapFree(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

void PlatExitProcess(int code) {
  fflush(nullptr);  // a console build's last lines
  ExitProcess((UINT)code);
}

uint32_t PlatTickCount() { return GetTickCount(); }
void PlatSleep(uint32_t milliseconds) { Sleep(milliseconds); }

uint32_t PlatNtMajorVersion() {
  static bool known = false;
  static uint32_t major = 0;
  if (!known) {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT) major = info.dwMajorVersion;
    known = true;
  }
  return major;
}

// The system keeps the line itself.
void PlatSetArguments(int, char**) {}
const char* PlatCommandLine() { return GetCommandLineA(); }

bool PlatModulePath(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  DWORD capacity = size > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)size;
  DWORD n = GetModuleFileNameA(nullptr, out, capacity);
  if (n == 0 || n >= capacity) {  // a full buffer holds a cut path
    out[0] = 0;
    return false;
  }
  return true;
}

bool PlatGetCurrentDir(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  DWORD capacity = size > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)size;
  DWORD n = GetCurrentDirectoryA(capacity, out);
  if (n == 0 || n >= capacity) {
    out[0] = 0;
    return false;
  }
  return true;
}

bool PlatSetCurrentDir(const char* name) { return SetCurrentDirectoryA(name) != FALSE; }

bool PlatGetTempDir(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  DWORD capacity = size > 0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)size;
  DWORD n = GetTempPathA(capacity, out);
  if (n == 0 || n >= capacity) {
    out[0] = 0;
    return false;
  }
  return true;
}

uint32_t PlatGetLastError() { return GetLastError(); }
void PlatSetLastError(uint32_t value) { SetLastError(value); }
