// The process: heap, exit, clock, version, command line, own path, current
// and temporary folders, last error.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include "platform/plat_process.h"
#include "platform/posix/posix_internal.h"

// A request for 0 bytes still gets a block of its own, as from HeapAlloc.
void* PlatHeapAlloc(size_t bytes) { return malloc(bytes != 0 ? bytes : 1); }
void* PlatHeapReAlloc(void* block, size_t bytes) { return realloc(block, bytes != 0 ? bytes : 1); }
void PlatHeapFree(void* block) { free(block); }

// calloc serves large blocks from fresh mappings, which it knows to be zero
// already: no page is touched until it is used.
void* PlatZeroedAlloc(size_t bytes) { return calloc(bytes != 0 ? bytes : 1, 1); }
void PlatZeroedFree(void* block) { free(block); }

// exit rather than _exit: stdio is flushed and atexit work (coverage data)
// still runs.
void PlatExitProcess(int code) { exit(code); }

uint32_t PlatTickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void PlatSleep(uint32_t milliseconds) {
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Not a Windows version at all, but non-zero so that every caller takes the
// UTF-16 name paths, which are the ones that keep names intact.
uint32_t PlatNtMajorVersion() { return 10; }

static char* commandLine = nullptr;

static bool NeedsQuotes(const char* argument) {
  return argument[0] == 0 || strpbrk(argument, " \t") != nullptr;
}

// The line is built at once, at its full length: a line cut short could
// hand a started program different arguments.
void PlatSetArguments(int argc, char** argv) {
  size_t length = 1;
  for (int i = 0; i < argc; i++) {
    if (argv[i] != nullptr) length += strlen(argv[i]) + 3;
  }
  char* line = (char*)malloc(length);
  if (line == nullptr) return;
  char* p = line;
  for (int i = 0; i < argc; i++) {
    if (argv[i] == nullptr) continue;
    if (p != line) *p++ = ' ';
    bool quote = NeedsQuotes(argv[i]);
    if (quote) *p++ = '"';
    size_t n = strlen(argv[i]);
    memcpy(p, argv[i], n);
    p += n;
    if (quote) *p++ = '"';
  }
  *p = 0;
  free(commandLine);
  commandLine = line;
}

const char* PlatCommandLine() { return commandLine != nullptr ? commandLine : ""; }

// The system hands main its arguments as they were given.
const char* const* PlatArgumentsU(int argc, char** argv, int* count) {
  *count = argc;
  return argv;
}

uint32_t PlatProcessId() { return (uint32_t)getpid(); }

void PlatOpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as the ones below it are open.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened > 2) close(opened);
  }
}

bool PlatModulePath(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", out, size);
  if (n <= 0 || (size_t)n >= size) {  // a full buffer may be a cut path
    out[0] = 0;
    return false;
  }
  out[n] = 0;
  return true;
}

bool PlatGetCurrentDir(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  if (getcwd(out, size) != nullptr) return true;
  out[0] = 0;
  return false;
}

bool PlatSetCurrentDir(const char* name) {
  char path[PosixPathSize];
  return ToSystemPath(name, path, sizeof(path)) && chdir(path) == 0;
}

bool PlatGetTempDir(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || dir[0] == 0) dir = "/tmp";
  size_t length = strlen(dir);
  bool addSlash = dir[length - 1] != '/';
  if (length + (addSlash ? 1 : 0) >= size) {
    out[0] = 0;
    return false;
  }
  memcpy(out, dir, length);
  if (addSlash) out[length++] = '/';
  out[length] = 0;
  return true;
}

uint32_t PlatGetLastError() { return (uint32_t)errno; }
void PlatSetLastError(uint32_t value) { errno = (int)value; }

void PlatErrorTextU(uint32_t code, char* out, size_t size) {
  const char* text = strerror((int)code);
  if (text != nullptr && text[0] != 0)
    snprintf(out, size, "%s", text);
  else
    snprintf(out, size, "error %u", (unsigned)code);
}
