// The kaz program itself: one run of kaz a and kaz l, usage and exit codes.
// The program is found in $KAZ_BUILD (set by the test script) or next to
// this test program.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kaz/cli/cmd_add.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/io/interrupt_cleanup.h"
#include "kaz/io/output_file.h"
#include "kaz_test_util.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

#ifdef _WIN32
const char ProgramName[] = "kaz.exe";
#else
const char ProgramName[] = "kaz";
#endif

fs::path KazProgram() {
  if (const char* build = std::getenv("KAZ_BUILD")) {
    fs::path p = fs::path(build) / ProgramName;
    if (fs::exists(p)) return p;
  }
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  fs::path here = fs::path(std::wstring(self, n)).parent_path();
#else
  std::error_code ec;
  fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
#endif
  fs::path p = here / ProgramName;
  return fs::exists(p) ? p : fs::path();
}

// Runs kaz with the arguments (quoted here), output into files; returns the
// exit code.
int RunKaz(const std::string& arguments, const fs::path& out, const fs::path& err) {
  fs::path program = KazProgram();
  std::string command = "\"" + program.string() + "\" " + arguments + " >\"" + out.string() + "\" 2>\"" +
                        err.string() + "\"";
#ifdef _WIN32
  // cmd /c strips the outer quotes of a line that starts with one.
  command = "\"" + command + "\"";
#endif
  int status = std::system(command.c_str());
#ifdef _WIN32
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The extracted folder that holds `name`, wherever the stored paths put it;
// empty when there is none.
fs::path FolderHolding(const fs::path& dest, const char* name) {
  fs::path got;
  for (const auto& f : fs::recursive_directory_iterator(dest))
    if (f.path().filename() == name) got = f.path().parent_path();
  return got;
}

class KazProgramTest : public testing::Test {
 protected:
  ScratchFolder scratch;
  fs::path out, err;

  void SetUp() override {
    if (KazProgram().empty()) GTEST_SKIP() << "kaz program not found";
    out = scratch.path() / "stdout.txt";
    err = scratch.path() / "stderr.txt";
  }
  // What kaz printed, with Windows' text-mode line ends made plain.
  std::string output() const {
    std::string text = ScratchFolder::Read(out.string());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }
  std::string errors() const { return ScratchFolder::Read(err.string()); }
  std::string quoted(const fs::path& p) const { return "\"" + p.string() + "\""; }
};

TEST_F(KazProgramTest, AddThenListAFolder) {
  fs::path tree = scratch.path() / "data";
  WriteFile(tree / "a.txt", "alpha");
  WriteFile(tree / "sub" / "b.txt", std::string(5000, 'b'));
  ASSERT_TRUE(SetModified(tree / "a.txt", FileTimeOf(1600000001, 1234567)));
  fs::path archive = scratch.path() / "data.kaz";
  ASSERT_EQ(RunKaz("a -m3 " + quoted(archive) + " " + quoted(tree), out, err), 0) << errors();
  ASSERT_EQ(RunKaz("l -v " + quoted(archive), out, err), 0) << errors();
  std::string listing = output();
  // The stored path is the one given: the scratch folder's, without its root.
  for (const char* name : {"data\\a.txt", "data\\sub\\b.txt", "data\\sub"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  EXPECT_NE(listing.find("5000"), std::string::npos) << listing;
  EXPECT_NE(listing.find(":41.1234567"), std::string::npos) << "seconds and fraction\n" << listing;
}

// The three other forms of kaz l: the short table (one line an entry, at
// most 100 columns for a short name, the system's separator, time to the
// minute, the mode where the entry was made on Unix), bare names, and JSON
// whose strings are escaped.
TEST_F(KazProgramTest, ListingForms) {
  fs::path tree = scratch.path() / "data";
  WriteFile(tree / "a.txt", std::string(1000, 'a'));
#ifdef _WIN32
  const std::string odd = "odd name.txt", oddShown = odd, oddJson = odd;
#else
  // A quote and a tab: escaped in JSON, never sent raw to the terminal.
  const std::string odd = "q\"uote\td.txt", oddShown = "q\"uote?d.txt", oddJson = "q\\\"uote\\u0009d.txt";
#endif
  WriteFile(tree / odd, "x");
  ASSERT_TRUE(SetModified(tree / "a.txt", FileTimeOf(1600000001, 1234567)));
  fs::path archive = scratch.path() / "data.kaz";
  ASSERT_EQ(RunKaz("a " + quoted(archive) + " " + quoted(tree), out, err), 0) << errors();
  std::string stored = StoredNameFor(tree.string()), shown = stored, slashed = stored;
  for (char& c : slashed)
    if (c == '\\') c = '/';
#ifndef _WIN32
  shown = slashed;
#endif
  const std::string sep(1, shown.find('/') != std::string::npos ? '/' : '\\');

  ASSERT_EQ(RunKaz("l " + quoted(archive), out, err), 0) << errors();
  std::string listing = output();
  EXPECT_NE(listing.find(shown + sep + "a.txt\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(shown + sep + "\n"), std::string::npos) << "a folder ends in the separator\n" << listing;
  EXPECT_EQ(listing.find(":41."), std::string::npos) << "minutes only\n" << listing;
  EXPECT_EQ(listing.find("times"), std::string::npos) << listing;
  // Every column before the name fits in 64 characters.
  for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = listing.substr(at, end - at);
    if (line.find(shown) != std::string::npos && line.compare(0, 9, "Archive: ") != 0) {
      EXPECT_LE(line.find(shown), 64u) << line;
    }
  }
#ifndef _WIN32
  EXPECT_NE(listing.find("\n-rw"), std::string::npos) << "the Unix mode\n" << listing;
  EXPECT_NE(listing.find("\ndrw"), std::string::npos) << "the Unix mode\n" << listing;
#endif

  ASSERT_EQ(RunKaz("l -b " + quoted(archive), out, err), 0) << errors();
  EXPECT_EQ(output(), shown + "\n" + shown + sep + "a.txt\n" + shown + sep + oddShown + "\n");

  ASSERT_EQ(RunKaz("l --json " + quoted(archive), out, err), 0) << errors();
  std::string json = output();
  EXPECT_NE(json.find("\"name\": \"" + slashed + "/" + oddJson + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"size\": 1000, "), std::string::npos) << json;
  EXPECT_NE(json.find("\"folder\": true"), std::string::npos) << json;
  EXPECT_EQ(std::count(json.begin(), json.end(), '{'), 4) << json;
}

TEST_F(KazProgramTest, UsageAndFailuresHaveExitCodes) {
  EXPECT_EQ(RunKaz("", out, err), 2);
  EXPECT_NE(errors().find("usage"), std::string::npos);
  EXPECT_EQ(RunKaz("--help", out, err), 0);
  EXPECT_NE(output().find("kaz a"), std::string::npos);
  EXPECT_EQ(RunKaz("a -h", out, err), 0);
  EXPECT_NE(output().find("--sfx"), std::string::npos);
  EXPECT_EQ(RunKaz("a -m9 x.kaz y", out, err), 2);
  EXPECT_EQ(RunKaz("frobnicate", out, err), 2);
  fs::path notArchive = scratch.path() / "plain.txt";
  WriteFile(notArchive, "not an archive");
  EXPECT_NE(RunKaz("l " + quoted(notArchive), out, err), 0);
  EXPECT_NE(errors().find("unknown format or damaged"), std::string::npos) << errors();
  EXPECT_EQ(RunKaz("l " + quoted(scratch.path() / "absent.kaz"), out, err), 6);
  EXPECT_NE(errors().find("Cannot open"), std::string::npos) << errors();
}

TEST_F(KazProgramTest, EncryptedArchivesRoundTripThroughEveryCommand) {
  fs::path tree = scratch.path() / "data";
  const std::string big = std::string(30000, 'x') + "tail";
  WriteFile(tree / "a.txt", big);
  WriteFile(tree / "b.bin", std::string(1001, '\x7f'));
  fs::path comment = scratch.path() / "comment.txt";
  WriteFile(comment, "Title=Hidden\r\n");
  // Passwords typed at the prompts: kaz a asks twice.
  fs::path typed = scratch.path() / "typed.txt", differ = scratch.path() / "differ.txt";
  fs::path nothing = scratch.path() / "nothing.txt";
  WriteFile(typed, "typed-pw\ntyped-pw\n");
  WriteFile(differ, "one\ntwo\n");
  WriteFile(nothing, "");
  const std::string password = "a-password-long-enough-for-both-modes-to-differ";
  fs::path wrongThenRight = scratch.path() / "retry.txt", wrongThrice = scratch.path() / "wrong.txt";
  WriteFile(wrongThenRight, "guess\n" + password + "\n");
  WriteFile(wrongThrice, "one\ntwo\nthree\n" + password + "\n");
  fs::path archive = scratch.path() / "enc.kaz";
  fs::path dest = scratch.path() / "dest";
  struct Case {
    const char* what;
    std::string add;      // kaz a options ({} for the archive and the tree follow)
    std::string command;  // the second command, the archive name follows
    std::string after;    // what follows the archive name
    int exitCode;
    const char* shown;    // in its output or errors
  } cases[] = {
      {"stored, tested", "-m0 -p" + password, "t -p" + password, "", 0, "All OK"},
      {"compressed 36, extracted", "-m3 --crypt-version 36 -p" + password, "x -p" + password,
       " " + quoted(dest), 0, "Extracting "},
      {"solid with hidden headers, listed", "-m5 -s -z " + quoted(comment) + " -hp" + password,
       "l -p" + password, "", 0, "Title=Hidden"},
      {"hidden headers, prompt ended", "-m3 -hp" + password, "l", " <" + quoted(nothing), 255, "Enter password"},
      // Given on the command line, a wrong password is refused at once.
      {"hidden headers, wrong password", "-m3 -hp" + password, "x -pwrong", " " + quoted(dest), 3,
       "Wrong password for "},
      {"entries, wrong password", "-m3 -p" + password, "t -pwrong", "", 3, "Wrong password for "},
      // Typed at the prompt, it is asked for again, three times in all.
      {"entries, typed wrong then right", "-m3 -p" + password, "x -p", " " + quoted(dest) + " <" + quoted(wrongThenRight),
       0, "Wrong password for "},
      {"hidden headers, typed wrong then right", "-m3 -hp" + password, "t", " <" + quoted(wrongThenRight), 0,
       "All OK"},
      {"entries, typed wrong three times", "-m3 -p" + password, "x", " " + quoted(dest) + " <" + quoted(wrongThrice),
       3, "Wrong password for "},
      {"entries listed without a password", "-m3 -p" + password, "l -v", " <" + quoted(nothing), 0, "encrypted"},
      {"password typed twice", "-m0 -p <" + quoted(typed), "t -ptyped-pw", "", 0, "All OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dest);
    fs::remove(archive);
    std::string add = c.add, tail;
    size_t input = add.find(" <");
    if (input != std::string::npos) {
      tail = add.substr(input);
      add = add.substr(0, input);
    }
    ASSERT_EQ(RunKaz("a " + add + " " + quoted(archive) + " " + quoted(tree) + tail, out, err), 0) << errors();
    EXPECT_EQ(RunKaz(c.command + " " + quoted(archive) + c.after, out, err), c.exitCode) << errors();
    EXPECT_NE((output() + errors()).find(c.shown), std::string::npos) << output() << errors();
    EXPECT_EQ(errors().find(password), std::string::npos) << "a password is never shown";
    // The stored names carry the scratch folder's path.
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file()) found.push_back(ScratchFolder::Read(it->path().string()));
    bool extracted = c.command[0] == 'x' && c.exitCode == 0;
    EXPECT_EQ(found.size(), extracted ? 2u : 0u);
    if (extracted) {
      EXPECT_TRUE(found[0] == big || found[1] == big);
    }
  }
  // Answers that differ make no archive.
  fs::remove(archive);
  EXPECT_EQ(RunKaz("a -p " + quoted(archive) + " " + quoted(tree) + " <" + quoted(differ), out, err), 2);
  EXPECT_NE(errors().find("the passwords differ"), std::string::npos) << errors();
  EXPECT_FALSE(fs::exists(archive));
}

// Names only letter case tells apart are one file on Windows: kaz a warns
// once per pair, stores both and keeps exit code 0.
TEST_F(KazProgramTest, NamesDifferingOnlyInCaseAreWarnedAbout) {
#ifdef _WIN32
  GTEST_SKIP() << "this file system keeps one of the two names";
#endif
  fs::path tree = scratch.path() / "site";
  for (const char* name : {"Index.html", "index.html", "a.txt", "A.TXT", "\xc3\x84rger.txt", "\xc3\xa4rger.txt",
                           "Docs/x", "docs/x", "plain.txt", "other.txt"})
    WriteFile(tree / name, name);
  fs::path archive = scratch.path() / "site.kaz";
  ASSERT_EQ(RunKaz("a " + quoted(archive) + " " + quoted(tree), out, err), 0) << errors();
  std::vector<std::string> warnings;
  std::istringstream lines(errors());
  for (std::string line; std::getline(lines, line);)
    if (line.find("differ only in case") != std::string::npos) warnings.push_back(line);
  // The folders clash, and so do the files in them; the stored names carry
  // the scratch folder's path before site/.
  const char* const pairs[][2] = {{"Docs", "docs"}, {"Docs/x", "docs/x"}, {"A.TXT", "a.txt"},
                                  {"Index.html", "index.html"}, {"\xc3\x84rger.txt", "\xc3\xa4rger.txt"}};
  ASSERT_EQ(warnings.size(), 5u) << errors();
  for (const auto& pair : pairs) {
    std::string first = std::string("site/") + pair[0] + " and ", second = std::string("site/") + pair[1] + " differ";
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::string& w) {
                              return w.rfind("Warning: ", 0) == 0 && w.find(first) != std::string::npos &&
                                     w.find(second) != std::string::npos &&
                                     w.find("on Windows they are one file") != std::string::npos;
                            }),
              1)
        << pair[0] << "\n" << errors();
  }
  ASSERT_EQ(RunKaz("l -b " + quoted(archive), out, err), 0) << errors();
  EXPECT_NE(output().find("site/Index.html\n"), std::string::npos) << output();
  EXPECT_NE(output().find("site/index.html\n"), std::string::npos) << output();
}

// Files compressed as PPM blocks come back through kaz x (the installer's
// extraction code) and kaz t, solid or not, at the default and at a small
// model that must restart; bad orders are refused.
TEST_F(KazProgramTest, PpmArchivesRoundTrip) {
  fs::path tree = scratch.path() / "ppm";
  std::string text, binary;
  for (uint32_t i = 0, seed = 5; text.size() < 400000; ++i) {
    seed = seed * 1103515245 + 12345;
    static const char* const words[] = {"model ", "context ", "escape\n", "order ", "the ", "installer "};
    text += words[(seed >> 16) % 6];
  }
  for (uint32_t i = 0; binary.size() < 150000; ++i) binary += std::string((const char*)&i, 4) + '\0' + (char)(i * 7);
  const std::string files[][2] = {{"text.txt", text}, {"records.bin", binary}, {"small.txt", "ppm"},
                                  {"empty.bin", ""}, {"again.txt", text.substr(1000, 100000)}};
  for (const auto& f : files) WriteFile(tree / f[0], f[1]);
  fs::path archive = scratch.path() / "ppm.kaz";
  fs::path dest = scratch.path() / "dest";
  for (const char* options : {"-mppm", "-mppm -s", "-mppm:3:1 -s", "-mppm:64:2"}) {
    SCOPED_TRACE(options);
    fs::remove_all(dest);
    fs::remove(archive);
    ASSERT_EQ(RunKaz(std::string("a ") + options + " " + quoted(archive) + " " + quoted(tree), out, err), 0)
        << errors();
    EXPECT_EQ(RunKaz("t " + quoted(archive), out, err), 0) << output() << errors();
    ASSERT_EQ(RunKaz("x " + quoted(archive) + " " + quoted(dest), out, err), 0) << output() << errors();
    for (const auto& f : files) {
      std::vector<std::string> found;
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
           it.increment(ec))
        if (it->is_regular_file() && it->path().filename() == f[0])
          found.push_back(ScratchFolder::Read(it->path().string()));
      ASSERT_EQ(found.size(), 1u) << f[0];
      EXPECT_TRUE(found[0] == f[1]) << f[0];
    }
  }
  EXPECT_LT(fs::file_size(archive), text.size() / 3);
  for (const char* bad : {"-mppm:1", "-mppm:65", "-mppm:6:0", "-mppm:6:257", "-mppmx", "-mppm:6:16:1", "-mppm:"})
    EXPECT_EQ(RunKaz(std::string("a ") + bad + " " + quoted(archive) + " " + quoted(tree), out, err), 2) << bad;
}

// A PPM header asking for more model memory than the process may have: the
// extraction ends with the memory error's exit code, not a damaged-data one.
// (Address space limits do not mix with the sanitizers' shadow memory.)
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
TEST_F(KazProgramTest, PpmModelMemoryThatCannotBeHadIsAMemoryError) {
  fs::path tree = scratch.path() / "big";
  WriteFile(tree / "a.txt", std::string(5000, 'a') + "model memory");
  fs::path archive = scratch.path() / "big.kaz";
  ASSERT_EQ(RunKaz("a -mppm:6:256 " + quoted(archive) + " " + quoted(tree), out, err), 0) << errors();
  std::string command = "ulimit -v 200000; \"" + KazProgram().string() + "\" t " + quoted(archive) + " >\"" +
                        out.string() + "\" 2>\"" + err.string() + "\"";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 8) << output() << errors();
  EXPECT_EQ(RunKaz("t " + quoted(archive), out, err), 0) << output() << errors();
}
#endif

}  // namespace

namespace {

// x86-like code: common instructions, and calls and jumps to a few hundred
// routines, so their operands repeat once made absolute.
std::string CodeLike(size_t size) {
  std::mt19937 rng(77);
  std::vector<uint32_t> routines(300);
  for (auto& r : routines) r = rng() % (uint32_t)size;
  std::string b("\x7f" "ELF\x02\x01\x01", 7);
  b.resize(18, '\0');
  b += std::string("\x3e\x00", 2);  // x86-64
  b.resize(64, '\0');
  const char* plain[] = {"\x48\x89\xe5", "\x55", "\xc3", "\x48\x83\xec\x20", "\x31\xc0"};
  while (b.size() + 5 < size) {
    uint32_t r = rng() % 100;
    if (r < 10) {
      int32_t rel = (int32_t)(routines[rng() % routines.size()] - (uint32_t)(b.size() + 5));
      b += r < 8 ? '\xe8' : '\xe9';
      for (int k = 0; k < 4; ++k) b += (char)((uint32_t)rel >> (8 * k));
    } else {
      b += plain[r % 5];
    }
  }
  return b;
}

TEST_F(KazProgramTest, X86FilterRoundTripsAndPacksCodeSmaller) {
  fs::path tree = scratch.path() / "data";
  const std::string code = CodeLike(200000), text = std::string(20000, 't');
  WriteFile(tree / "prog", code);
  WriteFile(tree / "other", code.substr(0, 150000) + "x");
  WriteFile(tree / "text", text);
  struct Case {
    const char* options;
    bool filtered;
  } cases[] = {{"-m4", true}, {"-m5 -s", true}, {"-m2 -f", true}, {"-m4 -f-", false}, {"-m2", false}};
  uintmax_t filteredSize = 0, plainSize = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    fs::path archive = scratch.path() / "f.kaz", dest = scratch.path() / "dest";
    fs::remove(archive);
    fs::remove_all(dest);
    ASSERT_EQ(RunKaz(std::string("a ") + c.options + " " + quoted(archive) + " " + quoted(tree), out, err), 0)
        << errors();
    ASSERT_EQ(RunKaz("x " + quoted(archive) + " " + quoted(dest), out, err), 0) << errors();
    fs::path got = FolderHolding(dest, "prog");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(ScratchFolder::Read((got / "prog").string()), code);
    EXPECT_EQ(ScratchFolder::Read((got / "other").string()), code.substr(0, 150000) + "x");
    EXPECT_EQ(ScratchFolder::Read((got / "text").string()), text);
    if (std::string(c.options) == "-m4") filteredSize = fs::file_size(archive);
    if (std::string(c.options) == "-m4 -f-") plainSize = fs::file_size(archive);
  }
  EXPECT_LT(filteredSize, plainSize);
}

}  // namespace

namespace {

// Past one filter block (240 KiB for code), solid and not: the installer's
// extraction path (reader, data pipe, CRC) gives every file back.
TEST_F(KazProgramTest, FilteredFilesLargerThanOneBlockExtract) {
  fs::path tree = scratch.path() / "big";
  const std::string code = CodeLike(700000), code2 = CodeLike(300001);
  WriteFile(tree / "prog", code);
  WriteFile(tree / "prog2", code2);
  for (const char* options : {"-m5", "-m4 -s"}) {
    SCOPED_TRACE(options);
    fs::path archive = scratch.path() / "big.kaz", dest = scratch.path() / "bigdest";
    fs::remove(archive);
    fs::remove_all(dest);
    ASSERT_EQ(RunKaz(std::string("a ") + options + " " + quoted(archive) + " " + quoted(tree), out, err), 0)
        << errors();
    ASSERT_EQ(RunKaz("t " + quoted(archive), out, err), 0) << output() << errors();
    ASSERT_EQ(RunKaz("x " + quoted(archive) + " " + quoted(dest), out, err), 0) << errors();
    fs::path got = FolderHolding(dest, "prog");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(ScratchFolder::Read((got / "prog").string()), code);
    EXPECT_EQ(ScratchFolder::Read((got / "prog2").string()), code2);
  }
}

}  // namespace

namespace {

// kaz a never costs the user a file: a name that is no archive is refused
// unless forced, and a run without input writes nothing. Each row starts
// from a fresh target file and runs one command.
struct KeepCase {
  const char* name;
  const char* existing;  // the target's bytes before the run; null: absent
  const char* options;
  const char* inputs;    // relative to the scratch folder
  int exitCode;
  bool targetKept;       // the target holds `existing` afterwards (or is still absent)
};

const KeepCase KeepCases[] = {
    {"forgotten archive name", "my notes", "", "tree", 2, true},
    {"archive of itself", "my notes", "", "target", 2, true},
    {"forced over a file", "my notes", "--force", "tree", 0, false},
    {"forced, short switch", "my notes", "-F", "tree", 0, false},
    {"empty file is replaced", "", "", "tree", 0, false},
    {"no input exists", nullptr, "", "absent", 2, true},
    {"no input exists, archive there", nullptr, "", "absent", 2, true},
    {"some input exists", nullptr, "", "absent tree", 1, false},
};

}  // namespace

TEST_F(KazProgramTest, AddNeverDestroysAFile) {
  WriteFile(scratch.path() / "tree" / "a.txt", "alpha");
  for (const KeepCase& c : KeepCases) {
    SCOPED_TRACE(c.name);
    fs::path target = scratch.path() / "target";
    fs::remove_all(target);
    if (c.existing) WriteFile(target, c.existing);
    std::string inputs;
    for (std::string rest = c.inputs; !rest.empty();) {
      size_t space = rest.find(' ');
      inputs += " " + quoted(scratch.path() / rest.substr(0, space));
      rest = space == std::string::npos ? "" : rest.substr(space + 1);
    }
    EXPECT_EQ(RunKaz(std::string("a ") + c.options + " " + quoted(target) + inputs, out, err), c.exitCode)
        << errors();
    if (c.targetKept && c.existing)
      EXPECT_EQ(ScratchFolder::Read(target.string()), c.existing);
    else if (c.targetKept)
      EXPECT_FALSE(fs::exists(target));
    else
      EXPECT_EQ(RunKaz("t " + quoted(target), out, err), 0) << errors();
    for (const auto& f : fs::directory_iterator(scratch.path()))
      EXPECT_EQ(f.path().filename().string().find("target.tmp"), std::string::npos) << f.path();
  }
}

// What the user gets wrong on the command line of x, t and l: one line that
// says what, and the exit code of its kind.
TEST_F(KazProgramTest, ExtractAndTestExplainWhatTheyCannotUse) {
  WriteFile(scratch.path() / "plain.txt", "not an archive");
  fs::create_directories(scratch.path() / "folder");
  struct {
    std::string arguments;
    int exitCode;
    const char* says;
  } cases[] = {
      {"x -h", 0, "--links"},
      {"t --help", 0, "--keep-special-bits"},
      {"x --bogus a.kaz", 2, "unknown option --bogus"},
      {"l --bogus a.kaz", 2, "unknown option --bogus"},
      {"a --bogus a.kaz b", 2, "unknown option --bogus"},
      {"frobnicate", 2, "unknown command"},
      {"x " + quoted(scratch.path() / "plain.txt"), 2, "is not a Kaz archive"},
      {"t " + quoted(scratch.path() / "plain.txt"), 2, "is not a Kaz archive"},
      {"x " + quoted(scratch.path() / "absent.kaz"), 6, "cannot open"},
      {"t " + quoted(scratch.path() / "folder"), 6, "it is a folder"},
      {"--version", 0, "kaz "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(RunKaz(c.arguments, out, err), c.exitCode);
    std::string said = output() + errors();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (c.exitCode != 0) {
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
}

#ifdef _WIN32
// What the console control handler does on Ctrl-C, Ctrl-Break or a closed
// console (no console event reaches a test program under Wine): the
// temporary archive goes, although kaz still holds it open and writes it;
// once the duty is forgotten a finished archive stays.
TEST(InterruptCleanup, ConsoleControlRemovesTheTemporaryBeingWritten) {
  ScratchFolder scratch;
  for (bool armed : {true, false}) {
    SCOPED_TRACE(armed);
    fs::path temporary = scratch.path() / "out.kaz.tmp42";
    OutputFile output;
    ASSERT_TRUE(output.create(temporary.u8string()));
    // More than the file's buffer: on the disk before the interrupt.
    std::string half(4 << 20, 'h');
    output.put(half.data(), half.size());
    ASSERT_TRUE(output.ok());
    ASSERT_TRUE(fs::exists(temporary));
    RemoveTemporaryOnInterrupt(temporary.u8string());
    if (!armed) ForgetTemporaryOnInterrupt();
    RemovePendingTemporary();
    output.put("more", 4);  // the main thread goes on until the process ends
    output.close();
    EXPECT_EQ(fs::exists(temporary), !armed);
    fs::remove(temporary);
  }
}
#endif

#ifndef _WIN32
// An interrupted kaz a leaves no temporary archive: the module is a pipe
// that never delivers, so the run is caught after the temporary exists.
TEST_F(KazProgramTest, InterruptRemovesTheTemporaryArchive) {
  // Random bytes at the best method keep kaz busy for seconds after it made
  // its temporary archive (a FIFO would block it, but kaz opens only
  // regular files).
  std::string noise(16 << 20, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = (char)random();
  WriteFile(scratch.path() / "noise.bin", noise);
  fs::path archive = scratch.path() / "out.kaz";
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl(KazProgram().c_str(), "kaz", "a", "-m5", archive.c_str(), (scratch.path() / "noise.bin").c_str(),
            (char*)nullptr);
      _exit(127);
    }
    fs::path temporary = scratch.path() / ("out.kaz.tmp" + std::to_string(child));
    for (int i = 0; i < 1000 && !fs::exists(temporary); i++) usleep(10000);
    EXPECT_TRUE(fs::exists(temporary));
    kill(child, number);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(archive));
  }
}

namespace {

std::string ModeOf(const fs::path& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return "absent";
  if (S_ISLNK(st.st_mode)) return "link";
  char text[16];
  snprintf(text, sizeof text, "%s%04o", S_ISDIR(st.st_mode) ? "dir " : "", (unsigned)(st.st_mode & 07777));
  return text;
}

std::string LinkTarget(const fs::path& p) {
  std::error_code ec;
  fs::path t = fs::read_symlink(p, ec);
  return ec ? "" : t.string();
}

}  // namespace

// Unix files through kaz a and kaz x: modes as they were (special bits only
// when asked), links inside the destination made, links that leave it made
// only with --links=all, none with --links=none, folder times as archived
// although files were written into them afterwards.
TEST_F(KazProgramTest, UnixModesAndLinksRoundTrip) {
  fs::path tree = scratch.path() / "t";
  const struct {
    const char* name;
    unsigned mode;
  } files[] = {{"run.sh", 0755}, {"private", 0700}, {"secret", 0600}, {"plain", 0644}, {"setuid", 04755}};
  for (const auto& f : files) {
    WriteFile(tree / f.name, f.name);
    ASSERT_EQ(chmod((tree / f.name).c_str(), f.mode), 0);
  }
  WriteFile(tree / "sub" / "in.txt", "in");
  ASSERT_EQ(chmod((tree / "sub").c_str(), 0750), 0);
  // The stored names hold the scratch folder's path: the way out climbs
  // further than any of its depths.
  std::string wayOut;
  for (int i = 0; i < 64; i++) wayOut += "../";
  const std::string links[][2] = {{"to-file", "run.sh"}, {"to-folder", "sub"}, {"sub/up", "../plain"},
                                  {"outside", wayOut + "elsewhere"}, {"absolute", "/etc/hostname"}};
  for (const auto& l : links) fs::create_symlink(l[1], tree / l[0]);
  ASSERT_TRUE(SetModified(tree / "sub", FileTimeOf(1300000000, 0)));
  fs::path archive = scratch.path() / "unix.kaz";
  for (const char* level : {"-m0", "-m3 -s"}) {
  SCOPED_TRACE(level);
  fs::remove(archive);
  ASSERT_EQ(RunKaz(std::string("a ") + level + " " + quoted(archive) + " " + quoted(tree), out, err), 0)
      << errors();
  struct Row {
    const char* options;
    int exitCode;
    const char* setuid;    // the mode the setuid file comes back with
    const char* outside;   // "link" when the outside link is made
    const char* absolute;
  } rows[] = {
      {"", 1, "0755", "absent", "absent"},
      {"--links=inside --keep-special-bits", 1, "4755", "absent", "absent"},
      {"--links=all", 0, "0755", "link", "link"},
      {"--links=none", 1, "0755", "absent", "absent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.options);
    fs::path dest = scratch.path() / "dest";
    fs::remove_all(dest);
    EXPECT_EQ(RunKaz(std::string("x ") + row.options + " " + quoted(archive) + " " + quoted(dest), out, err),
              row.exitCode)
        << errors();
    fs::path got = FolderHolding(dest, "run.sh");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(ModeOf(got / "run.sh"), "0755");
    EXPECT_EQ(ModeOf(got / "private"), "0700");
    EXPECT_EQ(ModeOf(got / "secret"), "0600");
    EXPECT_EQ(ModeOf(got / "plain"), "0644");
    EXPECT_EQ(ModeOf(got / "setuid"), row.setuid);
    EXPECT_EQ(ModeOf(got / "sub"), "dir 0750");
    EXPECT_EQ(ModeOf(got / "outside"), row.outside);
    EXPECT_EQ(ModeOf(got / "absolute"), row.absolute);
    bool inside = std::string(row.options) != "--links=none";
    EXPECT_EQ(LinkTarget(got / "to-file"), inside ? "run.sh" : "");
    EXPECT_EQ(LinkTarget(got / "to-folder"), inside ? "sub" : "");
    EXPECT_EQ(LinkTarget(got / "sub" / "up"), inside ? "../plain" : "");
    struct stat st;
    ASSERT_EQ(stat((got / "sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1300000000) << "folder time set after its files";
  }
  }
}

// A link, then an entry beneath it: the entry would be written through the
// link into the folder it points to, outside the destination. Even with
// every link allowed, the entry is refused and the folder stays empty.
TEST_F(KazProgramTest, NothingIsWrittenThroughAnExtractedLink) {
  ArchiveWriter writer;
  writer.writeSignature();
  writer.writeArchiveHeader();
  EntryOptions link;
  link.name = "l";
  link.hostOs = HostUnix;
  link.attributes = 0120777;
  writer.addEntry(link, std::string("../victim"));
  EntryOptions file;
  file.name = "l\\x.txt";
  file.hostOs = HostUnix;
  file.attributes = 0100644;
  writer.addEntry(file, std::string("written through"));
  writer.addEnd();
  fs::path archive = scratch.path() / "through.kaz";
  WriteFile(archive, std::string(writer.bytes().begin(), writer.bytes().end()));
  fs::create_directories(scratch.path() / "victim");
  fs::path dest = scratch.path() / "dest";
  EXPECT_EQ(RunKaz("x --links=all " + quoted(archive) + " " + quoted(dest), out, err), 9) << errors();
  EXPECT_EQ(LinkTarget(dest / "l"), "../victim");
  EXPECT_TRUE(fs::is_empty(scratch.path() / "victim"));
}
#endif
