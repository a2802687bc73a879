// Basic types shared by every layer.
#pragma once
#include <stddef.h>
#include <stdint.h>

// UTF-16 code unit. char16_t has the same size and representation as the
// Windows wchar_t, so Win32 wide calls take it through a reinterpret_cast;
// on POSIX, where wchar_t is 32 bits wide, it keeps names in the same form
// the archive stores them in.
typedef char16_t WChar;

// Sizes of the fixed buffers the whole system works with. Longer input is cut.
enum : int {
  NameSize = 1024,        // paths and names: at most 1023 characters + NUL
  ScriptLineSize = 4096,  // script lines and values
  MessageSize = 256,      // one message text
  PasswordSize = 128,     // the password, NUL included
  FormatSize = 1024,      // a formatted message line
};
