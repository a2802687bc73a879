// Deletes a folder with everything in it, silently. The walk uses the UTF-16
// calls so that names the ANSI code page cannot spell are deleted too, and
// the extended-length form of the path so that deep trees are no obstacle.
// Links and junctions inside the tree are removed as themselves; what they
// point to is left alone.
#include <windows.h>
#include "platform/plat_fs.h"

static const size_t PathUnits = 32768;

static void ClearReadOnly(const wchar_t* path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Empties the folder whose name fills path[0..length). False when anything
// stayed.
static bool DeleteContents(wchar_t* path, size_t length) {
  if (length + 3 > PathUnits) return false;
  path[length] = L'\\';
  path[length + 1] = L'*';
  path[length + 2] = 0;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(path, &found);
  if (h == INVALID_HANDLE_VALUE) {
    path[length] = 0;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  bool ok = true;
  do {
    const wchar_t* n = found.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    size_t nameLength = lstrlenW(n);
    if (length + 1 + nameLength + 3 > PathUnits) {
      ok = false;
      continue;
    }
    CopyMemory(path + length + 1, n, (nameLength + 1) * sizeof(wchar_t));
    DWORD attributes = found.dwFileAttributes;
    ClearReadOnly(path, attributes);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !DeleteContents(path, length + 1 + nameLength))
        ok = false;
      if (!RemoveDirectoryW(path)) ok = false;
    } else if (!DeleteFileW(path)) {
      ok = false;
    }
  } while (FindNextFileW(h, &found));
  FindClose(h);
  path[length] = 0;
  return ok;
}

static bool StartsWith(const wchar_t* s, const wchar_t* prefix) {
  while (*prefix != 0) {
    if (*s++ != *prefix++) return false;
  }
  return true;
}

// A drive root (\\?\X:\) or a share (\\?\UNC\server\share): no caller ever
// means a whole volume.
static bool IsRoot(const wchar_t* path) {
  size_t length = lstrlenW(path);
  if (length > 0 && path[length - 1] == L'\\') length--;
  if (length > 0 && path[length - 1] == L':') return true;
  if (!StartsWith(path, L"\\\\?\\UNC\\")) return false;
  int separators = 0;
  for (const wchar_t* p = path + 8; p < path + length; p++) separators += *p == L'\\';
  return separators < 2;
}

bool PlatDeleteTreeA(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  wchar_t* buffer = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, 3 * PathUnits * sizeof(wchar_t));
  if (buffer == nullptr) return false;
  wchar_t* given = buffer;
  wchar_t* full = buffer + PathUnits;
  wchar_t* path = buffer + 2 * PathUnits;
  bool ok = false;
  DWORD fullLength = 0;
  if (MultiByteToWideChar(CP_ACP, 0, name, -1, given, (int)PathUnits) != 0)
    fullLength = GetFullPathNameW(given, (DWORD)PathUnits, full, nullptr);
  if (fullLength != 0 && fullLength < PathUnits) {
    // \\?\C:\... for drive paths, \\?\UNC\server\share\... for shares.
    const wchar_t* prefix = L"\\\\?\\";
    const wchar_t* rest = full;
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) {
      prefix = L"";
    } else if (StartsWith(full, L"\\\\")) {
      prefix = L"\\\\?\\UNC\\";
      rest = full + 2;
    }
    size_t length = lstrlenW(prefix) + lstrlenW(rest);
    if (length < PathUnits) {
      lstrcpyW(path, prefix);
      lstrcatW(path, rest);
      while (length > 1 && path[length - 1] == L'\\' && path[length - 2] != L':') path[--length] = 0;
      DWORD attributes = IsRoot(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path);
      if (attributes != INVALID_FILE_ATTRIBUTES) {
        ClearReadOnly(path, attributes);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          ok = DeleteFileW(path) != FALSE;
        } else {
          if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) DeleteContents(path, length);
          ok = RemoveDirectoryW(path) != FALSE;
        }
      }
    }
  }
  HeapFree(GetProcessHeap(), 0, buffer);
  return ok;
}
