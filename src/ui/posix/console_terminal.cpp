#include "ui/console_terminal.h"

#include <signal.h>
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
