#include "ui/console_terminal.h"

#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

bool TerminalIsInteractive(FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

bool TerminalSetEcho(FILE* input, bool on) {
  if (!TerminalIsInteractive(input)) return false;
  int fd = fileno(input);
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return false;
  if (on)
    mode.c_lflag |= ECHO;
  else
    mode.c_lflag &= ~(tcflag_t)ECHO;
  return tcsetattr(fd, TCSAFLUSH, &mode) == 0;
}

bool TerminalHasColour(FILE* output) {
  if (!TerminalIsInteractive(output)) return false;
  // NO_COLOR: the user's wish for plain output on any terminal.
  if (getenv("NO_COLOR")) return false;
  const char* term = getenv("TERM");
  return term && term[0] && strcmp(term, "dumb") != 0;
}
