// File-system calls by name: folders, attributes, deletion, renaming, full
// paths and folder times.
#include <windows.h>
#include "platform/plat_fs.h"
#include "platform/win32/win32_internal.h"

const char PlatNativeSeparator = '\\';
const bool PlatDriveLetters = true;
const bool PlatUnixModes = false;

static int CreateDirectoryResult(BOOL ok) {
  if (ok) return 0;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

// A narrow name too long for the narrow call goes to the wide one in its
// long form.
static const WChar* AsWide(const LongName& longName) { return reinterpret_cast<const WChar*>(longName.get()); }

int PlatCreateDirectoryA(const char* name) {
  LongName longName(name);
  if (longName.get()) return PlatCreateDirectoryW(AsWide(longName));
  return CreateDirectoryResult(CreateDirectoryA(name, nullptr));
}

int PlatCreateDirectoryW(const WChar* name) {
  LongName longName(name);
  return CreateDirectoryResult(CreateDirectoryW(longName.get(), nullptr));
}

bool PlatRemoveEmptyFolderA(const char* name) {
  LongName longName(name);
  if (longName.get()) return PlatRemoveEmptyFolderW(AsWide(longName));
  return RemoveDirectoryA(name) != FALSE;
}

bool PlatRemoveEmptyFolderW(const WChar* name) {
  LongName longName(name);
  return RemoveDirectoryW(longName.get()) != FALSE;
}

uint32_t PlatGetAttributesA(const char* name) {
  LongName longName(name);
  if (longName.get()) return PlatGetAttributesW(AsWide(longName));
  return GetFileAttributesA(name);
}

uint32_t PlatGetAttributesW(const WChar* name) {
  LongName longName(name);
  return GetFileAttributesW(longName.get());
}

bool PlatSetAttributesA(const char* name, uint32_t attributes) {
  LongName longName(name);
  if (longName.get()) return PlatSetAttributesW(AsWide(longName), attributes);
  return SetFileAttributesA(name, attributes) != FALSE;
}

bool PlatSetAttributesW(const WChar* name, uint32_t attributes) {
  LongName longName(name);
  return SetFileAttributesW(longName.get(), attributes) != FALSE;
}

bool PlatDeleteFileA(const char* name) {
  LongName longName(name);
  if (longName.get()) return PlatDeleteFileW(AsWide(longName));
  return DeleteFileA(name) != FALSE;
}

bool PlatDeleteFileW(const WChar* name) {
  LongName longName(name);
  return DeleteFileW(longName.get()) != FALSE;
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
  LongName longName(name);
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = longName.get() ? CreateFileW(longName.get(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                            : CreateFileA(name, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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
  DWORD a = PlatGetAttributesA(name);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool PlatIsLinkW(const WChar* name) {
  DWORD a = PlatGetAttributesW(name);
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
