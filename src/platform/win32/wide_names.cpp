// Narrow names meet the wide calls: conversions through the process's code
// page, and names past MAX_PATH in the "\\?\" form of their full path.
#include "platform/plat_process.h"
#include "platform/win32/win32_internal.h"

namespace {

// CreateDirectory keeps room for an 8.3 name below MAX_PATH; every call
// takes a name this long.
const size_t ShortNameLimit = MAX_PATH - 12;

const wchar_t LongPrefix[] = L"\\\\?\\";
const wchar_t UncPrefix[] = L"\\\\?\\UNC";
const size_t LongLength = sizeof LongPrefix / sizeof(wchar_t) - 1;
const size_t UncLength = sizeof UncPrefix / sizeof(wchar_t) - 1;

size_t WideLength(const wchar_t* s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

bool IsLongForm(const wchar_t* s) { return s[0] == '\\' && s[1] == '\\' && s[2] == '?' && s[3] == '\\'; }

// Whether the full path of a name of `length` characters may reach the
// limit: a relative name is completed by the current folder.
bool MayBeLong(size_t length) {
  return length >= ShortNameLimit || length + GetCurrentDirectoryW(0, nullptr) >= ShortNameLimit;
}

}  // namespace

LongName::LongName(const WChar* name) {
  name_ = reinterpret_cast<const wchar_t*>(name);
  if (name_ == nullptr || PlatNtMajorVersion() == 0) return;
  size_t length = WideLength(name_);
  if (length == 0 || IsLongForm(name_) || !MayBeLong(length)) return;
  makeLong(name_);
}

LongName::LongName(const char* name) {
  if (name == nullptr || PlatNtMajorVersion() == 0) return;
  size_t length = 0;
  while (name[length]) length++;
  // A narrow name has at least as many bytes as characters.
  if (length == 0 || !MayBeLong(length)) return;
  int units = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (units <= 0) return;
  wchar_t* wide = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (size_t)units * sizeof(wchar_t));
  if (wide == nullptr) return;
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, units);
  if (IsLongForm(wide)) {
    block_ = wide;
    name_ = wide;
    return;
  }
  makeLong(wide);
  HeapFree(GetProcessHeap(), 0, wide);
}

LongName::~LongName() {
  if (block_ != nullptr) HeapFree(GetProcessHeap(), 0, block_);
}

// The full path goes in behind room for the longer of the two prefixes:
// "\\?\" before a drive path, "\\?\UNC" over the first backslash of
// "\\server\share\...".
void LongName::makeLong(const wchar_t* name) {
  DWORD needed = GetFullPathNameW(name, 0, nullptr, nullptr);
  if (needed == 0 || needed < ShortNameLimit) return;
  const size_t room = UncLength;
  wchar_t* block = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (room + needed) * sizeof(wchar_t));
  if (block == nullptr) return;
  wchar_t* path = block + room;
  DWORD n = GetFullPathNameW(name, needed, path, nullptr);
  if (n == 0 || n >= needed || n < ShortNameLimit) {
    HeapFree(GetProcessHeap(), 0, block);
    return;
  }
  wchar_t* start;
  if (path[0] == '\\' && path[1] == '\\') {
    start = path + 1 - UncLength;
    for (size_t i = 0; i < UncLength; i++) start[i] = UncPrefix[i];
  } else {
    start = path - LongLength;
    for (size_t i = 0; i < LongLength; i++) start[i] = LongPrefix[i];
  }
  block_ = block;
  name_ = start;
}

bool NarrowToWide(const char* text, wchar_t* out, size_t units) {
  int capacity = units > 0x7FFFFFFF ? 0x7FFFFFFF : (int)units;
  if (text != nullptr && capacity > 0 && MultiByteToWideChar(CP_ACP, 0, text, -1, out, capacity) > 0)
    return true;
  if (units > 0) out[0] = 0;
  return false;
}

// A path the narrow code page cannot hold (a system that keeps an ANSI code
// page) is named by its short alias, where the volume keeps one.
bool WideToNarrowPath(const wchar_t* path, char* out, size_t size) {
  int capacity = size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size;
  if (capacity == 0) return false;
  out[0] = 0;
  bool utf8 = GetACP() == CP_UTF8;
  BOOL lossy = FALSE;
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, out, capacity, nullptr, utf8 ? nullptr : &lossy) == 0) {
    out[0] = 0;
    return false;
  }
  if (!lossy) return true;
  DWORD units = GetShortPathNameW(path, nullptr, 0);
  wchar_t* alias = units ? (wchar_t*)HeapAlloc(GetProcessHeap(), 0, units * sizeof(wchar_t)) : nullptr;
  if (alias != nullptr) {
    DWORD n = GetShortPathNameW(path, alias, units);
    if (n > 0 && n < units &&
        WideCharToMultiByte(CP_ACP, 0, alias, -1, out, capacity, nullptr, &lossy) == 0)
      out[0] = 0;
    HeapFree(GetProcessHeap(), 0, alias);
  }
  return true;
}
