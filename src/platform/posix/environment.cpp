// Environment variables and %NAME% expansion.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include "platform/plat_process.h"

// Returns the value's full length even when it is cut; a value longer than 0x7FFFFFFF bytes
// reports 0x7FFFFFFF so the result still fits an int.
int PlatGetEnv(const char* name, char* out, size_t size) {
  const char* value = name != nullptr ? getenv(name) : nullptr;
  if (value == nullptr) {
    if (out != nullptr && size > 0) out[0] = 0;
    return -1;
  }
  size_t length = strlen(value);
  if (out != nullptr && size > 0) {
    // Keeps room for the terminator: value "abcdef" with size 4 copies "abc" and still returns 6.
    size_t n = length < size ? length : size - 1;
    memcpy(out, value, n);
    out[n] = 0;
  }
  return length > 0x7FFFFFFF ? 0x7FFFFFFF : (int)length;
}

bool PlatSetEnv(const char* name, const char* value) {
  // setenv refuses these names too; setting errno here makes PlatGetLastError report the refusal.
  if (name == nullptr || name[0] == 0 || strchr(name, '=') != nullptr) {
    errno = EINVAL;
    return false;
  }
  return (value != nullptr ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

// A reference is %NAME% with a name that exists; anything else, a lone %
// included, is copied as written and the scan goes on after it.
bool PlatExpandEnv(const char* src, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  size_t length = 0;
  bool complete = true;
  auto append = [&](const char* text, size_t n) {
    // Cuts at size - 1 so the terminator always fits; clearing complete also stops the scan loop.
    if (length + n >= size) {
      n = size - 1 - length;
      complete = false;
    }
    memcpy(out + length, text, n);
    length += n;
  };
  const char* p = src != nullptr ? src : "";
  while (*p != 0 && complete) {
    const char* percent = strchr(p, '%');
    if (percent == nullptr) {
      append(p, strlen(p));
      break;
    }
    append(p, (size_t)(percent - p));
    const char* close = strchr(percent + 1, '%');
    if (close == nullptr) {
      append(percent, strlen(percent));
      break;
    }
    size_t nameLength = (size_t)(close - percent - 1);
    const char* value = nullptr;
    char name[1024];
    // An empty name ("%%") or one of 1024 bytes or more is never looked up, so it is copied as
    // written.
    if (nameLength > 0 && nameLength < sizeof(name)) {
      memcpy(name, percent + 1, nameLength);
      name[nameLength] = 0;
      value = getenv(name);
    }
    if (value != nullptr)
      append(value, strlen(value));
    else
      append(percent, nameLength + 2);
    p = close + 1;
  }
  out[length] = 0;
  return complete;
}
