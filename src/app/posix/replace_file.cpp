/*
 * Puts the new contents in a mkstemp file beside the target and renames it over the target.
 * WriteAll loops until every byte is written, retrying EINTR.
 */
#include "app/posix/replace_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_internal.h"

namespace {

bool WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t done = write(fd, data, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    length -= (size_t)done;
  }
  return true;
}

}  // namespace

bool ReplaceFileWhole(const char* path, const char* data, size_t length, mode_t mode, bool sync) {
  char temporary[PosixPathSize + 16];
  // The temporary file sits in the target's folder, so the rename stays on one file system; a path
  // too long for the suffix fails here.
  if (snprintf(temporary, sizeof temporary, "%s.XXXXXX", path) >= (int)sizeof temporary) return false;
  int fd = mkstemp(temporary);
  if (fd < 0) return false;
  if (mode) fchmod(fd, mode);
  bool ok = WriteAll(fd, data, length) && (!sync || fsync(fd) == 0);
  // close is checked too, and a failed write still fails the whole call.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary, path) == 0) return true;
  unlink(temporary);
  return false;
}
