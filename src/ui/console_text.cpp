#include "ui/console_text.h"

bool ReadConsoleLine(FILE* in, char* out, size_t size, size_t* length) {
  size_t n = 0;
  bool any = false;
  int c;
  while ((c = fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (n + 1 < size) out[n++] = (char)c;
  }
  while (n > 0 && out[n - 1] == '\r') n--;
  out[n] = 0;
  if (length) *length = n;
  return any;
}
