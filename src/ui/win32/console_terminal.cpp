#include "ui/console_terminal.h"

#include <io.h>
#include <windows.h>

namespace {

HANDLE StreamHandle(FILE* stream) {
  if (!stream) return INVALID_HANDLE_VALUE;
  return (HANDLE)_get_osfhandle(_fileno(stream));
}

}  // namespace

bool TerminalIsInteractive(FILE* stream) {
  DWORD mode;
  HANDLE h = StreamHandle(stream);
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool TerminalSetEcho(FILE* input, bool on) {
  HANDLE h = StreamHandle(input);
  DWORD mode;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  if (on)
    mode |= ENABLE_ECHO_INPUT;
  else
    mode &= ~(DWORD)ENABLE_ECHO_INPUT;
  return SetConsoleMode(h, mode) != 0;
}

bool TerminalHasColour(FILE* output) {
  HANDLE h = StreamHandle(output);
  DWORD mode;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return false;
  if (GetEnvironmentVariableA("NO_COLOR", nullptr, 0) != 0) return false;
  // Escape sequences are understood only once the console is told to.
  const DWORD VirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  if (mode & VirtualTerminal) return true;
  return SetConsoleMode(h, mode | VirtualTerminal) != 0;
}

// The tools' standard input is buffered, so reading on costs no call per
// byte here.
void TerminalSkipLine(FILE* input) {
  int c;
  while ((c = fgetc(input)) != EOF && c != '\n') {
  }
}
