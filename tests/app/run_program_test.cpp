// Setup and Presetup: the command's parsing, and (on Linux) starting,
// waiting and pausing.
#include <fstream>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/arguments.h"
#include "app/run_program.h"
#include "common/scratch_folder.h"

#include <sys/stat.h>

namespace {

// One table row: the command as written in the script, the tail appended to it, and the expected
// file part, parameters and whether an "Install" verb is set.
struct ParseCase {
  const char* command;
  const char* tail;
  const char* file;
  const char* parameters;
  bool installVerb;
};

// Example: "setup.exe param" with tail " -s" gives file "setup.exe" and parameters "param -s", so
// the space after the name is dropped and the tail is added as given. Rows whose file ends in
// ".inf" or ".INF" expect the verb.
const ParseCase ParseCases[] = {
    // The closing quote becomes the space that ends the name; the space
    // after it stays at the start of the parameters.
    {"\"C:\\My Dir\\setup.exe\" /x", "", "C:\\My Dir\\setup.exe", " /x", false},
    {"\"C:\\My Dir\\setup.exe\"", " /s", "C:\\My Dir\\setup.exe", " /s", false},
    {"setup.exe param", " -s", "setup.exe", "param -s", false},
    {"setup.exe", "-s", "setup.exe", "-s", false},  // a space is put in between
    {"setup.exe", "", "setup.exe", "", false},
    {"\"unclosed setup", "", "unclosed setup", "", false},  // no closing quote: no parameters
    {"setup.inf", "", "setup.inf", "", true},
    {"\"My Setup.INF\" x", "", "My Setup.INF", " x", true},
    {"a \"b c\" d", "", "a", "\"b c\" d", false},
#ifdef _WIN32
    {"setup.exe/s", "", "setup.exe/s", "/s", false},  // the name is not cut
#else
    {"bin/setup.sh -s", "", "bin/setup.sh", "-s", false},  // '/' is part of the path
    {"./setup.sh", " -s", "./setup.sh", "-s", false},
#endif
};

class ProgramCommandParse : public AppTest, public testing::WithParamInterface<ParseCase> {};

TEST_P(ProgramCommandParse, FilePartParametersAndVerb) {
  const ParseCase& c = GetParam();
  // The command is copied into a writable buffer of script-line size because ParseProgramCommand
  // takes a char*, and snprintf cuts anything longer.
  static char command[ScriptLineSize];
  snprintf(command, sizeof command, "%s", c.command);
  ProgramCommand parsed;
  ParseProgramCommand(command, c.tail, &parsed);
  EXPECT_STREQ(parsed.file, c.file) << c.command;
  EXPECT_STREQ(parsed.parameters, c.parameters) << c.command;
  // The verb stays null unless the row expects it, and when it is set it must read "Install".
  EXPECT_EQ(parsed.verb != nullptr, c.installVerb) << c.command;
  if (parsed.verb) {
    EXPECT_STREQ(parsed.verb, "Install");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ProgramCommandParse, testing::ValuesIn(ParseCases));

// "setup " plus ScriptLineSize-10 'p' fills ScriptLineSize-4 bytes. The parameters may use
// everything after "setup " up to the last byte, which is ScriptLineSize-1-6 characters, so only 3
// characters of the tail fit and the rest is cut.
TEST_F(AppTest, CommandAndTailStayInTheBuffer) {
  static char command[ScriptLineSize];
  std::string longCommand = "setup " + std::string(ScriptLineSize - 10, 'p');
  snprintf(command, sizeof command, "%s", longCommand.c_str());
  ProgramCommand parsed;
  ParseProgramCommand(command, " -s and a long tail", &parsed);
  EXPECT_STREQ(parsed.file, "setup");
  EXPECT_EQ(strlen(parsed.parameters), (size_t)ScriptLineSize - 1 - 6);
}

struct SplitCase {
  const char* text;
  std::vector<std::string> args;
};

// Quotes group text and are removed, even inside a word, so x"y z"w gives xy zw. A pair of empty
// quotes gives an empty argument, shell characters are plain text, and an unclosed quote runs to
// the end.
const SplitCase SplitCases[] = {
    {"", {}},
    {"  a  b\tc ", {"a", "b", "c"}},
    {"\"a b\" c", {"a b", "c"}},
    {"x\"y z\"w", {"xy zw"}},
    {"\"\" a", {"", "a"}},
    {"$(rm -rf /) ; `x`", {"$(rm", "-rf", "/)", ";", "`x`"}},
    {"\"unclosed a b", {"unclosed a b"}},
};

class Arguments : public testing::TestWithParam<SplitCase> {};

TEST_P(Arguments, SplitAtSpacesWithQuotesGrouping) {
  char buffer[256];
  char* args[16];
  int n = SplitArguments(GetParam().text, buffer, sizeof buffer, args, 16);
  std::vector<std::string> got(args, args + n);
  EXPECT_EQ(got, GetParam().args) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments, testing::ValuesIn(SplitCases));

// In 8 bytes, "abc\0" takes 4 and "defgh\0" needs 6 more, so it is left out. Splitting also stops
// there, since "ij" would fit but is not returned. In the second call "a b c" stops at the 2
// argument slots.
TEST(ArgumentsLimits, WhatDoesNotFitIsLeftOutWhole) {
  char buffer[8];
  char* args[2];
  int n = SplitArguments("abc defgh ij", buffer, sizeof buffer, args, 2);
  ASSERT_EQ(n, 1);  // "defgh" does not fit after "abc"
  EXPECT_STREQ(args[0], "abc");
  EXPECT_EQ(SplitArguments("a b c", buffer, sizeof buffer, args, 2), 2);
}

// Programs started for real, with the pauses recorded instead of taken.
class RunProgramTest : public AppTest {
 protected:
  ScratchFolder scratch;
  CwdGuard cwd;
  // The lambda given to ProgramPause captures nothing, so the recorded pauses must live in a
  // static.
  static std::vector<uint32_t> pauses;

  // AppTest::SetUp runs before the skip. The working folder moves to scratch so relative names in
  // commands resolve there, and CwdGuard restores it afterwards.
  void SetUp() override {
    AppTest::SetUp();
    SKIP_ON_WINDOWS("programs are started with posix_spawn and xdg-open");
    pauses.clear();
    ProgramPause = [](uint32_t ms) { pauses.push_back(ms); };
    PlatSetCurrentDir(scratch.path().string().c_str());
  }
  void TearDown() override {
    // Restoring PlatSleep keeps the recording lambda out of later tests.
    ProgramPause = PlatSleep;
    AppTest::TearDown();
  }
  // A shell script that writes its arguments, one per line, to `marker`.
  void Script(const std::string& name, const std::string& marker) {
    // The marker path is absolute and quoted, so the script writes to scratch wherever it runs.
    ScratchFolder::Write(scratch.file(name),
                         "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + scratch.file(marker) + "'\n");
    chmod(scratch.file(name).c_str(), 0755);
  }
  void Start(const std::string& text, bool presetup) {
    static char command[ScriptLineSize];
    snprintf(command, sizeof command, "%s", text.c_str());
    RunProgram(command, presetup, run.settings, ui);
  }
};
std::vector<uint32_t> RunProgramTest::pauses;

// The tail is appended after "first", and the script prints one argument per line, so "two words"
// arriving on one line shows that its quotes grouped it.
TEST_F(RunProgramTest, PresetupRunsWithTheTailAndIsAwaited) {
  Script("pre.sh", "pre.txt");
  snprintf(run.settings.commandTail, sizeof run.settings.commandTail, " -s \"two words\"");
  Start("pre.sh first", true);
  // Awaited: the marker is complete when RunProgram returns.
  EXPECT_EQ(ScratchFolder::Read(scratch.file("pre.txt")), "first\n-s\ntwo words\n");
  EXPECT_TRUE(pauses.empty());  // an executable needs no pause
}

// A presetup starts only if its file exists in the working folder. "sh" is on PATH, but that does
// not count here, unlike a setup in temporary mode.
TEST_F(RunProgramTest, PresetupWithoutItsFileStartsNothing) {
  Start("missing.sh", true);
  Start("sh -c 'echo x > started.txt'", true);  // "sh" is no file here
  EXPECT_FALSE(ScratchFolder::Exists(scratch.file("started.txt")));
  EXPECT_TRUE(pauses.empty());
}

TEST_F(RunProgramTest, SetupInTemporaryModeIsAwaited) {
  run.settings.tempMode = true;
  Script("setup.sh", "setup.txt");
  // a"b c" reaches the script as the single argument "ab c".
  Start("\"setup.sh\" a\"b c\"", false);
  EXPECT_EQ(ScratchFolder::Read(scratch.file("setup.txt")), "ab c\n");
}

TEST_F(RunProgramTest, BareNamesAreFoundInPath) {
  run.settings.tempMode = true;
  Start("sh -c \"echo ran > bare.txt\"", false);
  EXPECT_EQ(ScratchFolder::Read(scratch.file("bare.txt")), "ran\n");
  EXPECT_TRUE(pauses.empty());
}

TEST_F(RunProgramTest, ScriptsWithoutInterpreterLineRunUnderTheShell) {
  run.settings.tempMode = true;
  ScratchFolder::Write(scratch.file("plain.sh"), "echo plain > plain.txt\n");
  chmod(scratch.file("plain.sh").c_str(), 0755);
  Start("plain.sh", false);
  EXPECT_EQ(ScratchFolder::Read(scratch.file("plain.txt")), "plain\n");
}

TEST_F(RunProgramTest, ScriptsRunThroughTheirInterpreterLineWithoutTheExecutableMark) {
  // Archives keep Windows attributes only: an extracted script has no
  // executable mark, but its "#!" line says how to run it.
  run.settings.tempMode = true;
  ScratchFolder::Write(scratch.file("setup.sh"),
                       "#!/bin/sh -e\necho \"$0 $*\" > marked.txt\n");
  chmod(scratch.file("setup.sh").c_str(), 0644);
  Start("setup.sh one \"two three\"", false);
  // $0 is the script's full path, so it was started by that path through the "#!" line's
  // interpreter.
  EXPECT_EQ(ScratchFolder::Read(scratch.file("marked.txt")), scratch.file("setup.sh") + " one two three\n");
  EXPECT_TRUE(pauses.empty());
}

TEST_F(RunProgramTest, DocumentsOpenWithXdgOpenAndPause) {
  // A stand-in for xdg-open records what it was asked to open.
  std::string bin = scratch.file("bin");
  std::filesystem::create_directories(bin);
  ScratchFolder::Write(bin + "/xdg-open",
                       "#!/bin/sh\necho \"$@\" > '" + scratch.file("opened.txt") + "'\n");
  chmod((bin + "/xdg-open").c_str(), 0755);
  // PATH finds the recording xdg-open first and still finds /bin/sh for its "#!" line.
  EnvGuard path("PATH", (bin + ":/usr/bin:/bin").c_str());
  ScratchFolder::Write(scratch.file("readme.txt"), "text");

  run.settings.tempMode = true;
  // Only the document's full path reaches xdg-open, so "ignored" is dropped. Temporary mode pauses
  // 7000 ms.
  Start("readme.txt ignored", false);
  EXPECT_EQ(ScratchFolder::Read(scratch.file("opened.txt")), scratch.file("readme.txt") + "\n");
  EXPECT_EQ(pauses, std::vector<uint32_t>{7000});

  run.settings.tempMode = false;
  Start("readme.txt", true);
  Start("readme.txt", false);
  // Outside temporary mode a presetup document pauses 200 ms and a setup document 1000 ms,
  // recorded in call order after the earlier 7000.
  EXPECT_EQ(pauses, (std::vector<uint32_t>{7000, 200, 1000}));
}

TEST_F(RunProgramTest, DocumentsAreSkippedWithoutXdgOpen) {
  // PATH names a folder that is never created, so xdg-open cannot be found.
  EnvGuard path("PATH", scratch.file("empty-bin").c_str());
  ScratchFolder::Write(scratch.file("readme.txt"), "text");
  Start("readme.txt", false);
  EXPECT_TRUE(pauses.empty());  // nothing was started
}

TEST_F(RunProgramTest, ShellCharactersInParametersAreData) {
  run.settings.tempMode = true;
  Script("args.sh", "args.txt");
  // Each shell character reaches the script as argument text. No "out" file appears, so ">out" did
  // not redirect.
  Start("args.sh ;touch$IFS/tmp/x `id` $(id) >out", false);
  EXPECT_EQ(ScratchFolder::Read(scratch.file("args.txt")), ";touch$IFS/tmp/x\n`id`\n$(id)\n>out\n");
  EXPECT_FALSE(ScratchFolder::Exists(scratch.file("out")));
}

}  // namespace
