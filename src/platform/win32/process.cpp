// The process: heap, exit, clock, version, command line, own path, current
// and temporary folders, last error.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"

void* PlatHeapAlloc(size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }

void* PlatHeapReAlloc(void* block, size_t bytes) {
  if (block == nullptr) return HeapAlloc(GetProcessHeap(), 0, bytes);
  return HeapReAlloc(GetProcessHeap(), 0, block, bytes);
}

void PlatHeapFree(void* block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

// Committed pages are demand-zero: the system maps a zero page at the first
// touch. HEAP_ZERO_MEMORY is not used, since whether the heap clears a large
// block itself is the heap's own business.
void* PlatZeroedAlloc(size_t bytes) {
  return VirtualAlloc(nullptr, bytes != 0 ? bytes : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void PlatZeroedFree(void* block) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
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

// One block holds the list and the texts; it is kept until the next call.
static void* argumentBlock = nullptr;

const char* const* PlatArgumentsU(int argc, char**, int* count) {
  *count = 0;
  int total = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &total);
  if (wide == nullptr) return nullptr;
  int first = total > argc ? total - argc : 0;
  int n = total - first;
  size_t bytes = (size_t)n * sizeof(char*);
  for (int i = first; i < total; i++) {
    for (const WChar* w = reinterpret_cast<const WChar*>(wide[i]); *w != 0;) {
      size_t used;
      bytes += Utf8Length(DecodeUtf16(w, 2, &used));
      w += used;
    }
    bytes++;
  }
  char** list = (char**)HeapAlloc(GetProcessHeap(), 0, bytes);
  if (list != nullptr) {
    char* text = (char*)(list + n);
    char* end = (char*)list + bytes;
    for (int i = 0; i < n; i++) {
      list[i] = text;
      WideToUtf8Text(wide[first + i], (size_t)-1, text, (size_t)(end - text));
      text += lstrlenA(text) + 1;
    }
    if (argumentBlock != nullptr) HeapFree(GetProcessHeap(), 0, argumentBlock);
    argumentBlock = list;
    *count = n;
  }
  LocalFree(wide);
  return list;
}

uint32_t PlatProcessId() { return GetCurrentProcessId(); }

void PlatOpenStandardDescriptors() {}

// The system's paths come wide, so that a folder whose name the narrow
// code page lacks still has its narrow form (or its short alias).
namespace {

enum : DWORD { WidePathUnits = 32768 };  // the longest path the system makes

// A path a wide call writes (`fetch` returns what GetModuleFileNameW and its
// kind return), as narrow text in out.
template <typename Fetch>
bool FetchPath(char* out, size_t size, Fetch fetch) {
  if (out == nullptr || size == 0) return false;
  out[0] = 0;
  wchar_t* wide = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, WidePathUnits * sizeof(wchar_t));
  if (wide == nullptr) return false;
  DWORD n = fetch(wide, (DWORD)WidePathUnits);
  // A full buffer holds a cut path.
  bool ok = n != 0 && n < WidePathUnits && WideToNarrowPath(wide, out, size);
  HeapFree(GetProcessHeap(), 0, wide);
  if (!ok) out[0] = 0;
  return ok;
}

}  // namespace

bool PlatModulePath(char* out, size_t size) {
  return FetchPath(out, size, [](wchar_t* w, DWORD n) { return GetModuleFileNameW(nullptr, w, n); });
}

bool PlatGetCurrentDir(char* out, size_t size) {
  return FetchPath(out, size, [](wchar_t* w, DWORD n) { return GetCurrentDirectoryW(n, w); });
}

bool PlatSetCurrentDir(const char* name) {
  wchar_t wide[MAX_PATH + 1];
  if (!NarrowToWide(name, wide, MAX_PATH + 1)) return SetCurrentDirectoryA(name) != FALSE;
  return SetCurrentDirectoryW(wide) != FALSE;
}

bool PlatGetTempDir(char* out, size_t size) {
  return FetchPath(out, size, [](wchar_t* w, DWORD n) { return GetTempPathW(n, w); });
}

uint32_t PlatGetLastError() { return GetLastError(); }
void PlatSetLastError(uint32_t value) { SetLastError(value); }

void PlatErrorTextU(uint32_t code, char* out, size_t size) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512,
                           nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L'.')) n--;
  if (n > 0)
    WideToUtf8Text(text, n, out, size);
  else if (size > 0) {
    // The system runtime's formatter: the C99 one of the compiler's library
    // would bring 20 KB into every module that links this file.
    int written = _snprintf(out, size - 1, "error %lu", (unsigned long)code);
    out[written < 0 ? size - 1 : (size_t)written] = 0;
  }
}
