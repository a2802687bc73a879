// File-system calls by name: folders, attributes, deletion, renaming, full
// paths and folder times.
#include <windows.h>
#include "platform/plat_fs.h"

const char PlatNativeSeparator = '\\';
const bool PlatDriveLetters = true;
const bool PlatUnixModes = false;

static int CreateDirectoryResult(BOOL ok) {
  if (ok) return 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

int PlatCreateDirectoryA(const char* name) { return CreateDirectoryResult(CreateDirectoryA(name, nullptr)); }

int PlatCreateDirectoryW(const WChar* name) {
  return CreateDirectoryResult(CreateDirectoryW(reinterpret_cast<const wchar_t*>(name), nullptr));
}

bool PlatRemoveEmptyFolderA(const char* name) { return RemoveDirectoryA(name) != FALSE; }

bool PlatRemoveEmptyFolderW(const WChar* name) {
  return RemoveDirectoryW(reinterpret_cast<const wchar_t*>(name)) != FALSE;
}

uint32_t PlatGetAttributesA(const char* name) { return GetFileAttributesA(name); }

uint32_t PlatGetAttributesW(const WChar* name) {
  return GetFileAttributesW(reinterpret_cast<const wchar_t*>(name));
}

bool PlatSetAttributesA(const char* name, uint32_t attributes) {
  return SetFileAttributesA(name, attributes) != FALSE;
}

bool PlatSetAttributesW(const WChar* name, uint32_t attributes) {
  return SetFileAttributesW(reinterpret_cast<const wchar_t*>(name), attributes) != FALSE;
}

bool PlatDeleteFileA(const char* name) { return DeleteFileA(name) != FALSE; }

bool PlatDeleteFileW(const WChar* name) {
  return DeleteFileW(reinterpret_cast<const wchar_t*>(name)) != FALSE;
}

bool PlatMoveFileA(const char* from, const char* to) { return MoveFileA(from, to) != FALSE; }

uint32_t PlatGetFullPathA(const char* name, char* out, uint32_t size) {
  if (name == nullptr || out == nullptr || size == 0) return 0;
  DWORD n = GetFullPathNameA(name, size, out, nullptr);
  // A result as large as the buffer is the size it would have needed.
  return n < size ? n : 0;
}

static FILETIME ToFileTimeRecord(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)value;
  ft.dwHighDateTime = (DWORD)(value >> 32);
  return ft;
}

// Folders open only with backup semantics.
bool PlatSetFolderTimesA(const char* name, const uint64_t* created, const uint64_t* accessed,
                         const uint64_t* modified) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME c, a, m;
  if (created != nullptr) c = ToFileTimeRecord(*created);
  if (accessed != nullptr) a = ToFileTimeRecord(*accessed);
  if (modified != nullptr) m = ToFileTimeRecord(*modified);
  BOOL ok = SetFileTime(h, created != nullptr ? &c : nullptr, accessed != nullptr ? &a : nullptr,
                        modified != nullptr ? &m : nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

bool PlatIsLinkA(const char* name) {
  DWORD a = GetFileAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool PlatIsLinkW(const WChar* name) {
  DWORD a = GetFileAttributesW(reinterpret_cast<const wchar_t*>(name));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Windows has attributes instead of modes, and its links need a privilege
// an installer cannot count on: archives made on Unix are extracted with
// their attributes replaced, links as the files that hold their targets.
bool PlatSetModeA(const char*, uint32_t) { return false; }
bool PlatSetModeW(const WChar*, uint32_t) { return false; }
bool PlatCreateLinkA(const char*, const char*) { return false; }
bool PlatCreateLinkW(const char*, const WChar*) { return false; }
bool PlatSetLinkTimeA(const char*, uint64_t) { return false; }
bool PlatSetLinkTimeW(const WChar*, uint64_t) { return false; }
