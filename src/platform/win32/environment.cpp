// Environment variables and %NAME% expansion. When a result does not fit,
// the caller still gets as much of it as fits, terminated.
#include <windows.h>
#include "platform/plat_process.h"

static DWORD Capacity(size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)size; }

static void CopyCut(char* out, size_t size, const char* text) {
  size_t i = 0;
  for (; i + 1 < size && text[i] != 0; i++) out[i] = text[i];
  out[i] = 0;
}

int PlatGetEnv(const char* name, char* out, size_t size) {
  char empty[1];
  if (out == nullptr || size == 0) {
    out = empty;
    size = 1;
  }
  SetLastError(NO_ERROR);
  DWORD n = GetEnvironmentVariableA(name, out, Capacity(size));
  if (n == 0) {
    out[0] = 0;
    return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1 : 0;
  }
  if (n < Capacity(size)) return (int)n;
  // Too small: n is the size needed, terminator included.
  char* whole = (char*)HeapAlloc(GetProcessHeap(), 0, n);
  if (whole == nullptr) {
    out[0] = 0;
    return (int)n - 1;
  }
  DWORD again = GetEnvironmentVariableA(name, whole, n);
  if (again == 0 || again >= n) whole[0] = 0;
  CopyCut(out, size, whole);
  HeapFree(GetProcessHeap(), 0, whole);
  return (int)n - 1;
}

bool PlatSetEnv(const char* name, const char* value) { return SetEnvironmentVariableA(name, value) != FALSE; }

bool PlatExpandEnv(const char* src, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  DWORD n = ExpandEnvironmentStringsA(src, out, Capacity(size));
  if (n != 0 && n <= Capacity(size)) return true;
  // Too small (or failed): expand into a block of the size asked for and
  // hand back what fits.
  out[0] = 0;
  if (n == 0) return false;
  DWORD room = n + 2;
  char* whole = (char*)HeapAlloc(GetProcessHeap(), 0, room);
  if (whole == nullptr) return false;
  DWORD again = ExpandEnvironmentStringsA(src, whole, room);
  if (again != 0 && again <= room) CopyCut(out, size, whole);
  HeapFree(GetProcessHeap(), 0, whole);
  return false;
}
