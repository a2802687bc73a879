// File-system calls by name: folders, attributes, deletion, renaming and
// times. Attributes are read from and written to the permission bits.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/plat_fs.h"
#include "platform/posix/posix_internal.h"

static int CreateDirectoryPath(const char* path) {
  if (mkdir(path, 0777) == 0) return 0;
  return errno == ENOENT ? 2 : 1;
}

int PlatCreateDirectoryA(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return 1;
  return CreateDirectoryPath(path);
}

int PlatCreateDirectoryW(const WChar* name) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof(path))) return 1;
  return CreateDirectoryPath(path);
}

bool PlatRemoveEmptyFolderA(const char* name) {
  char path[PosixPathSize];
  return ToSystemPath(name, path, sizeof(path)) && rmdir(path) == 0;
}

bool PlatRemoveEmptyFolderW(const WChar* name) {
  char path[PosixPathSize];
  return WideToSystemPath(name, path, sizeof(path)) && rmdir(path) == 0;
}

// Files report the archive bit, as Windows does for every file that was
// written and not backed up since; folders report Directory. Read-only is
// the owner's missing write permission.
static uint32_t AttributesOfPath(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return AttrInvalid;
  uint32_t attributes = S_ISDIR(st.st_mode) ? AttrDirectory : AttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= AttrReadOnly;
  return attributes;
}

uint32_t PlatGetAttributesA(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return AttrInvalid;
  return AttributesOfPath(path);
}

uint32_t PlatGetAttributesW(const WChar* name) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof(path))) return AttrInvalid;
  return AttributesOfPath(path);
}

// Only the read-only bit has a counterpart. Setting it takes every write
// permission away; clearing it gives the owner write permission back.
// Folders keep their permissions: on Windows a read-only folder still takes
// new files, here it would refuse the very entries extracted into it.
// Links are left alone so that no attribute change reaches their target.
static bool SetAttributesOfPath(const char* path, uint32_t attributes) {
  struct stat st;
  if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode)) return false;
  if (S_ISDIR(st.st_mode)) return true;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = (attributes & AttrReadOnly) ? mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)
                                              : mode | S_IWUSR;
  return wanted == mode || chmod(path, wanted) == 0;
}

bool PlatSetAttributesA(const char* name, uint32_t attributes) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return false;
  return SetAttributesOfPath(path, attributes);
}

bool PlatSetAttributesW(const WChar* name, uint32_t attributes) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof(path))) return false;
  return SetAttributesOfPath(path, attributes);
}

// unlink refuses folders, like DeleteFile.
bool PlatDeleteFileA(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return false;
  return unlink(path) == 0;
}

bool PlatDeleteFileW(const WChar* name) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof(path))) return false;
  return unlink(path) == 0;
}

// MoveFile never replaces an existing item; rename would, silently.
bool PlatMoveFileA(const char* from, const char* to) {
  char fromPath[PosixPathSize], toPath[PosixPathSize];
  if (!ToSystemPath(from, fromPath, sizeof(fromPath)) || !ToSystemPath(to, toPath, sizeof(toPath)))
    return false;
  if (renameat2(AT_FDCWD, fromPath, AT_FDCWD, toPath, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace flag: check first.
  struct stat st;
  if (lstat(toPath, &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(fromPath, toPath) == 0;
}

bool PlatSetFolderTimesA(const char* name, const uint64_t* /*created*/, const uint64_t* accessed,
                         const uint64_t* modified) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return false;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 0;
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (accessed != nullptr) times[0] = FileTimeToTimespec(*accessed);
  if (modified != nullptr) times[1] = FileTimeToTimespec(*modified);
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}

static bool PathIsLink(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool PlatIsLinkA(const char* name) {
  char path[PosixPathSize];
  return ToSystemPath(name, path, sizeof(path)) && PathIsLink(path);
}

bool PlatIsLinkW(const WChar* name) {
  char path[PosixPathSize];
  return WideToSystemPath(name, path, sizeof(path)) && PathIsLink(path);
}

const bool PlatUnixModes = true;

static bool SetModeOfPath(const char* path, uint32_t mode) {
  struct stat st;
  if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return chmod(path, (mode_t)(mode & 07777)) == 0;
}

bool PlatSetModeA(const char* name, uint32_t mode) {
  char path[PosixPathSize];
  return ToSystemPath(name, path, sizeof(path)) && SetModeOfPath(path, mode);
}

bool PlatSetModeW(const WChar* name, uint32_t mode) {
  char path[PosixPathSize];
  return WideToSystemPath(name, path, sizeof(path)) && SetModeOfPath(path, mode);
}

bool PlatCreateLinkA(const char* target, const char* name) {
  char path[PosixPathSize];
  return ToSystemPath(name, path, sizeof(path)) && symlink(target, path) == 0;
}

bool PlatCreateLinkW(const char* target, const WChar* name) {
  char path[PosixPathSize];
  return WideToSystemPath(name, path, sizeof(path)) && symlink(target, path) == 0;
}

static bool SetLinkTime(const char* path, uint64_t modified) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = FileTimeToTimespec(modified);
  return utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PlatSetLinkTimeA(const char* name, uint64_t modified) {
  char path[PosixPathSize];
  return ToSystemPath(name, path, sizeof(path)) && SetLinkTime(path, modified);
}

bool PlatSetLinkTimeW(const WChar* name, uint64_t modified) {
  char path[PosixPathSize];
  return WideToSystemPath(name, path, sizeof(path)) && SetLinkTime(path, modified);
}
