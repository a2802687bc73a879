// The ANSI and OEM code pages the system reports.
#include <windows.h>
#include "platform/plat_text.h"

int PlatAnsiToWide(const char* src, int srcLength, WChar* dst, int capacity) {
  return MultiByteToWideChar(CP_ACP, 0, src, srcLength, reinterpret_cast<wchar_t*>(dst), capacity);
}

int PlatWideToAnsi(const WChar* src, int srcLength, char* dst, int capacity) {
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(src), srcLength, dst, capacity,
                             nullptr, nullptr);
}

bool PlatAnsiIsUtf8() { return GetACP() == CP_UTF8; }

int PlatWideToOem(const WChar* src, int srcLength, char* dst, int capacity) {
  return WideCharToMultiByte(CP_OEMCP, 0, reinterpret_cast<const wchar_t*>(src), srcLength, dst, capacity,
                             nullptr, nullptr);
}

// Both conversions keep one byte per character here, so converting in place
// is what the system calls themselves allow.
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

int PlatOemToAnsi(const char* src, char* dst, int dstSize) {
  return ConvertBounded(OemToCharBuffA, src, dst, dstSize);
}

int PlatAnsiToOem(const char* src, char* dst, int dstSize) {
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
