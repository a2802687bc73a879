// Terminal text shared by the console front end and the console installer
// dialogs.
#pragma once
#include <stddef.h>
#include <stdio.h>

// Text from an archive (entry names, script texts) must not steer the
// terminal: control characters other than line feed and tab become '?'.
inline unsigned char TerminalSafeChar(unsigned char c) {
  return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F ? '?' : c;
}

// One line of input without its line end (CR LF counts as one). A line
// longer than the buffer is cut and the rest of it skipped. False at the
// end of input. *length, when asked for, counts the bytes kept (a NUL typed
// into the line among them).
bool ReadConsoleLine(FILE* in, char* out, size_t size, size_t* length = nullptr);
