// Environment variables and %NAME% expansion, through the wide calls: a
// value the narrow code page lacks (a user name, a temporary folder) would
// otherwise arrive as question marks. When a result does not fit, the
// caller still gets as much of it as fits, terminated.
#include <windows.h>
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"

namespace {

// Narrow text as a new wide block (HeapFree), or null.
wchar_t* WideCopy(const char* text) {
  int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  wchar_t* wide = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (size_t)units * sizeof(wchar_t));
  if (wide != nullptr && MultiByteToWideChar(CP_ACP, 0, text, -1, wide, units) <= 0) wide[0] = 0;
  return wide;
}

// Wide text into out, cut at a whole character to fit; returns its whole
// narrow length (without NUL), or -1 when it cannot be converted.
int NarrowCut(const wchar_t* wide, char* out, size_t size) {
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    out[0] = 0;
    return -1;
  }
  char* whole = (char*)HeapAlloc(GetProcessHeap(), 0, (size_t)bytes);
  if (whole == nullptr) {
    out[0] = 0;
    return -1;
  }
  WideCharToMultiByte(CP_ACP, 0, wide, -1, whole, bytes, nullptr, nullptr);
  size_t i = 0;
  for (; i + 1 < size && whole[i] != 0; i++) out[i] = whole[i];
  // A UTF-8 or double-byte character is never cut in two: the bytes of a
  // cut one go.
  if (whole[i] != 0 && GetACP() == CP_UTF8)
    while (i > 0 && ((uint8_t)whole[i] & 0xC0) == 0x80) i--;
  else if (whole[i] != 0) {
    size_t k = 0, last = 0;
    while (k < i) {
      last = k;
      k += IsDBCSLeadByte((BYTE)whole[k]) ? 2 : 1;
    }
    if (k > i) i = last;
  }
  out[i] = 0;
  HeapFree(GetProcessHeap(), 0, whole);
  return bytes - 1;
}

}  // namespace

int PlatGetEnv(const char* name, char* out, size_t size) {
  char empty[1];
  if (out == nullptr || size == 0) {
    out = empty;
    size = 1;
  }
  out[0] = 0;
  wchar_t* wideName = WideCopy(name);
  if (wideName == nullptr) return -1;
  SetLastError(NO_ERROR);
  DWORD units = GetEnvironmentVariableW(wideName, nullptr, 0);
  int result = GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1 : 0;
  wchar_t* value = units ? (wchar_t*)HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t)) : nullptr;
  if (value != nullptr) {
    DWORD n = GetEnvironmentVariableW(wideName, value, units);
    if (n > 0 && n < units) result = NarrowCut(value, out, size);
    if (result < 0) result = 0;
    HeapFree(GetProcessHeap(), 0, value);
  }
  HeapFree(GetProcessHeap(), 0, wideName);
  return result;
}

bool PlatSetEnv(const char* name, const char* value) {
  wchar_t* wideName = WideCopy(name);
  wchar_t* wideValue = value != nullptr ? WideCopy(value) : nullptr;
  bool ok = wideName != nullptr && (value == nullptr || wideValue != nullptr) &&
            SetEnvironmentVariableW(wideName, wideValue) != FALSE;
  if (wideName != nullptr) HeapFree(GetProcessHeap(), 0, wideName);
  if (wideValue != nullptr) HeapFree(GetProcessHeap(), 0, wideValue);
  return ok;
}

bool PlatExpandEnv(const char* src, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = 0;
  wchar_t* wide = WideCopy(src);
  if (wide == nullptr) return false;
  DWORD units = ExpandEnvironmentStringsW(wide, nullptr, 0);
  wchar_t* expanded = units ? (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (units + 1) * sizeof(wchar_t)) : nullptr;
  bool fits = false;
  if (expanded != nullptr) {
    DWORD n = ExpandEnvironmentStringsW(wide, expanded, units + 1);
    if (n != 0 && n <= units + 1) {
      int length = NarrowCut(expanded, out, size);
      fits = length >= 0 && (size_t)length < size;
    }
    HeapFree(GetProcessHeap(), 0, expanded);
  }
  HeapFree(GetProcessHeap(), 0, wide);
  return fits;
}
