// Trees of files with chosen names, contents, times and attributes for the
// archiver's tests.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/scratch_folder.h"
#include "kaz/io/kaz_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

// On Windows the UTF-8 name goes through UTF-16 code units, each widened to a wchar_t; elsewhere
// the bytes are used as they are.
inline fs::path PathOf(const std::string& utf8) {
  std::u16string w = Utf8ToUtf16(utf8);
#ifdef _WIN32
  return fs::path(std::wstring(w.begin(), w.end()));
#else
  return fs::path(utf8);
#endif
}

// The inverse of PathOf: Windows narrows the wide name back to UTF-8 through UTF-16, other systems
// hand back the native bytes.
inline std::string Utf8Of(const fs::path& p) {
#ifdef _WIN32
  std::wstring w = p.wstring();
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
#else
  return p.string();
#endif
}

// FILETIME (UTC, 100 ns since 1601) of a Unix time plus 100 ns units.
inline uint64_t FileTimeOf(int64_t unixSeconds, uint32_t fraction) {
  // 11644473600 is the number of seconds between the 1601 and 1970 epochs; for example
  // FileTimeOf(0, 0) gives 116444736000000000.
  return (uint64_t)(unixSeconds + 11644473600LL) * 10000000ULL + fraction;
}

// Only the last-write time is set: Windows passes null for creation and access times, and POSIX
// leaves the access time alone with UTIME_OMIT.
inline bool SetModified(const fs::path& p, uint64_t fileTime) {
#ifdef _WIN32
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
  HANDLE h = CreateFileW(p.wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)fileTime;
  ft.dwHighDateTime = (DWORD)(fileTime >> 32);
  bool ok = SetFileTime(h, nullptr, nullptr, &ft) != 0;
  CloseHandle(h);
  return ok;
#else
  int64_t ticks = (int64_t)fileTime - 11644473600LL * 10000000LL;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = (time_t)(ticks / 10000000);
  times[1].tv_nsec = (long)(ticks % 10000000) * 100;
  // AT_SYMLINK_NOFOLLOW stamps a link itself, not its target.
  return utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

inline bool MakeReadOnly(const fs::path& p) {
#ifdef _WIN32
  // Every other attribute is replaced by read-only alone.
  return SetFileAttributesW(p.wstring().c_str(), FILE_ATTRIBUTE_READONLY) != 0;
#else
  return chmod(p.c_str(), 0444) == 0;
#endif
}

// Missing parent folders are made first; an existing file is truncated.
inline void WriteFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool RunningAsRoot() {
#ifdef _WIN32
  return false;
#else
  // Root passes permission checks, so a read-only file does not keep it from writing.
  return geteuid() == 0;
#endif
}
