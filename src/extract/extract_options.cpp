#include "extract/extract_options.h"

#include "support/string_ops.h"

ExtractOptions::~ExtractOptions() {
  // The password must not linger in freed memory.
  volatile char* p = password;
  for (int i = 0; i < PasswordSize; i++) p[i] = 0;
}
