// The calls with UTF-8 names ("U"), which tools use to walk and read trees
// and to write their results: each converts the name and makes the wide
// call, so that names the ANSI code page cannot spell work too.
#include <windows.h>
#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/win32/win32_internal.h"

PlatHandle PlatOpenFileU(const char* name, bool forUpdate, bool shareWrite) {
  wchar_t wide[NameSize];
  if (!Utf8ToWideName(name, wide, NameSize)) return PlatInvalidHandle;
  return PlatOpenFileW(reinterpret_cast<const WChar*>(wide), forUpdate, shareWrite);
}

// As PlatCreateFileW, but shared for deletion: a tool's console control
// handler, on a thread of its own, removes its half-written output by name
// while the main thread still writes it (the file goes when the process
// ends).
PlatHandle PlatCreateFileU(const char* name) {
  wchar_t wide[NameSize];
  if (!Utf8ToWideName(name, wide, NameSize)) return PlatInvalidHandle;
  DWORD a = GetFileAttributesW(wide);
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && !DeleteFileW(wide)) return PlatInvalidHandle;
  HANDLE h = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  return h == INVALID_HANDLE_VALUE ? PlatInvalidHandle : (PlatHandle)h;
}

bool PlatDeleteFileU(const char* name) {
  wchar_t wide[NameSize];
  return Utf8ToWideName(name, wide, NameSize) && DeleteFileW(wide) != FALSE;
}

bool PlatMoveFileReplacingU(const char* from, const char* to) {
  wchar_t wideFrom[NameSize], wideTo[NameSize];
  return Utf8ToWideName(from, wideFrom, NameSize) && Utf8ToWideName(to, wideTo, NameSize) &&
         MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// Whether a file runs is decided by its name here.
bool PlatMakeExecutableU(const char*) { return true; }

static uint64_t FileTime64(const FILETIME& ft) { return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime; }

// The identity needs a handle; one without access rights opens nearly
// anything, folders and links (as themselves) included.
static void ReadIdentity(const wchar_t* name, PlatPathInfo* out) {
  out->volume = out->fileIndex = 0;
  HANDLE h = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    out->volume = info.dwVolumeSerialNumber;
    out->fileIndex = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
}

bool PlatGetPathInfoU(const char* name, PlatPathInfo* out) {
  wchar_t wide[NameSize];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (out == nullptr || !Utf8ToWideName(name, wide, NameSize) ||
      !GetFileAttributesExW(wide, GetFileExInfoStandard, &data))
    return false;
  DWORD attributes = data.dwFileAttributes;
  out->link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  out->folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->regular = !out->folder && !out->link;
  out->size = out->regular ? ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow : 0;
  out->modified = FileTime64(data.ftLastWriteTime);
  out->attributes = attributes & (AttrReadOnly | AttrHidden | AttrSystem | AttrDirectory | AttrArchive);
  out->mode = 0;
  ReadIdentity(wide, out);
  return true;
}

// A search for every name ("folder\*"); its first result waits in the state
// for the first read.
struct FolderState {
  HANDLE find;  // INVALID_HANDLE_VALUE for an empty folder
  bool pending;
  WIN32_FIND_DATAW found;
};

PlatFolderHandle PlatOpenFolderU(const char* name) {
  wchar_t mask[NameSize];
  if (!Utf8ToWideName(name, mask, NameSize - 2)) return PlatInvalidFolder;
  size_t length = lstrlenW(mask);
  // "C:" means the drive's current folder, and a root ends in a separator.
  if (length > 0 && !PlatIsPathSeparator(mask[length - 1]) && mask[length - 1] != L':') mask[length++] = L'\\';
  mask[length++] = L'*';
  mask[length] = 0;
  FolderState* state = (FolderState*)HeapAlloc(GetProcessHeap(), 0, sizeof(FolderState));
  if (state == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return PlatInvalidFolder;
  }
  state->find = FindFirstFileW(mask, &state->found);
  state->pending = state->find != INVALID_HANDLE_VALUE;
  if (state->find == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) {
    DWORD error = GetLastError();
    HeapFree(GetProcessHeap(), 0, state);
    SetLastError(error);
    return PlatInvalidFolder;
  }
  return (PlatFolderHandle)state;
}

int PlatReadFolder(PlatFolderHandle h, char* name, size_t size) {
  FolderState* state = (FolderState*)h;
  if (h == PlatInvalidFolder || name == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (state->find == INVALID_HANDLE_VALUE) return 0;
  for (;;) {
    if (state->pending) {
      state->pending = false;
    } else if (!FindNextFileW(state->find, &state->found)) {
      return GetLastError() == ERROR_NO_MORE_FILES ? 0 : -1;
    }
    const wchar_t* n = state->found.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    if (!WideToUtf8Text(n, MAX_PATH, name, size)) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return -1;
    }
    return 1;
  }
}

void PlatCloseFolder(PlatFolderHandle h) {
  if (h == PlatInvalidFolder) return;
  FolderState* state = (FolderState*)h;
  if (state->find != INVALID_HANDLE_VALUE) FindClose(state->find);
  HeapFree(GetProcessHeap(), 0, state);
}

int PlatReadLinkU(const char*, char*, size_t) { return -1; }
