/*
 * Finds and runs helper programs, waiting for each one to end. On Windows the arguments are joined
 * into one command line with QuoteWindowsArgument, and the child inherits a NUL handle as its
 * input and output. Elsewhere posix_spawn takes the argument vector as it is and opens /dev/null
 * on those descriptors. FindProgram searches the PATH for the path that RunProgram is then given.
 */
#include "kaz/io/run_tool.h"

#ifdef _WIN32
#include <windows.h>

#include "kaz/io/kaz_text.h"
#else
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

std::string QuoteWindowsArgument(const std::string& arg) {
  // Text without spaces, tabs, line breaks or quotes passes unchanged. An empty argument still
  // gets quotes, so it is not lost.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  // Backslashes are literal except in front of a quote, where each pair
  // stands for one; the closing quote counts as such a place.
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    // For a\"b, the one backslash before the quote becomes three and the quote follows, giving
    // "a\\\"b".
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text) {
  std::u16string u = Utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

std::string SystemReason(const char* what) {
  return std::string(what) + " (system error " + std::to_string((unsigned long)GetLastError()) + ")";
}

}  // namespace

std::string FindProgram(const std::string& name) {
  wchar_t found[MAX_PATH];
  // The answer is the path's length, or the buffer size needed when MAX_PATH is too small; that
  // second case is treated as not found.
  DWORD n = SearchPathW(nullptr, Wide(name).c_str(), L".exe", MAX_PATH, found, nullptr);
  if (n == 0 || n >= MAX_PATH) return std::string();
  std::u16string u(found, found + n);
  return Utf16ToUtf8(u);
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, bool showErrors,
               std::string* why) {
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + QuoteWindowsArgument(a);
  std::wstring commandLine = Wide(line);
  // The NUL handle is inheritable and CreateProcessW is told to inherit handles, so the child gets
  // its own copy, and ours is closed right after the start.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nothing;
  start.hStdOutput = nothing;
  start.hStdError = showErrors ? GetStdHandle(STD_ERROR_HANDLE) : nothing;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into the command line, which is why it is passed as a mutable buffer.
  BOOL started = CreateProcessW(Wide(program).c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &start, &process);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (!started) {
    *why = SystemReason("it could not be started");
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)code;
}

#else

std::string FindProgram(const std::string& name) {
  auto runnable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  // A name containing a slash is taken as a path and is not searched for.
  if (name.find('/') != std::string::npos) return runnable(name) ? name : std::string();
  const char* path = getenv("PATH");
  std::string folders = path ? path : "";
  // The loop runs up to start == size so that an empty last entry is tried. PATH "/bin:" checks
  // /bin/name and then ./name, and an empty or missing PATH checks only ./name.
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (runnable(candidate)) return candidate;
    start = end + 1;
  }
  return std::string();
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, bool showErrors,
               std::string* why) {
  std::vector<char*> argv;
  // The pointers point into args, which stays alive for the whole call.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // With showErrors, descriptor 2 is left as kaz's own standard error.
  if (!showErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // posix_spawn returns the error number itself rather than setting errno.
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    *why = std::string("it could not be started: ") + strerror(failed);
    return -1;
  }
  int status = 0;
  // A wait cut short by a signal is retried.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *why = std::string("waiting for it failed: ") + strerror(errno);
      return -1;
    }
  }
  if (!WIFEXITED(status)) {
    *why = "it was ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return -1;
  }
  return WEXITSTATUS(status);
}

#endif
