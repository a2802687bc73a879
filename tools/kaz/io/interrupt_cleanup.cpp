#include "kaz/io/interrupt_cleanup.h"

#include <signal.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#ifdef _WIN32
// The console's control handler runs on a thread of its own while the main
// thread holds the file open without sharing its deletion: nothing can be
// removed from there, so Windows keeps the temporary file as before.
void RemoveTemporaryOnInterrupt(const std::string&) {}
void ForgetTemporaryOnInterrupt() {}
#else

namespace {

// The handler may only touch what was ready before the signal came: the
// name sits in a fixed buffer, and the handler reads it only while armed.
char Pending[4096 * 3];
volatile sig_atomic_t Armed = 0;
bool Installed = false;

void OnSignal(int number) {
  if (Armed) unlink(Pending);
  signal(number, SIG_DFL);
  raise(number);
}

}  // namespace

void RemoveTemporaryOnInterrupt(const std::string& path) {
  Armed = 0;
  if (path.size() >= sizeof Pending) return;
  // The archive's names are Windows paths too: a backslash is a separator.
  for (size_t i = 0; i <= path.size(); i++) Pending[i] = path[i] == '\\' ? '/' : path[i];
  if (!Installed) {
    for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, OnSignal);
    Installed = true;
  }
  Armed = 1;
}

void ForgetTemporaryOnInterrupt() { Armed = 0; }

#endif
