// Names reach the system in its own form: the rest of the installer writes
// Windows paths, where a backslash separates folders just like a slash.
#include <errno.h>
#include "platform/plat_fs.h"
#include "platform/plat_text.h"
#include "platform/posix/posix_internal.h"

const char PlatNativeSeparator = '/';
const bool PlatDriveLetters = false;

bool ToSystemPath(const char* name, char* out, size_t size) {
  if (name == nullptr) {
    if (size > 0) out[0] = 0;
    errno = ENOENT;
    return false;
  }
  size_t i = 0;
  for (; name[i] != 0; i++) {
    if (i + 1 >= size) {
      if (size > 0) out[0] = 0;
      errno = ENAMETOOLONG;
      return false;
    }
    out[i] = PlatIsPathSeparator((uint8_t)name[i]) ? '/' : name[i];
  }
  if (size == 0) {
    errno = ENAMETOOLONG;
    return false;
  }
  out[i] = 0;
  return true;
}

bool WideToSystemPath(const WChar* name, char* out, size_t size) {
  if (size == 0 || size > 0x7FFFFFFF) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (name == nullptr) {
    out[0] = 0;
    errno = ENOENT;
    return false;
  }
  if (PlatWideToAnsi(name, -1, out, (int)size) == 0) {
    out[0] = 0;
    errno = ENAMETOOLONG;
    return false;
  }
  for (char* p = out; *p != 0; p++) {
    if (PlatIsPathSeparator((uint8_t)*p)) *p = '/';
  }
  return true;
}
