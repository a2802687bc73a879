// Damaged installers: every truncation of a small one and a few thousand
// seeded byte flips in its headers and data, run in child processes since
// damage may end a run through a fatal exit. Whatever the
// damage, the run must end normally (no crash, no sanitizer report, no
// hang), write nothing outside the destination, and leave no file whose
// bytes are not those of an entry that passed its check.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "extract/extract_session.h"
#include "support/fatal_finish.h"
#include "support/reporting.h"
#include "extract_test_support.h"
#include "platform/plat_process.h"

namespace {

struct Installer {
  std::vector<uint8_t> bytes;
  std::vector<BlockInfo> blocks;
  std::set<std::string> contents;  // every file's bytes
};

// A module in front (no signature in it), then an archive with a comment,
// folders, stored and compressed files, an empty one and Unicode names.
Installer MakeInstaller(bool solid) {
  Installer out;
  ArchiveWriter w;
  std::string module = Pattern(1500, 99);
  w.writeRaw(module.data(), module.size());
  StartArchive(w, solid ? FlagSolidArchive : 0);
  w.addComment("Title=Damaged\nSilent=1\n");
  auto add = [&](const EntryOptions& e, const std::string& data) {
    w.addEntry(e, data);
    if (!e.folder) out.contents.insert(data);
  };
  add(FolderEntry("d"), "");
  add(FileEntry("d\\a.txt"), "alpha alpha alpha\n");
  add(FileEntry("d\\sub\\b.bin", 0x33), Pattern(1800, 1));
  add(FileEntry("empty"), "");
  EntryOptions u = FileEntry("\xc3\xa9t\xc3\xa9\\\xe6\x97\xa5.txt", 0x31);
  u.nameForm = NameForm::Packed;
  add(u, Pattern(700, 2) + Pattern(700, 2));
  add(FileEntry("ro.txt", 0x30, 0x21), "read only");
  add(FileEntry("c.txt", 0x35), Pattern(900, 3));
  w.addEnd();
  out.bytes = w.bytes();
  out.blocks = w.blocks();
  return out;
}

// One damaged installer per case. Most runs end normally, so a child
// process works through the cases one after another; a case that ends the
// run through a fatal exit ends the child too, and the next child goes on
// with the case after it. The child reports over a pipe which case it is
// in, which it has finished, and what it found wrong.
struct Report {
  char kind;  // 'S' started, 'D' done, 'F' fatal exit, 'P' problem, 'E' all done
  int32_t index;
  char text[240];
};

class DamagedArchiveTest : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;
  fs::path base, inner, archive;
  std::set<std::string> contents;
  std::vector<std::string> problems;

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    base = scratch.path() / "base";
    inner = base / "dest" / "inner";
    archive = scratch.path() / "setup.bin";
  }

  static void Clear(const fs::path& p) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(p, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(p, ec);
  }

  // What the run left behind: only files below inner, each holding the
  // bytes of an entry. "" when sound.
  std::string checkTree() const {
    for (const std::string& p : TreeOf(base)) {
      if (p == "dest/" || p == "dest/inner/") continue;
      if (p.compare(0, 11, "dest/inner/") != 0) return "written outside: " + p;
      if (p.back() == '/') continue;
      fs::path file = base / fs::u8path(p);
      if (fs::is_symlink(file) || !fs::is_regular_file(file)) return "not a plain file: " + p;
      if (!contents.count(ReadPath(file))) return "file with bytes of no entry: " + p;
    }
    return "";
  }

  // Runs in the child: cases from `first` on, until all are done or one
  // ends the process.
  [[noreturn]] void childRun(const std::vector<std::vector<uint8_t>>& cases, size_t first, int fd) {
    static int reportFd;
    static int32_t current;
    reportFd = fd;
    auto send = [](char kind, int32_t index, const std::string& text) {
      Report r = {};
      r.kind = kind;
      r.index = index;
      snprintf(r.text, sizeof r.text, "%s", text.c_str());
      (void)!write(reportFd, &r, sizeof r);
    };
    for (size_t i = first; i < cases.size(); i++) {
      current = (int32_t)i;
      send('S', current, "");
      {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write((const char*)cases[i].data(), (std::streamsize)cases[i].size());
      }
      Clear(base);
      fs::create_directories(inner);
      // Every question is cancelled.
      TestUi.reset();
      TestUi.install();
      TestUi.onFinish = [] {
        Report r = {};
        r.kind = 'F';
        r.index = current;
        (void)!write(reportFd, &r, sizeof r);
      };
      alarm(30);
      if (chdir(inner.c_str()) != 0) _exit(100);
      bool completed = ExtractArchive(archive.c_str(), false);
      // A fatal failure ends the run the way the installer ends it.
      int32_t code = completed ? Errors.exitCode : FinishFatalFailure();
      if (chdir(scratch.path().c_str()) != 0) _exit(100);
      static const std::set<int> known = {0, 1, 2, 3, 5, 6, 8, 9, 255};
      static const std::set<int> fatalCodes = {2, 3, 5, 8, 9, 255};
      if (!(completed ? known : fatalCodes).count(code)) send('P', current, "exit code " + std::to_string(code));
      std::string problem = checkTree();
      if (!problem.empty()) send('P', current, problem);
      send('D', current, "");
    }
    send('E', -1, "");
    _exit(0);
  }

  // Runs every case; problems collects "case N: what".
  void runAll(const std::vector<std::vector<uint8_t>>& cases) {
    size_t next = 0;
    while (next < cases.size() && problems.size() < 10) {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      fflush(nullptr);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(fds[0]);
        childRun(cases, next, fds[1]);
      }
      close(fds[1]);
      int32_t started = -1;
      bool finished = false, allDone = false;
      Report r;
      while (read(fds[0], &r, sizeof r) == (ssize_t)sizeof r) {
        if (r.kind == 'S') started = r.index, finished = false;
        if (r.kind == 'D') finished = true;
        if (r.kind == 'P') problems.push_back("case " + std::to_string(r.index) + ": " + r.text);
        if (r.kind == 'E') allDone = true;
        if (r.kind == 'F') finished = true;
      }
      close(fds[0]);
      int status = 0;
      waitpid(child, &status, 0);
      if (allDone) break;
      if (started < 0) {
        problems.push_back("child died before its first case");
        break;
      }
      if (!finished) {
        problems.push_back("case " + std::to_string(started) + ": " +
                           (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                                : "ended without finishing, exit " +
                                                      std::to_string(WEXITSTATUS(status))));
      } else {
        // A fatal exit: look at what it left.
        static const std::set<int> fatalCodes = {2, 3, 5, 8, 9, 255};
        if (!WIFEXITED(status) || !fatalCodes.count(WEXITSTATUS(status)))
          problems.push_back("case " + std::to_string(started) + ": fatal exit with status " +
                             std::to_string(status));
        std::string problem = checkTree();
        if (!problem.empty()) problems.push_back("case " + std::to_string(started) + ": " + problem);
      }
      next = (size_t)started + 1;
    }
  }
};

TEST_F(DamagedArchiveTest, UndamagedInstallerExtractsCompletely) {
  for (bool solid : {false, true}) {
    Installer in = MakeInstaller(solid);
    contents = in.contents;
    runAll({in.bytes});
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(TreeOf(inner),
              (std::set<std::string>{"c.txt", "d/", "d/a.txt", "d/sub/", "d/sub/b.bin", "empty",
                                     "ro.txt", "\xc3\xa9t\xc3\xa9/", "\xc3\xa9t\xc3\xa9/\xe6\x97\xa5.txt"}));
  }
}

TEST_F(DamagedArchiveTest, EveryTruncationEndsCleanly) {
  for (bool solid : {false, true}) {
    Installer in = MakeInstaller(solid);
    contents = in.contents;
    // Cuts inside the module only show that no archive is found; a few do.
    size_t archiveStart = in.blocks.front().offset - 7;
    std::vector<std::vector<uint8_t>> cases;
    for (size_t cut = archiveStart - 4; cut < in.bytes.size(); cut++)
      cases.emplace_back(in.bytes.begin(), in.bytes.begin() + (long)cut);
    runAll(cases);
    for (const std::string& p : problems) ADD_FAILURE() << (solid ? "solid, " : "not solid, ") << p;
    problems.clear();
  }
}

TEST_F(DamagedArchiveTest, SeededByteFlipsInHeadersAndDataEndCleanly) {
  const int FlipsPerArchive = 1000;
  for (bool solid : {false, true}) {
    Installer in = MakeInstaller(solid);
    contents = in.contents;
    std::mt19937 random(solid ? 2024 : 7);
    std::vector<std::vector<uint8_t>> cases;
    std::vector<std::string> what;
    for (int i = 0; i < FlipsPerArchive; i++) {
      const BlockInfo& b = in.blocks[random() % in.blocks.size()];
      bool inHeader = b.dataSize == 0 || random() % 3 != 0;
      uint64_t at = inHeader ? b.offset + random() % b.headSize
                             : b.offset + b.headSize + random() % b.dataSize;
      uint8_t mask = (uint8_t)(1 + random() % 255);
      cases.push_back(in.bytes);
      cases.back()[at] ^= mask;
      what.push_back("byte " + std::to_string(at) + " ^ " + std::to_string(mask));
    }
    runAll(cases);
    for (const std::string& p : problems) {
      size_t index = std::stoul(p.substr(5));
      ADD_FAILURE() << (solid ? "solid, " : "not solid, ") << what[index] << ", " << p;
    }
    problems.clear();
  }
}

}  // namespace
#endif
