// The calls with UTF-8 names ("U"), which tools use to walk and read trees
// and to write their results. UTF-8 is the narrow code page here, so most
// are the narrow calls themselves.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform/posix/posix_internal.h"

PlatHandle PlatOpenFileU(const char* name, bool forUpdate, bool shareWrite) {
  return PlatOpenFileA(name, forUpdate, shareWrite);
}

PlatHandle PlatCreateFileU(const char* name) { return PlatCreateFileA(name); }

bool PlatDeleteFileU(const char* name) { return PlatDeleteFileA(name); }

// rename replaces an existing file in one step.
bool PlatMoveFileReplacingU(const char* from, const char* to) {
  char fromPath[PosixPathSize], toPath[PosixPathSize];
  if (!ToSystemPath(from, fromPath, sizeof(fromPath)) || !ToSystemPath(to, toPath, sizeof(toPath)))
    return false;
  return rename(fromPath, toPath) == 0;
}

// Execute permission for everyone who has read permission.
bool PlatMakeExecutableU(const char* name) {
  char path[PosixPathSize];
  struct stat st;
  if (!ToSystemPath(name, path, sizeof(path)) || stat(path, &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode |= (mode & 0444) >> 2;
  return chmod(path, mode) == 0;
}

// Attributes as the platform reports them everywhere: Directory for a
// folder, Archive for anything else, ReadOnly without the owner's write
// permission.
bool PlatGetPathInfoU(const char* name, PlatPathInfo* out) {
  char path[PosixPathSize];
  struct stat st;
  if (out == nullptr || !ToSystemPath(name, path, sizeof(path)) || lstat(path, &st) != 0) return false;
  out->link = S_ISLNK(st.st_mode);
  out->folder = S_ISDIR(st.st_mode);
  out->regular = S_ISREG(st.st_mode);
  out->size = out->regular ? (uint64_t)st.st_size : 0;
  out->modified = TimespecToFileTime(st.st_mtim);
  out->attributes = out->folder ? AttrDirectory : AttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) out->attributes |= AttrReadOnly;
  out->mode = (uint32_t)st.st_mode;
  out->volume = (uint64_t)st.st_dev;
  out->fileIndex = (uint64_t)st.st_ino;
  return true;
}

int PlatReadLinkU(const char* name, char* out, size_t size) {
  char path[PosixPathSize];
  if (out == nullptr || !ToSystemPath(name, path, sizeof(path))) return -1;
  ssize_t n = readlink(path, out, size);
  if (n < 0 || (size_t)n >= size) return -1;
  return (int)n;
}

// The handle is the DIR stream.
PlatFolderHandle PlatOpenFolderU(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return PlatInvalidFolder;
  DIR* dir = opendir(path);
  return dir != nullptr ? (PlatFolderHandle)dir : PlatInvalidFolder;
}

int PlatReadFolder(PlatFolderHandle h, char* name, size_t size) {
  if (h == PlatInvalidFolder || name == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir((DIR*)h);
    if (entry == nullptr) return errno == 0 ? 0 : -1;
    const char* n = entry->d_name;
    if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
    size_t length = strlen(n);
    if (length >= size) {
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(name, n, length + 1);
    return 1;
  }
}

void PlatCloseFolder(PlatFolderHandle h) {
  if (h != PlatInvalidFolder) closedir((DIR*)h);
}
