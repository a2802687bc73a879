// Open files on file descriptors. The handle is the descriptor itself.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/plat_files.h"
#include "platform/posix/posix_internal.h"

// Only regular files: every file opened here is an archive, a volume or a
// file to pack, read to its end and sought in. A FIFO put where a volume
// should be would block the open until a writer came (forever, for an
// installer nobody watches), and a device never ends. The open itself does
// not block (O_NONBLOCK), so the check comes before any wait; Windows
// refuses a folder the same way.
static PlatHandle OpenPath(const char* path, bool forUpdate) {
  int fd;
  do {
    fd = open(path, (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PlatInvalidHandle;
  struct stat st;
  bool known = fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    bool folder = known && S_ISDIR(st.st_mode);
    close(fd);
    errno = folder ? EISDIR : EINVAL;
    return PlatInvalidHandle;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return (PlatHandle)fd;
}

// A file or link standing where a file is created is removed and a new file
// made, as tar does, never written through: a link planted in the
// destination would make the installer overwrite whatever it points to,
// and a hard link would change the other names' data too. Special files
// (a pipe, a device) are opened as they are; the caller refuses to write
// to them.
static PlatHandle CreatePath(const char* path) {
  // Most names are new: the plain exclusive create first, and the look at
  // what stands there only when something does.
  int fd;
  do {
    fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_EXCL, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != EEXIST) return fd < 0 ? PlatInvalidHandle : (PlatHandle)fd;
  for (int attempt = 0; attempt < 3; attempt++) {
    struct stat st;
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_EXCL;
    if (lstat(path, &st) == 0) {
      if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        if (unlink(path) != 0 && errno != ENOENT) return PlatInvalidHandle;
      } else if (!S_ISDIR(st.st_mode)) {
        flags = (flags & ~O_EXCL) | O_TRUNC;
      }
    }
    do {
      fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    // Something came back in between: remove it again.
    if (fd >= 0 || errno != EEXIST) break;
  }
  return fd < 0 ? PlatInvalidHandle : (PlatHandle)fd;
}

// Sharing modes have no counterpart here: other processes may always read
// and write.
PlatHandle PlatOpenFileA(const char* name, bool forUpdate, bool /*shareWrite*/) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return PlatInvalidHandle;
  return OpenPath(path, forUpdate);
}

PlatHandle PlatOpenFileW(const WChar* name, bool forUpdate, bool /*shareWrite*/) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof(path))) return PlatInvalidHandle;
  return OpenPath(path, forUpdate);
}

PlatHandle PlatCreateFileA(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof(path))) return PlatInvalidHandle;
  return CreatePath(path);
}

PlatHandle PlatCreateFileW(const WChar* name) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof(path))) return PlatInvalidHandle;
  return CreatePath(path);
}

bool PlatRead(PlatHandle h, void* buffer, uint32_t size, uint32_t* done) {
  // Nothing to read costs no call (the decoders ask for 0 bytes at an
  // entry's end, once per small file).
  if (size == 0) {
    if (done != nullptr) *done = 0;
    return true;
  }
  ssize_t n;
  do {
    n = read((int)h, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (done != nullptr) *done = n > 0 ? (uint32_t)n : 0;
  return n >= 0;
}

bool PlatWrite(PlatHandle h, const void* buffer, uint32_t size, uint32_t* done) {
  const char* p = (const char*)buffer;
  uint32_t total = 0;
  bool ok = true;
  while (total < size) {
    ssize_t n = write((int)h, p + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    total += (uint32_t)n;
  }
  if (done != nullptr) *done = total;
  return ok;
}

bool PlatSeek(PlatHandle h, int64_t offset, PlatSeekOrigin origin, int64_t* newPos) {
  int whence = origin == PlatSeekStart ? SEEK_SET : origin == PlatSeekCurrent ? SEEK_CUR : SEEK_END;
  off_t pos = lseek((int)h, (off_t)offset, whence);
  if (pos < 0) return false;
  if (newPos != nullptr) *newPos = (int64_t)pos;
  return true;
}

bool PlatSetModeByHandle(PlatHandle h, uint32_t mode) { return fchmod((int)h, (mode_t)(mode & 07777)) == 0; }

bool PlatTruncate(PlatHandle h) {
  off_t pos = lseek((int)h, 0, SEEK_CUR);
  return pos >= 0 && ftruncate((int)h, pos) == 0;
}

// The system keeps no creation time that could be set, so that one is
// ignored.
bool PlatSetFileTimes(PlatHandle h, const uint64_t* /*created*/, const uint64_t* accessed,
                      const uint64_t* modified) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = 0;
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (accessed != nullptr) times[0] = FileTimeToTimespec(*accessed);
  if (modified != nullptr) times[1] = FileTimeToTimespec(*modified);
  return futimens((int)h, times) == 0;
}

bool PlatClose(PlatHandle h) {
  if (h == PlatInvalidHandle) {
    errno = EBADF;
    return false;
  }
  // After EINTR the descriptor is gone on this system: retrying could close
  // a descriptor opened meanwhile, so it counts as closed.
  return close((int)h) == 0 || errno == EINTR;
}

bool PlatFileLength(PlatHandle h, int64_t* length) {
  struct stat st;
  if (fstat((int)h, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *length = (int64_t)st.st_size;
  return true;
}

bool PlatIsDevice(PlatHandle h) {
  struct stat st;
  if (fstat((int)h, &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}
