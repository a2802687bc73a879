// Start-up of the Linux installer: a one-file installer with a script, run
// silently (-s) into a fresh folder each time, against starting /bin/true.
// A run is timed from the spawn to the exit of the process (wall clock), so
// the figure bounds the time to the first extracted byte from above: the one
// file is 4 KiB, and all that follows its first byte is its own write, the
// close and the setting of its time.
//
//   RESULT startup ours=<runs/s> peer=<runs/s of /bin/true> ratio=<ours/peer>
//
// Best of KAZ_BENCH_STARTUP_RUNS (default 200) runs each, the two taking
// turns. The work folder is startup_bench.tmp in the current folder (or
// $KAZ_BENCH_DIR), removed at the end. The module and kaz are taken from
// beside the benchmark's folder (build/<flavour>/), or $KAZ_SFX and $KAZ_KAZ.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_util.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

fs::path Beside(const char* env, const char* name) {
  const char* v = getenv(env);
  if (v && *v) return v;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / name;
}

bool WriteText(const fs::path& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  return fclose(f) == 0 && ok;
}

// Seconds from spawning `argv` in `folder` to its exit; negative when it
// cannot be started or fails.
double TimedRun(const fs::path& folder, char* const* argv) {
  fs::path here = fs::current_path();
  fs::current_path(folder);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double start = bench::WallSeconds();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  double took = bench::WallSeconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  fs::current_path(here);
  return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

}  // namespace

int main() {
  const char* dirEnv = getenv("KAZ_BENCH_DIR");
  const char* runsEnv = getenv("KAZ_BENCH_STARTUP_RUNS");
  const int runs = runsEnv && *runsEnv ? atoi(runsEnv) : 200;
  fs::path work = fs::absolute(dirEnv && *dirEnv ? fs::path(dirEnv) : fs::path("startup_bench.tmp"));
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work / "src");

  fs::path module = Beside("KAZ_SFX", "kazsfx"), kaz = Beside("KAZ_KAZ", "kaz");
  if (!fs::exists(module) || !fs::exists(kaz)) {
    fprintf(stderr, "startup_bench: %s and %s are needed (build the native flavour)\n", module.c_str(), kaz.c_str());
    return 1;
  }
  std::string payload(4096, 'x');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = (char)('a' + i * 7 % 26);
  fs::path setup = work / "setup.run";
  if (!WriteText(work / "src" / "readme.txt", payload) ||
      !WriteText(work / "script.txt", "Title=Startup\nText=One file.\nPath=./app\n") ||
      system(("cd '" + (work / "src").string() + "' && '" + kaz.string() + "' a -z ../script.txt --sfx '" +
              module.string() + "' '" + setup.string() + "' . >/dev/null")
                 .c_str()) != 0) {
    fprintf(stderr, "startup_bench: cannot make the installer\n");
    return 1;
  }

  std::string setupPath = setup.string();
  char silent[] = "-s", truePath[] = "/bin/true";
  char* ours[] = {&setupPath[0], silent, nullptr};
  char* peer[] = {truePath, nullptr};
  double bestOurs = 1e30, bestPeer = 1e30;
  for (int run = 0; run < runs; ++run) {
    fs::path folder = work / ("run" + std::to_string(run));
    fs::create_directories(folder);
    double t = TimedRun(folder, ours);
    if (t < 0 || fs::file_size(folder / "app" / "readme.txt", ec) != payload.size()) {
      fprintf(stderr, "startup_bench: the installer failed in %s\n", folder.c_str());
      return 1;
    }
    if (t < bestOurs) bestOurs = t;
    t = TimedRun(folder, peer);
    if (t < 0) {
      fprintf(stderr, "startup_bench: /bin/true failed\n");
      return 1;
    }
    if (t < bestPeer) bestPeer = t;
    fs::remove_all(folder, ec);
  }
  printf("startup: installer %.2f ms, /bin/true %.2f ms (best of %d, wall clock, spawn to exit)\n", bestOurs * 1e3,
         bestPeer * 1e3, runs);
  printf("RESULT startup ours=%.1f peer=%.1f ratio=%.3f (runs/s)\n", 1 / bestOurs, 1 / bestPeer, bestPeer / bestOurs);
  fs::remove_all(work, ec);
  return 0;
}
