// Linux stand-ins for the registry values the installer reads and writes:
// the Program Files folder, and the saved destinations of SavePath, kept in
// a small file of the user's configuration folder:
//   $XDG_CONFIG_HOME/kazsfx/saved-destinations  (or ~/.config/kazsfx/...)
// One line per value: name, a tab, the destination; backslash, tab, CR and
// line feed are written as \\, \t, \r and \n. The file is replaced as a
// whole (a new file renamed over the old one), so a crash never leaves it
// half written.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/app_platform.h"
#include "app/posix/replace_file.h"
#include "support/memory.h"
#include "support/string_ops.h"

namespace {

const char StoreFolder[] = "kazsfx";
const char StoreFile[] = "saved-destinations";
// A store is a handful of lines; anything larger is not ours to rewrite.
const size_t StoreLimit = 1 << 20;

bool ConfigFolder(char* out, size_t size) {
  const char* config = getenv("XDG_CONFIG_HOME");
  int n;
  if (config && config[0] == '/') {
    n = snprintf(out, size, "%s/%s", config, StoreFolder);
  } else {
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') return false;
    n = snprintf(out, size, "%s/.config/%s", home, StoreFolder);
  }
  return n > 0 && (size_t)n < size;
}

bool StorePath(char* out, size_t size) {
  char folder[NameSize * 2];
  if (!ConfigFolder(folder, sizeof folder)) return false;
  int n = snprintf(out, size, "%s/%s", folder, StoreFile);
  return n > 0 && (size_t)n < size;
}

// The whole store, NUL-terminated, or null when there is none (or it is
// too large to be ours).
char* ReadStore(size_t* length, bool* tooLarge) {
  *length = 0;
  *tooLarge = false;
  char path[NameSize * 2 + 32];
  if (!StorePath(path, sizeof path)) return nullptr;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  char* data = (char*)Allocate(StoreLimit + 1);
  if (!data) {
    close(fd);
    return nullptr;
  }
  size_t total = 0;
  for (;;) {
    ssize_t got = read(fd, data + total, StoreLimit + 1 - total);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += (size_t)got;
    if (total > StoreLimit) break;
  }
  close(fd);
  if (total > StoreLimit) {
    *tooLarge = true;
    Release(data);
    return nullptr;
  }
  data[total] = 0;
  *length = total;
  return data;
}

// Decodes one field of a line, up to an unescaped tab or the line's end,
// into out (size bytes). False when it does not fit. *p moves past it.
bool DecodeField(const char** p, const char* end, char* out, size_t size) {
  size_t n = 0;
  bool fits = true;
  const char* s = *p;
  while (s < end && *s != '\t' && *s != '\n') {
    char c = *s++;
    if (c == '\\' && s < end) {
      char e = *s++;
      c = e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    }
    if (n + 1 < size) {
      out[n++] = c;
    } else {
      fits = false;
    }
  }
  out[n] = 0;
  *p = s;
  return fits;
}

// Finds the line for name. Returns its start and sets *lineEnd (after its
// line feed); the value goes to value (size bytes), *fits telling whether
// it fitted.
const char* FindLine(const char* data, size_t length, const char* name, const char** lineEnd,
                     char* value, size_t size, bool* fits) {
  const char* end = data + length;
  for (const char* line = data; line < end;) {
    const char* next = (const char*)memchr(line, '\n', (size_t)(end - line));
    next = next ? next + 1 : end;
    const char* p = line;
    char key[NameSize];
    bool keyFits = DecodeField(&p, next, key, sizeof key);
    if (keyFits && p < next && *p == '\t' && strcmp(key, name) == 0) {
      p++;
      *fits = DecodeField(&p, next, value, size);
      *lineEnd = next;
      return line;
    }
    line = next;
  }
  return nullptr;
}

void Encode(const char* text, char* out, size_t* n) {
  for (const char* s = text; *s; s++) {
    char c = *s;
    const char* escape = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
    if (escape) {
      out[(*n)++] = escape[0];
      out[(*n)++] = escape[1];
    } else {
      out[(*n)++] = c;
    }
  }
}

bool MakeFolders(const char* folder) {
  char path[NameSize * 2];
  size_t length = strlen(folder);
  if (length >= sizeof path) return false;
  memcpy(path, folder, length + 1);
  for (size_t i = 1; i <= length; i++) {
    if (path[i] != '/' && path[i] != 0) continue;
    char saved = path[i];
    path[i] = 0;
    if (mkdir(path, 0700) != 0 && errno != EEXIST) return false;
    path[i] = saved;
  }
  return true;
}

}  // namespace

bool AppProgramFilesDir(char* out, size_t size) {
  const char* folder = getenv("KAZSFX_PROGRAM_FILES");
  if (!folder || !folder[0]) folder = "/opt";
  if (strlen(folder) >= size) return false;
  StrCopyBounded(out, folder, size);
  return true;
}

bool AppLoadSavedValue(const char* valueName, char* out, size_t size) {
  size_t length;
  bool tooLarge;
  char* data = ReadStore(&length, &tooLarge);
  if (!data) return false;
  const char* lineEnd;
  char value[NameSize];
  bool fits = false;
  const char* line = FindLine(data, length, valueName, &lineEnd, value, sizeof value, &fits);
  Release(data);
  // A stored text that does not fit is not taken at all: a cut folder name
  // is another folder.
  if (!line || !fits || strlen(value) >= size) return false;
  StrCopyBounded(out, value, size);
  return true;
}

bool AppStoreSavedValue(const char* valueName, const char* value) {
  char folder[NameSize * 2];
  char path[NameSize * 2 + 32];
  if (!ConfigFolder(folder, sizeof folder) || !StorePath(path, sizeof path)) return false;
  if (!MakeFolders(folder)) return false;

  size_t length;
  bool tooLarge;
  char* data = ReadStore(&length, &tooLarge);
  if (tooLarge) return false;
  const char* keepBefore = data;
  size_t beforeLength = length, afterLength = 0;
  const char* keepAfter = nullptr;
  if (data) {
    const char* lineEnd;
    char old[NameSize];
    bool fits;
    const char* line = FindLine(data, length, valueName, &lineEnd, old, sizeof old, &fits);
    if (line) {
      beforeLength = (size_t)(line - data);
      keepAfter = lineEnd;
      afterLength = (size_t)(data + length - lineEnd);
    }
  }
  // Every character may take two when escaped; a tab, a line feed and a
  // line feed that may be missing at the end of the old text.
  size_t room = beforeLength + afterLength + 2 * (strlen(valueName) + strlen(value)) + 4;
  char* text = (char*)Allocate(room);
  if (!text) {
    if (data) Release(data);
    return false;
  }
  size_t n = 0;
  if (beforeLength) {
    memcpy(text, keepBefore, beforeLength);
    n = beforeLength;
  }
  if (afterLength) {
    memcpy(text + n, keepAfter, afterLength);
    n += afterLength;
  }
  if (n > 0 && text[n - 1] != '\n') text[n++] = '\n';
  Encode(valueName, text, &n);
  text[n++] = '\t';
  Encode(value, text, &n);
  text[n++] = '\n';
  if (data) Release(data);

  bool ok = ReplaceFileWhole(path, text, n, 0, true);
  Release(text);
  return ok;
}
