// FindFirstFile/FindNextFile in both forms, copied into the platform's
// search records.
#include <windows.h>
#include "platform/plat_fs.h"
#include "platform/win32/win32_internal.h"

// Joins the two 32-bit halves into one 64-bit count of 100-nanosecond intervals.
static uint64_t FileTime64(const FILETIME& ft) {
  return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

// Copies until a NUL, inSize units or outSize - 1 units, whichever comes first, and always
// terminates, so outSize must be at least 1. Example: outSize 4 with "abcdef" yields "abc".
template <typename Char>
static void CopyName(Char* out, size_t outSize, const Char* in, size_t inSize) {
  size_t i = 0;
  for (; i + 1 < outSize && i < inSize && in[i] != 0; i++) out[i] = in[i];
  out[i] = 0;
}

static void FillFound(const WIN32_FIND_DATAA& in, PlatFindDataA* out) {
  CopyName(out->name, sizeof(out->name), in.cFileName, sizeof(in.cFileName));
  CopyName(out->shortName, sizeof(out->shortName), in.cAlternateFileName, sizeof(in.cAlternateFileName));
  // The size arrives split like the times, high half shifted up by 32.
  out->size = ((uint64_t)in.nFileSizeHigh << 32) | in.nFileSizeLow;
  out->attributes = in.dwFileAttributes;
  out->created = FileTime64(in.ftCreationTime);
  out->accessed = FileTime64(in.ftLastAccessTime);
  out->modified = FileTime64(in.ftLastWriteTime);
}

// Same copy for the wide record. The system's wchar_t names are reinterpreted as WChar, and the
// long name is bounded by NameSize.
static void FillFound(const WIN32_FIND_DATAW& in, PlatFindDataW* out) {
  const WChar* name = reinterpret_cast<const WChar*>(in.cFileName);
  const WChar* shortName = reinterpret_cast<const WChar*>(in.cAlternateFileName);
  CopyName(out->name, NameSize, name, sizeof(in.cFileName) / sizeof(in.cFileName[0]));
  CopyName(out->shortName, sizeof(out->shortName) / sizeof(out->shortName[0]), shortName,
           sizeof(in.cAlternateFileName) / sizeof(in.cAlternateFileName[0]));
  out->size = ((uint64_t)in.nFileSizeHigh << 32) | in.nFileSizeLow;
  out->attributes = in.dwFileAttributes;
  out->created = FileTime64(in.ftCreationTime);
  out->accessed = FileTime64(in.ftLastAccessTime);
  out->modified = FileTime64(in.ftLastWriteTime);
}

static PlatFindHandle FromHandle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? PlatInvalidFind : (PlatFindHandle)h;
}

// A long narrow mask is searched in its wide form; the record comes back
// narrow.
static HANDLE FindFirstLong(const LongName& mask, PlatFindDataA* out) {
  WIN32_FIND_DATAW wide;
  HANDLE h = FindFirstFileW(mask.get(), &wide);
  if (h == INVALID_HANDLE_VALUE) return h;
  // The wide record lives on the heap only until its fields are copied out. If allocation fails,
  // the search is closed and ERROR_NOT_ENOUGH_MEMORY set, so the caller sees a failed search.
  PlatFindDataW* record = (PlatFindDataW*)HeapAlloc(GetProcessHeap(), 0, sizeof(PlatFindDataW));
  if (record == nullptr) {
    FindClose(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  FillFound(wide, record);
  // Names convert through the ANSI code page. A conversion that fails, for example because it does
  // not fit the narrow buffer, leaves that name empty instead of returning an error.
  if (WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(record->name), -1, out->name,
                          sizeof out->name, nullptr, nullptr) == 0)
    out->name[0] = 0;
  if (WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(record->shortName), -1,
                          out->shortName, sizeof out->shortName, nullptr, nullptr) == 0)
    out->shortName[0] = 0;
  out->size = record->size;
  out->attributes = record->attributes;
  out->created = record->created;
  out->accessed = record->accessed;
  out->modified = record->modified;
  HeapFree(GetProcessHeap(), 0, record);
  return h;
}

// A non-null LongName means the mask must go through the wide call. Otherwise the plain narrow
// call is used and its record copied directly.
PlatFindHandle PlatFindFirstA(const char* mask, PlatFindDataA* out) {
  LongName longMask(mask);
  if (longMask.get()) return FromHandle(FindFirstLong(longMask, out));
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(mask, &found);
  if (h != INVALID_HANDLE_VALUE) FillFound(found, out);
  return FromHandle(h);
}

// The wide mask always passes through LongName, whatever its length.
PlatFindHandle PlatFindFirstW(const WChar* mask, PlatFindDataW* out) {
  WIN32_FIND_DATAW found;
  LongName longMask(mask);
  HANDLE h = FindFirstFileW(longMask.get(), &found);
  if (h != INVALID_HANDLE_VALUE) FillFound(found, out);
  return FromHandle(h);
}

// False both at the end of the listing and for an invalid handle. In either case out is left
// untouched.
bool PlatFindNextA(PlatFindHandle h, PlatFindDataA* out) {
  WIN32_FIND_DATAA found;
  if (h == PlatInvalidFind || !FindNextFileA((HANDLE)h, &found)) return false;
  FillFound(found, out);
  return true;
}

bool PlatFindNextW(PlatFindHandle h, PlatFindDataW* out) {
  WIN32_FIND_DATAW found;
  if (h == PlatInvalidFind || !FindNextFileW((HANDLE)h, &found)) return false;
  FillFound(found, out);
  return true;
}

// Ends a search begun by either FindFirst form. The invalid value is ignored, so a failed
// FindFirst may be passed here.
void PlatFindClose(PlatFindHandle h) {
  if (h != PlatInvalidFind) FindClose((HANDLE)h);
}
