// Random bytes from the kernel. getrandom waits only until the pool has
// been seeded once at boot, never afterwards; /dev/urandom stands in where
// the call does not exist (old kernels, some sandboxes).
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "platform/plat_random.h"

static bool ReadUrandom(uint8_t* at, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t got = read(fd, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close(fd);
      return false;
    }
    at += got;
    size -= (size_t)got;
  }
  close(fd);
  return true;
}

bool PlatRandomBytes(void* out, size_t size) {
  uint8_t* at = (uint8_t*)out;
  while (size > 0) {
    // Large requests may come back short (or be interrupted); go on.
    ssize_t got = getrandom(at, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSYS) return ReadUrandom(at, size);
      return false;
    }
    at += got;
    size -= (size_t)got;
  }
  return true;
}
