// The ANSI and OEM code pages the system reports. The module's manifest
// asks for UTF-8 as the process's code page; where the system grants it
// (Windows 10 1903 and later, Wine), every narrow call takes UTF-8 and so
// every name has a narrow form. The OEM code page then reads UTF-8 too,
// while names stored in the OEM code page were written in the locale's.
#include <windows.h>
#include "platform/plat_text.h"
#include "platform/win32/win32_internal.h"

// The locale's own code page of one kind (LOCALE_IDEFAULTCODEPAGE for OEM,
// LOCALE_IDEFAULTANSICODEPAGE for ANSI), or `fallback` when it reports none
// or UTF-8 itself.
static UINT LocaleCodePage(LCTYPE kind, UINT fallback) {
  DWORD page = 0;
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, kind | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&page),
                     sizeof page / sizeof(WCHAR)) == 0 ||
      page == 0 || page == CP_UTF8)
    return fallback;
  return page;
}

static UINT OemCodePage() {
  static UINT page = 0;
  if (page == 0) page = GetACP() == CP_UTF8 ? LocaleCodePage(LOCALE_IDEFAULTCODEPAGE, 437) : CP_OEMCP;
  return page;
}

int PlatAnsiToWide(const char* src, int srcLength, WChar* dst, int capacity) {
  return MultiByteToWideChar(CP_ACP, 0, src, srcLength, reinterpret_cast<wchar_t*>(dst), capacity);
}

int PlatWideToAnsi(const WChar* src, int srcLength, char* dst, int capacity) {
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(src), srcLength, dst, capacity,
                             nullptr, nullptr);
}

bool PlatAnsiIsUtf8() { return GetACP() == CP_UTF8; }

int PlatLocaleAnsiToWide(const char* src, int srcLength, WChar* dst, int capacity) {
  if (GetACP() != CP_UTF8) return 0;
  return MultiByteToWideChar(LocaleCodePage(LOCALE_IDEFAULTANSICODEPAGE, 1252), 0, src, srcLength,
                             reinterpret_cast<wchar_t*>(dst), capacity);
}

int PlatWideToOem(const WChar* src, int srcLength, char* dst, int capacity) {
  return WideCharToMultiByte(OemCodePage(), 0, reinterpret_cast<const wchar_t*>(src), srcLength, dst, capacity,
                             nullptr, nullptr);
}

// With a single-byte ANSI code page both conversions keep one byte per
// character, so converting in place is what the system calls themselves
// allow.
static int ConvertBounded(BOOL(WINAPI* convert)(LPCSTR, LPSTR, DWORD), const char* src, char* dst,
                          int dstSize) {
  if (dst == nullptr || dstSize <= 0) return 0;
  if (src == nullptr) {
    dst[0] = 0;
    return 0;
  }
  int length = 0;
  while (length < dstSize - 1 && src[length] != 0) length++;
  if (length > 0) convert(src, dst, (DWORD)length);
  dst[length] = 0;
  return length;
}

// Through UTF-16 in a block of its own, so that src and dst may be the same
// buffer although the text changes length. Only the first dstSize - 1
// source bytes can reach the output: no character becomes shorter.
static int ConvertThroughWide(UINT from, UINT to, const char* src, char* dst, int dstSize) {
  if (dst == nullptr || dstSize <= 0) return 0;
  int length = 0;
  while (src != nullptr && length < dstSize - 1 && src[length] != 0) length++;
  wchar_t* wide = length ? (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (size_t)length * sizeof(wchar_t)) : nullptr;
  // The source is read whole before the first byte of dst is written.
  int units = wide ? MultiByteToWideChar(from, 0, src, length, wide, length) : 0;
  dst[0] = 0;
  if (units <= 0) {
    if (wide) HeapFree(GetProcessHeap(), 0, wide);
    return 0;
  }
  int written = 0;
  if (to == CP_UTF8) {
    WideToUtf8Text(wide, (size_t)units, dst, (size_t)dstSize);
    written = lstrlenA(dst);
  } else {
    // Character by character, so that the text is cut between characters.
    for (int i = 0; i < units; i++) {
      char one[8];
      int n = WideCharToMultiByte(to, 0, wide + i, 1, one, sizeof one, nullptr, nullptr);
      if (n <= 0 || written + n > dstSize - 1) break;
      for (int k = 0; k < n; k++) dst[written++] = one[k];
    }
    dst[written] = 0;
  }
  HeapFree(GetProcessHeap(), 0, wide);
  return written;
}

int PlatOemToAnsi(const char* src, char* dst, int dstSize) {
  if (GetACP() == CP_UTF8) return ConvertThroughWide(OemCodePage(), CP_UTF8, src, dst, dstSize);
  return ConvertBounded(OemToCharBuffA, src, dst, dstSize);
}

int PlatAnsiToOem(const char* src, char* dst, int dstSize) {
  if (GetACP() == CP_UTF8) return ConvertThroughWide(CP_UTF8, OemCodePage(), src, dst, dstSize);
  return ConvertBounded(CharToOemBuffA, src, dst, dstSize);
}

bool PlatIsLeadByte(uint8_t b) { return IsDBCSLeadByte(b) != FALSE; }

int PlatAnsiMaxCharSize() {
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) ? (int)info.MaxCharSize : 1;
}

void PlatUtf8ConsoleOutput() {
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR) SetConsoleOutputCP(CP_UTF8);
}
