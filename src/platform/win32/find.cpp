// FindFirstFile/FindNextFile in both forms, copied into the platform's
// search records.
#include <windows.h>
#include "platform/plat_fs.h"

static uint64_t FileTime64(const FILETIME& ft) {
  return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

template <typename Char>
static void CopyName(Char* out, size_t outSize, const Char* in, size_t inSize) {
  size_t i = 0;
  for (; i + 1 < outSize && i < inSize && in[i] != 0; i++) out[i] = in[i];
  out[i] = 0;
}

static void FillFound(const WIN32_FIND_DATAA& in, PlatFindDataA* out) {
  CopyName(out->name, sizeof(out->name), in.cFileName, sizeof(in.cFileName));
  CopyName(out->shortName, sizeof(out->shortName), in.cAlternateFileName, sizeof(in.cAlternateFileName));
  out->size = ((uint64_t)in.nFileSizeHigh << 32) | in.nFileSizeLow;
  out->attributes = in.dwFileAttributes;
  out->created = FileTime64(in.ftCreationTime);
  out->accessed = FileTime64(in.ftLastAccessTime);
  out->modified = FileTime64(in.ftLastWriteTime);
}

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

PlatFindHandle PlatFindFirstA(const char* mask, PlatFindDataA* out) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(mask, &found);
  if (h != INVALID_HANDLE_VALUE) FillFound(found, out);
  return FromHandle(h);
}

PlatFindHandle PlatFindFirstW(const WChar* mask, PlatFindDataW* out) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(reinterpret_cast<const wchar_t*>(mask), &found);
  if (h != INVALID_HANDLE_VALUE) FillFound(found, out);
  return FromHandle(h);
}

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

void PlatFindClose(PlatFindHandle h) {
  if (h != PlatInvalidFind) FindClose((HANDLE)h);
}
