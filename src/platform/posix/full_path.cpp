// Full path of a name, worked out on the text alone like GetFullPathName:
// the named item need not exist and links are not followed.
#include <errno.h>
#include <string.h>
#include <unistd.h>
#include "platform/plat_fs.h"
#include "platform/posix/posix_internal.h"

uint32_t PlatGetFullPathA(const char* name, char* out, uint32_t size) {
  if (name == nullptr || name[0] == 0 || out == nullptr || size == 0) {
    errno = EINVAL;
    return 0;
  }
  // The raw text: the current folder, a separator and the name, or the name
  // alone when it starts at the root.
  char raw[PosixPathSize * 2];
  size_t rawLength = 0;
  if (!PlatIsPathSeparator((uint8_t)name[0])) {
    if (getcwd(raw, PosixPathSize) == nullptr) return 0;
    rawLength = strlen(raw);
    raw[rawLength++] = '/';
  }
  size_t nameLength = strlen(name);
  if (rawLength + nameLength >= sizeof(raw)) {
    errno = ENAMETOOLONG;
    return 0;
  }
  memcpy(raw + rawLength, name, nameLength + 1);
  rawLength += nameLength;
  bool endsWithSeparator = PlatIsPathSeparator((uint8_t)raw[rawLength - 1]);

  // Rebuild it step by step: empty and "." steps vanish, ".." removes the
  // step before it (and stays at the root).
  char result[PosixPathSize * 2];
  size_t length = 0;
  const char* p = raw;
  while (*p != 0) {
    while (PlatIsPathSeparator((uint8_t)*p)) p++;
    const char* step = p;
    while (*p != 0 && !PlatIsPathSeparator((uint8_t)*p)) p++;
    size_t stepLength = (size_t)(p - step);
    if (stepLength == 0 || (stepLength == 1 && step[0] == '.')) continue;
    if (stepLength == 2 && step[0] == '.' && step[1] == '.') {
      while (length > 0 && result[length - 1] != '/') length--;
      if (length > 0) length--;
      continue;
    }
    result[length++] = '/';
    memcpy(result + length, step, stepLength);
    length += stepLength;
  }
  if (length == 0 || endsWithSeparator) result[length++] = '/';
  if (length >= size) {
    errno = ENAMETOOLONG;
    return 0;
  }
  memcpy(out, result, length);
  out[length] = 0;
  return (uint32_t)length;
}
