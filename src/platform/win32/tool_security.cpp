// Reading a file's security descriptor and alternate streams, for the
// archiver (UTF-8 names). Apart from the installer's calls, so that the
// module never imports the stream search, which older systems lack.
#include <windows.h>
#include "platform/plat_security.h"
#include "platform/win32/win32_internal.h"

int64_t PlatGetFileSecurityU(const char* name, uint32_t parts, void* out, uint32_t size) {
  wchar_t wide[NameSize];
  if (!Utf8ToWideName(name, wide, NameSize)) return -1;
  DWORD needed = 0;
  if (GetFileSecurityW(wide, parts, (PSECURITY_DESCRIPTOR)out, size, &needed)) return needed;
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? (int64_t)needed : -1;
}

// The file's own data is the stream without a name.
static bool IsMainStream(const wchar_t* name) { return name[0] == ':' && name[1] == ':'; }

static void TakeStream(const WIN32_FIND_STREAM_DATA& found, PlatStreamData* out) {
  WideToUtf8Text(found.cStreamName, sizeof found.cStreamName / sizeof found.cStreamName[0], out->name,
                 sizeof out->name);
  out->size = (uint64_t)found.StreamSize.QuadPart;
}

// The next stream that has a name: 1, 0 at the end, -1 on failure.
static int NextNamed(HANDLE h, WIN32_FIND_STREAM_DATA* found) {
  for (;;) {
    if (!FindNextStreamW(h, found)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    if (!IsMainStream(found->cStreamName)) return 1;
  }
}

int PlatFindFirstStreamU(const char* fileName, PlatStreamFind* h, PlatStreamData* out) {
  wchar_t wide[NameSize];
  if (!Utf8ToWideName(fileName, wide, NameSize)) return -1;
  WIN32_FIND_STREAM_DATA found;
  HANDLE find = FindFirstStreamW(wide, FindStreamInfoStandard, &found, 0);
  // A folder without streams, and file systems that keep none, end at once.
  if (find == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  int got = IsMainStream(found.cStreamName) ? NextNamed(find, &found) : 1;
  if (got != 1) {
    DWORD error = GetLastError();
    FindClose(find);
    SetLastError(error);
    return got;
  }
  TakeStream(found, out);
  *h = (PlatStreamFind)find;
  return 1;
}

int PlatFindNextStreamU(PlatStreamFind h, PlatStreamData* out) {
  WIN32_FIND_STREAM_DATA found;
  int got = NextNamed((HANDLE)h, &found);
  if (got == 1) TakeStream(found, out);
  return got;
}

void PlatFindStreamClose(PlatStreamFind h) { FindClose((HANDLE)h); }
