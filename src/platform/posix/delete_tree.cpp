// Deletes a folder with everything in it. The walk works on descriptors of
// the folders it has opened, never on paths or links: a link inside the tree
// is removed as itself and whatever it points to is left alone, and the
// depth of the tree is not limited by the length of a path.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/plat_fs.h"
#include "platform/posix/posix_internal.h"

// Empties the open folder `fd` (which it closes). False when anything stayed.
static bool EmptyFolder(int fd) {
  // Entries of a folder without write permission cannot be removed.
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) fchmod(fd, (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return false;
  }
  bool ok = true;
  bool removedAny;
  // Removing entries while reading may make readdir skip some: read again
  // until a pass removes nothing.
  do {
    removedAny = false;
    rewinddir(dir);
    struct dirent* entry;
    while ((entry = readdir(dir)) != nullptr) {
      const char* n = entry->d_name;
      if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
      if (unlinkat(fd, n, 0) == 0) {
        removedAny = true;
        continue;
      }
      if (errno != EISDIR && errno != EPERM) continue;
      int child = openat(fd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      EmptyFolder(child);
      if (unlinkat(fd, n, AT_REMOVEDIR) == 0) removedAny = true;
    }
  } while (removedAny);
  // Whatever is left now could not be removed.
  rewinddir(dir);
  struct dirent* entry;
  while ((entry = readdir(dir)) != nullptr) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ok = false;
  }
  closedir(dir);
  return ok;
}

bool PlatDeleteTreeA(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return false;
  // No caller ever means the whole file system.
  char full[PosixPathSize];
  uint32_t fullLength = PlatGetFullPathA(path, full, sizeof(full));
  if (fullLength == 0 || (fullLength == 1 && full[0] == '/')) {
    errno = EPERM;
    return false;
  }
  struct stat st;
  if (lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(path) == 0;
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  EmptyFolder(fd);
  return rmdir(path) == 0;
}
