// Searches by mask: the folder part is opened, the name part matched against
// every entry with * and ? the way Windows matches them (case matters here,
// as it does to this file system).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform/plat_text.h"
#include "platform/posix/posix_internal.h"

struct FindState {
  DIR* dir;                   // null for a mask without wildcards
  bool done;                  // the single result of such a mask was given
  char pattern[PosixPathSize];
};

// One UTF-8 character is one character for '?'.
static const char* NextCharacter(const char* s) {
  size_t used;
  DecodeUtf8((const uint8_t*)s, 4, &used);
  return s + (used > 0 ? used : 1);
}

// '*' matches any run of characters, '?' exactly one. Backtracking to the
// last star keeps this linear in practice and never recursive.
static bool MatchWildcards(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name != 0) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?') {
      pattern++;
      name = NextCharacter(name);
    } else if (*pattern != 0 && *pattern == *name) {
      pattern++;
      name++;
    } else if (starPattern != nullptr) {
      pattern = starPattern;
      starName = NextCharacter(starName);
      name = starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == 0;
}

// As on Windows, a mask ending in ".*" also matches names without any dot:
// "*.*" is every name.
static bool MatchMask(const char* pattern, const char* name) {
  if (MatchWildcards(pattern, name)) return true;
  size_t length = strlen(pattern);
  if (length < 2 || pattern[length - 2] != '.' || pattern[length - 1] != '*') return false;
  if (strchr(name, '.') != nullptr) return false;
  char shorter[PosixPathSize];
  memcpy(shorter, pattern, length - 2);
  shorter[length - 2] = 0;
  return MatchWildcards(shorter, name);
}

static bool FillFound(int dirFd, const char* entryName, PlatFindDataA* out) {
  size_t length = strlen(entryName);
  if (length >= sizeof(out->name)) return false;
  struct stat st;
  // A link reports what it points to, a dangling one itself.
  if (fstatat(dirFd, entryName, &st, 0) != 0 &&
      fstatat(dirFd, entryName, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  memcpy(out->name, entryName, length + 1);
  out->shortName[0] = 0;
  bool folder = S_ISDIR(st.st_mode);
  out->size = folder ? 0 : (uint64_t)st.st_size;
  out->attributes = folder ? AttrDirectory : AttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) out->attributes |= AttrReadOnly;
  out->accessed = TimespecToFileTime(st.st_atim);
  out->modified = TimespecToFileTime(st.st_mtim);
  // The birth time where the file system keeps one, else the modification
  // time (the status-change time would claim a later creation).
  out->created = out->modified;
  struct statx sx;
  if (statx(dirFd, entryName, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
    struct timespec birth;
    birth.tv_sec = (time_t)sx.stx_btime.tv_sec;
    birth.tv_nsec = (long)sx.stx_btime.tv_nsec;
    out->created = TimespecToFileTime(birth);
  }
  return true;
}

static bool FindNextInState(FindState* state, PlatFindDataA* out) {
  if (state->dir == nullptr) {
    errno = ENOENT;
    return false;
  }
  struct dirent* entry;
  while ((entry = readdir(state->dir)) != nullptr) {
    if (MatchMask(state->pattern, entry->d_name) && FillFound(dirfd(state->dir), entry->d_name, out))
      return true;
  }
  errno = ENOENT;
  return false;
}

PlatFindHandle PlatFindFirstA(const char* mask, PlatFindDataA* out) {
  char path[PosixPathSize];
  if (out == nullptr || !ToSystemPath(mask, path, sizeof(path))) return PlatInvalidFind;
  char* slash = strrchr(path, '/');
  const char* folder = ".";
  const char* pattern = path;
  if (slash != nullptr) {
    *slash = 0;
    folder = slash == path ? "/" : path;
    pattern = slash + 1;
  }
  if (pattern[0] == 0) {
    errno = ENOENT;
    return PlatInvalidFind;
  }
  FindState* state = (FindState*)PlatHeapAlloc(sizeof(FindState));
  if (state == nullptr) {
    errno = ENOMEM;
    return PlatInvalidFind;
  }
  state->done = false;
  state->dir = nullptr;
  strcpy(state->pattern, pattern);
  if (strpbrk(pattern, "*?") == nullptr) {
    // One name: look it up instead of reading the whole folder.
    int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool found = dirFd >= 0 && FillFound(dirFd, pattern, out);
    if (dirFd >= 0) close(dirFd);
    if (found) {
      state->done = true;
      return (PlatFindHandle)state;
    }
  } else {
    state->dir = opendir(folder);
    if (state->dir != nullptr && FindNextInState(state, out)) return (PlatFindHandle)state;
  }
  int error = errno;
  PlatFindClose((PlatFindHandle)state);
  errno = error == 0 ? ENOENT : error;
  return PlatInvalidFind;
}

bool PlatFindNextA(PlatFindHandle h, PlatFindDataA* out) {
  if (h == PlatInvalidFind || h == 0 || out == nullptr) {
    errno = EBADF;
    return false;
  }
  return FindNextInState((FindState*)h, out);
}

void PlatFindClose(PlatFindHandle h) {
  if (h == PlatInvalidFind || h == 0) return;
  FindState* state = (FindState*)h;
  if (state->dir != nullptr) closedir(state->dir);
  PlatHeapFree(state);
}

// The wide forms search with the UTF-8 mask and convert what they find.
static bool ToWideFound(const PlatFindDataA& in, PlatFindDataW* out) {
  if (PlatAnsiToWide(in.name, -1, out->name, NameSize) == 0) return false;
  out->shortName[0] = 0;
  out->size = in.size;
  out->attributes = in.attributes;
  out->created = in.created;
  out->accessed = in.accessed;
  out->modified = in.modified;
  return true;
}

PlatFindHandle PlatFindFirstW(const WChar* mask, PlatFindDataW* out) {
  char narrow[PosixPathSize];
  if (out == nullptr || !WideToSystemPath(mask, narrow, sizeof(narrow))) return PlatInvalidFind;
  PlatFindDataA found;
  PlatFindHandle h = PlatFindFirstA(narrow, &found);
  if (h == PlatInvalidFind) return h;
  while (!ToWideFound(found, out)) {
    if (!PlatFindNextA(h, &found)) {
      PlatFindClose(h);
      return PlatInvalidFind;
    }
  }
  return h;
}

bool PlatFindNextW(PlatFindHandle h, PlatFindDataW* out) {
  PlatFindDataA found;
  while (PlatFindNextA(h, &found)) {
    if (ToWideFound(found, out)) return true;
  }
  return false;
}
