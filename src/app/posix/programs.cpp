// Linux side of starting programs, folders made for one run, and Ctrl-C.
// Programs are started with posix_spawn and an argument vector, never
// through a shell: the parameters are split at spaces, double quotes
// grouping. A file that is not executable is a document and is opened with
// xdg-open, as the Windows shell opens documents with their program.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "app/app_platform.h"
#include "app/arguments.h"
#include "app/posix/program_kind.h"
#include "support/reporting.h"
#include "platform/posix/posix_internal.h"

extern char** environ;

namespace {

enum : int { MaxArguments = ScriptLineSize / 2 + 4 };

bool IsExecutableFile(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

// A bare program name is looked up in PATH. Empty entries, which would
// mean the current folder, are skipped: the current folder is the
// destination, and a name there is started only when written as a path.
bool FindInPath(const char* name, char* out, size_t size) {
  const char* path = getenv("PATH");
  if (!path || !path[0]) path = "/usr/local/bin:/usr/bin:/bin";
  size_t nameLength = strlen(name);
  for (const char* p = path; *p;) {
    const char* end = strchr(p, ':');
    size_t length = end ? (size_t)(end - p) : strlen(p);
    if (length > 0 && length + 1 + nameLength < size) {
      memcpy(out, p, length);
      out[length] = '/';
      memcpy(out + length + 1, name, nameLength + 1);
      if (IsExecutableFile(out)) return true;
    }
    if (!end) break;
    p = end + 1;
  }
  out[0] = 0;
  return false;
}

// The "#!" line of a file, read as the system reads it: the interpreter's
// path, then at most one argument (the rest of the line).
bool ReadInterpreterLine(const char* path, Program* program) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[256];
  ssize_t got;
  do {
    got = read(fd, line, sizeof line - 1);
  } while (got < 0 && errno == EINTR);
  close(fd);
  if (got < 3 || line[0] != '#' || line[1] != '!') return false;
  line[got] = 0;
  char* end = strchr(line, '\n');
  if (!end) return false;  // a line this long is no interpreter line
  *end = 0;
  char* p = line + 2;
  while (*p == ' ' || *p == '\t') p++;
  char* interpreter = p;
  while (*p && *p != ' ' && *p != '\t') p++;
  if (*p) *p++ = 0;
  while (*p == ' ' || *p == '\t') p++;
  char* argument = p;
  size_t length = strlen(argument);
  while (length > 0 && (argument[length - 1] == ' ' || argument[length - 1] == '\t' ||
                        argument[length - 1] == '\r'))
    argument[--length] = 0;
  if (interpreter[0] != '/') return false;
  snprintf(program->interpreter, sizeof program->interpreter, "%s", interpreter);
  snprintf(program->interpreterArgument, sizeof program->interpreterArgument, "%s", argument);
  return true;
}

bool Spawn(const char* program, char** argv, pid_t* pid) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  // The started program begins with no signal blocked and Ctrl-C at its
  // default, whatever this process has set up.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int result = posix_spawn(pid, program, nullptr, &attr, argv, environ);
  if (result == ENOEXEC) {
    // A script without a "#!" line runs under the shell, as the shells and
    // execvp run it.
    char* shellArgs[MaxArguments + 2];
    int n = 0;
    shellArgs[n++] = (char*)"sh";
    shellArgs[n++] = (char*)program;
    for (int i = 1; argv[i] && n < MaxArguments + 1; i++) shellArgs[n++] = argv[i];
    shellArgs[n] = nullptr;
    result = posix_spawn(pid, "/bin/sh", nullptr, &attr, shellArgs, environ);
  }
  posix_spawnattr_destroy(&attr);
  return result == 0;
}

bool Ended(pid_t pid, int32_t* exitCode) {
  int status;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r == pid || (r < 0 && errno == ECHILD);
}

void BreakHandler(int) {
  // Only a store: the run looks at the status at its next check.
  SetRunStatus(BreakRequested);
}

}  // namespace

// What a file part names: an executable file (by its path, or a bare name
// found in PATH); a script with a "#!" line, which runs through its
// interpreter also when the archive could not keep its executable mark (the
// archive stores Windows attributes only); or any other existing file, a
// document.
ProgramKind ResolveProgram(const char* file, Program* program) {
  program->kind = NoProgram;
  char path[PosixPathSize];
  if (!ToSystemPath(file, path, sizeof path) || !path[0]) return NoProgram;
  if (!strchr(path, '/')) {
    if (FindInPath(path, program->path, sizeof program->path)) program->kind = Executable;
    return program->kind;
  }
  struct stat st;
  if (stat(path, &st) != 0) return NoProgram;
  memcpy(program->path, path, strlen(path) + 1);
  if (S_ISREG(st.st_mode) && access(path, X_OK) == 0)
    program->kind = Executable;
  else if (S_ISREG(st.st_mode) && ReadInterpreterLine(path, program))
    program->kind = Script;
  else
    program->kind = Document;
  return program->kind;
}


bool AppStartProgram(const char* file, const char* parameters, const char* /*verb*/,
                     bool /*allowErrorUi*/, AppProcess* process) {
  // The "Install" verb of setup information files has no meaning here.
  process->handle = 0;
  process->exitCode = -1;
  static Program program;
  if (ResolveProgram(file, &program) == NoProgram) return false;

  static char buffer[ScriptLineSize + 8];
  static char* argv[MaxArguments + 4];
  static char opener[PosixPathSize];
  const char* run = program.path;
  int n = 0;
  switch (program.kind) {
    case Document:
      // A document's parameters mean nothing to the program that opens it.
      if (!FindInPath("xdg-open", opener, sizeof opener)) return false;
      run = opener;
      argv[n++] = (char*)"xdg-open";
      argv[n++] = program.path;
      break;
    case Script:
      run = program.interpreter;
      argv[n++] = program.interpreter;
      if (program.interpreterArgument[0]) argv[n++] = program.interpreterArgument;
      argv[n++] = program.path;
      n += SplitArguments(parameters, buffer, sizeof buffer, argv + n, MaxArguments - n);
      break;
    default:
      argv[n++] = program.path;
      n += SplitArguments(parameters, buffer, sizeof buffer, argv + n, MaxArguments - n);
      break;
  }
  argv[n] = nullptr;
  pid_t pid;
  if (!Spawn(run, argv, &pid)) return false;
  process->handle = (intptr_t)pid;
  return true;
}

// A new process is ready at once as far as anyone on Linux can tell.
void AppWaitForInputIdle(const AppProcess*, uint32_t) {}

bool AppWaitForExit(AppProcess* process, uint32_t ms) {
  pid_t pid = (pid_t)process->handle;
  if (pid <= 0 || Ended(pid, &process->exitCode)) return true;
  struct timespec step = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  nanosleep(&step, nullptr);  // Ctrl-C may cut it short; the caller asks again
  return Ended(pid, &process->exitCode);
}

void AppDropOneMessage() {}

// A program not awaited goes on by itself; it is not this process's to end.
void AppReleaseProcess(AppProcess* process) { process->handle = 0; }

// Linux has no ".exe": a file that runs by itself (executable, or a script
// with its "#!" line) is the case that needs no pause.
bool AppIsProgramFile(const char* file) {
  static Program program;
  ProgramKind kind = ResolveProgram(file, &program);
  return kind == Executable || kind == Script;
}

// Nothing deletes files at the next start on Linux; a moved-aside item
// stays until someone removes it.
void AppDeleteAtRestart(const char*) {}

int AppCreatePrivateFolder(const char* name) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof path)) return 2;
  if (mkdir(path, 0700) == 0) return 0;
  return errno == EEXIST ? 1 : 2;
}

void AppInstallBreakHandler() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = BreakHandler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a question waiting for input returns at once. After the
  // first Ctrl-C the default comes back, so a second one ends the process.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
}
