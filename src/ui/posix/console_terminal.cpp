#include "ui/console_terminal.h"

#include <errno.h>
#include <signal.h>
#include <stdio_ext.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

bool TerminalIsInteractive(FILE* stream) { return stream && isatty(fileno(stream)) == 1; }

namespace {

// While echo is off, a signal that ends the process (Ctrl-C in a tool that
// does not catch it) must not leave the user's terminal without echo.
const int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct EchoGuard {
  bool active;
  int fd;
  struct termios saved;
  struct sigaction previous[sizeof EndingSignals / sizeof EndingSignals[0]];
};
EchoGuard Guard;

void RestoreAndEnd(int signalNumber) {
  tcsetattr(Guard.fd, TCSANOW, &Guard.saved);  // async-signal-safe
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void ArmGuard(int fd, const struct termios& saved) {
  Guard.fd = fd;
  Guard.saved = saved;
  Guard.active = true;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = RestoreAndEnd;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; i++) {
    sigaction(EndingSignals[i], nullptr, &Guard.previous[i]);
    // A handler the program set up itself (the installer's break) stays.
    if (Guard.previous[i].sa_handler == SIG_DFL) sigaction(EndingSignals[i], &action, nullptr);
  }
}

void DisarmGuard() {
  if (!Guard.active) return;
  for (size_t i = 0; i < sizeof EndingSignals / sizeof EndingSignals[0]; i++)
    if (Guard.previous[i].sa_handler == SIG_DFL) sigaction(EndingSignals[i], &Guard.previous[i], nullptr);
  Guard.active = false;
}

}  // namespace

bool TerminalSetEcho(FILE* input, bool on) {
  if (!TerminalIsInteractive(input)) return false;
  int fd = fileno(input);
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return false;
  if (on) {
    mode.c_lflag |= ECHO;
  } else {
    if (!Guard.active) ArmGuard(fd, mode);
    mode.c_lflag &= ~(tcflag_t)ECHO;
  }
  bool done = tcsetattr(fd, TCSAFLUSH, &mode) == 0;
  if (on || !done) DisarmGuard();
  return done;
}

bool TerminalHasColour(FILE* output) {
  if (!TerminalIsInteractive(output)) return false;
  // NO_COLOR: the user's wish for plain output on any terminal.
  if (getenv("NO_COLOR")) return false;
  const char* term = getenv("TERM");
  return term && term[0] && strcmp(term, "dumb") != 0;
}

// The installer reads its standard input without a buffer, so that what it
// does not read stays for the programs its script starts; a line of 10 MB
// would then cost ten million system calls. A stream without a buffer holds
// nothing read ahead, so the rest of the line is read from the descriptor
// in large pieces: a terminal never gives more than the line; a file is put
// back to just behind the line end; from a pipe, whatever followed an
// overlong line in the same piece is dropped with it.
void TerminalSkipLine(FILE* input) {
  if (__fbufsize(input) > 1) {
    int c;
    while ((c = fgetc(input)) != EOF && c != '\n') {
    }
    return;
  }
  int fd = fileno(input);
  char piece[8192];
  for (;;) {
    ssize_t got = read(fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const char* end = (const char*)memchr(piece, '\n', (size_t)got);
    if (!end) continue;
    off_t after = (off_t)(piece + got - (end + 1));
    if (after > 0) lseek(fd, -after, SEEK_CUR);
    return;
  }
}
