/*
 * Copies the parameter line's arguments one after another, each terminated, into one caller
 * buffer.
 */
#include "app/arguments.h"

int SplitArguments(const char* text, char* buffer, size_t size, char** args, int maxArgs) {
  int count = 0;
  size_t used = 0;
  const char* p = text ? text : "";
  while (count < maxArgs) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    size_t start = used;
    bool quoted = false;
    bool fits = true;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); p++) {
      if (*p == '"') {
        quoted = !quoted;
        continue;
      }
      if (used + 1 < size) {
        buffer[used++] = *p;
      } else {
        fits = false;
      }
    }
    // An argument that did not fit is dropped and splitting stops: "a b" with size 3 keeps only
    // "a".
    if (!fits || used >= size) break;
    buffer[used++] = 0;
    args[count++] = buffer + start;
  }
  return count;
}
