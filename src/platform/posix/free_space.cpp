/*
 * Bytes unprivileged users may still write on the file system holding a name; an empty name means
 * the current folder.
 */
#include <sys/statvfs.h>

#include "platform/plat_fs.h"
#include "platform/posix/posix_internal.h"

bool PlatFreeSpaceA(const char* name, uint64_t* bytes) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof path)) return false;
  struct statvfs info;
  if (statvfs(path[0] ? path : ".", &info) != 0) return false;
  *bytes = (uint64_t)info.f_bavail * (uint64_t)info.f_frsize;
  return true;
}
