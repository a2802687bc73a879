// Open files on Win32 handles.
#include <windows.h>
#include "platform/plat_files.h"
#include "platform/win32/win32_internal.h"

static PlatHandle FromHandle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? PlatInvalidHandle : (PlatHandle)h;
}
static HANDLE ToHandle(PlatHandle h) { return (HANDLE)h; }

static DWORD OpenAccess(bool forUpdate) { return forUpdate ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ; }
static DWORD OpenSharing(bool shareWrite) {
  return shareWrite ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
}

PlatHandle PlatOpenFileA(const char* name, bool forUpdate, bool shareWrite) {
  LongName longName(name);
  if (longName.get()) return PlatOpenFileW(reinterpret_cast<const WChar*>(longName.get()), forUpdate, shareWrite);
  return FromHandle(CreateFileA(name, OpenAccess(forUpdate), OpenSharing(shareWrite), nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

PlatHandle PlatOpenFileW(const WChar* name, bool forUpdate, bool shareWrite) {
  LongName longName(name);
  return FromHandle(CreateFileW(longName.get(), OpenAccess(forUpdate),
                                OpenSharing(shareWrite), nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// The file in the way (or a link: DeleteFile removes the link itself) goes
// first and the new one is made with CREATE_NEW, which never follows a link
// to make its target: CREATE_ALWAYS would write through a hard link, and
// through a symbolic link, even a dangling one, create or replace a file
// anywhere. A dangling link cannot even be seen by name (its attributes
// fail), so CREATE_NEW failing on a name that is not there is refused.
PlatHandle PlatCreateFileA(const char* name) {
  LongName longName(name);
  if (longName.get()) return PlatCreateFileW(reinterpret_cast<const WChar*>(longName.get()));
  DWORD a = GetFileAttributesA(name);
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && !DeleteFileA(name)) return PlatInvalidHandle;
  return FromHandle(CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

PlatHandle PlatCreateFileW(const WChar* name) {
  LongName longName(name);
  const wchar_t* w = longName.get();
  DWORD a = GetFileAttributesW(w);
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && !DeleteFileW(w)) return PlatInvalidHandle;
  return FromHandle(CreateFileW(w, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool PlatRead(PlatHandle h, void* buffer, uint32_t size, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = ReadFile(ToHandle(h), buffer, size, &n, nullptr);
  if (done != nullptr) *done = ok ? n : 0;
  return ok != FALSE;
}

bool PlatWrite(PlatHandle h, const void* buffer, uint32_t size, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = WriteFile(ToHandle(h), buffer, size, &n, nullptr);
  if (done != nullptr) *done = n;
  return ok != FALSE;
}

// The 64-bit position travels in two halves; the all-ones low half is also a
// valid position, so only together with an error code does it mean failure.
bool PlatSeek(PlatHandle h, int64_t offset, PlatSeekOrigin origin, int64_t* newPos) {
  DWORD method = origin == PlatSeekStart ? FILE_BEGIN : origin == PlatSeekCurrent ? FILE_CURRENT : FILE_END;
  LONG high = (LONG)(offset >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(ToHandle(h), (LONG)(uint32_t)(offset & 0xFFFFFFFF), &high, method);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  if (newPos != nullptr) *newPos = (int64_t)(((uint64_t)(uint32_t)high << 32) | low);
  return true;
}

bool PlatTruncate(PlatHandle h) { return SetEndOfFile(ToHandle(h)) != FALSE; }
bool PlatSetModeByHandle(PlatHandle, uint32_t) { return false; }

static FILETIME ToFileTimeRecord(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)value;
  ft.dwHighDateTime = (DWORD)(value >> 32);
  return ft;
}

bool PlatSetFileTimes(PlatHandle h, const uint64_t* created, const uint64_t* accessed,
                      const uint64_t* modified) {
  FILETIME c, a, m;
  if (created != nullptr) c = ToFileTimeRecord(*created);
  if (accessed != nullptr) a = ToFileTimeRecord(*accessed);
  if (modified != nullptr) m = ToFileTimeRecord(*modified);
  return SetFileTime(ToHandle(h), created != nullptr ? &c : nullptr, accessed != nullptr ? &a : nullptr,
                     modified != nullptr ? &m : nullptr) != FALSE;
}

bool PlatClose(PlatHandle h) {
  if (h == PlatInvalidHandle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return CloseHandle(ToHandle(h)) != FALSE;
}

bool PlatFileLength(PlatHandle h, int64_t* length) {
  LARGE_INTEGER size;
  if (GetFileType(ToHandle(h)) != FILE_TYPE_DISK || !GetFileSizeEx(ToHandle(h), &size)) return false;
  *length = (int64_t)size.QuadPart;
  return true;
}

bool PlatIsDevice(PlatHandle h) {
  DWORD type = GetFileType(ToHandle(h));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}
