/*
 * Implements the archiver's file-system layer twice, once on the Windows wide-character API and
 * once on POSIX, chosen by _WIN32, with UTF-8 paths converted to and from the platform's form.
 * StatPath fills a PathInfo without following links, turning POSIX times and modes into FILETIME
 * units and Windows attribute bits so both builds give the same layout. ListFolder returns names
 * sorted, so a scan comes out in a fixed order. InputFile keeps an opaque handle (a HANDLE or a
 * FILE*) that open replaces and close releases, and failures come back as system message text.
 */
#include "kaz/file_scan.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "kaz/kaz_text.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Seconds between 1601-01-01 and 1970-01-01.
const uint64_t UnixEpochSeconds = 11644473600ULL;
}  // namespace

#ifdef _WIN32

static std::wstring Wide(const std::string& utf8) {
  std::u16string w = Utf8ToUtf16(utf8);
  return std::wstring(w.begin(), w.end());
}

// Trailing newlines, carriage returns and periods are stripped so the text fits inside a longer
// message; if FormatMessageW fails, "error N" with the numeric code is returned instead.
static std::string SystemError() {
  DWORD code = GetLastError();
  wchar_t text[512];
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, 512, nullptr))
    return "error " + std::to_string(code);
  std::u16string t((const char16_t*)text);
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == '.')) t.pop_back();
  return Utf16ToUtf8(t);
}

bool StatPath(const std::string& path, PathInfo* info, std::string* error) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  std::wstring w = Wide(path);
  if (!GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) {
    *error = SystemError();
    return false;
  }
  *info = PathInfo();
  info->link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info->folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->regular = !info->folder && !info->link;
  info->size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
  info->modified = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
  // The 0x37 mask keeps read-only, hidden, system, directory and archive (0x01, 0x02, 0x04, 0x10,
  // 0x20) and drops every other attribute.
  info->attributes = data.dwFileAttributes & 0x37;
  // The identity is the upper-cased full path, so a relative and an absolute spelling, or two
  // spellings differing only in case, compare equal; if GetFullPathNameW fails or needs more than
  // the buffer, the path as given is used.
  wchar_t full[32768];
  DWORD n = GetFullPathNameW(w.c_str(), 32768, full, nullptr);
  std::wstring id = n > 0 && n < 32768 ? std::wstring(full, n) : w;
  CharUpperBuffW(&id[0], (DWORD)id.size());
  info->identity = Utf16ToUtf8(std::u16string(id.begin(), id.end()));
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  names->clear();
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(Wide(JoinPath(path, "*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) {
    // No match at all counts as an empty folder, not as an error.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    *error = SystemError();
    return false;
  }
  do {
    std::u16string n((const char16_t*)found.cFileName);
    if (n == u"." || n == u"..") continue;
    names->push_back(Utf16ToUtf8(n));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  std::sort(names->begin(), names->end());
  return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  // A trailing backslash, slash or drive colon already separates, so "C:" and "x" give "C:x"
  // rather than "C:\x".
  return folder + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + name;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  *error = SystemError();
  return false;
}

bool MakeExecutable(const std::string&) { return true; }  // the .exe name is what counts here

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path, std::string* error) {
  close();
  // FILE_SHARE_WRITE lets a file that another program holds open for writing still be read.
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = SystemError();
    return false;
  }
  handle_ = h;
  return true;
}

long long InputFile::read(void* buffer, size_t size, std::string* error) {
  DWORD done = 0;
  if (!ReadFile((HANDLE)handle_, buffer, (DWORD)size, &done, nullptr)) {
    *error = SystemError();
    return -1;
  }
  return done;
}

void InputFile::close() {
  if (handle_) CloseHandle((HANDLE)handle_);
  handle_ = nullptr;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  (void)argv;
  std::vector<std::string> out;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return out;
  // The caller's argv is the tail of the full command line.
  for (int i = count - argc; i < count; i++)
    if (i >= 0) out.push_back(Utf16ToUtf8(std::u16string((const char16_t*)wide[i])));
  LocalFree(wide);
  return out;
}

#else

bool StatPath(const std::string& path, PathInfo* info, std::string* error) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    *error = strerror(errno);
    return false;
  }
  *info = PathInfo();
  info->link = S_ISLNK(st.st_mode);
  info->folder = S_ISDIR(st.st_mode);
  info->regular = S_ISREG(st.st_mode);
  info->size = info->regular ? (uint64_t)st.st_size : 0;
  // Adding the 11644473600-second offset moves the count from 1970 to 1601; earlier times clamp to
  // 0. Unix time 0 becomes 116444736000000000 units of 100 ns.
  int64_t seconds = (int64_t)st.st_mtim.tv_sec + (int64_t)UnixEpochSeconds;
  if (seconds < 0) seconds = 0;
  info->modified = (uint64_t)seconds * 10000000ULL + (uint64_t)st.st_mtim.tv_nsec / 100;
  // Only folder or file and read-only are reproduced; read-only is set when the owner lacks write
  // permission.
  info->attributes = info->folder ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) info->attributes |= 0x01;
  // Device and inode together are equal for hard links to one file, whatever its names.
  info->identity = std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino);
  return true;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  names->clear();
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    *error = strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on failure, so errno is cleared first and only a
  // value set during the loop marks an error.
  errno = 0;
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names->push_back(e->d_name);
  }
  bool ok = errno == 0;
  if (!ok) *error = strerror(errno);
  closedir(dir);
  std::sort(names->begin(), names->end());
  return ok;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = strerror(errno);
  return false;
}

// An installer is a program: whoever may read it may also run it.
bool MakeExecutable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Each read bit copied two places down becomes the matching execute bit: 0644 gives 0755, 0600
  // gives 0700.
  mode |= (mode & 0444) >> 2;
  return chmod(path.c_str(), mode) == 0;
}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path, std::string* error) {
  close();
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = strerror(errno);
    return false;
  }
  handle_ = f;
  return true;
}

long long InputFile::read(void* buffer, size_t size, std::string* error) {
  FILE* f = (FILE*)handle_;
  size_t n = fread(buffer, 1, size, f);
  // A short but nonzero count is returned as is; -1 comes only when nothing was read and the
  // stream's error flag is set, and 0 with no error means the end.
  if (n == 0 && ferror(f)) {
    *error = strerror(errno);
    return -1;
  }
  return (long long)n;
}

void InputFile::close() {
  if (handle_) fclose((FILE*)handle_);
  handle_ = nullptr;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

#endif
