// The installer's command line: the tail passed on to started programs, the
// silent switch and the installer's own switches.
#include <string>

#include "app/app_test_support.h"
#include "app/installer_main.h"
#include "app/run_options.h"

namespace {

struct CommandLineCase {
  const char* line;
  bool slashEndsName;  // the Windows rule
  const char* tail;
  bool silent;
};

const CommandLineCase Cases[] = {
    {"\"C:\\Program Files\\setup.exe\" /s", true, " /s", true},
    {"setup.exe -S", true, " -S", true},
    {"setup.exe a-s", true, " a-s", false},          // '-' after a letter
    {"setup.exe \"x -s\"", true, " \"x -s\"", false},  // inside quotes
    {"setup.exe \"x\" -s", true, " \"x\" -s", true},   // after the quotes closed
    {"setup.exe /sx", true, " /sx", false},
    {"setup.exe x/s", true, " x/s", true},  // '/' anywhere
    {"setup.exe -s extra", true, " -s extra", true},
    {"setup.exe   ", true, "", false},  // only spaces: empty tail
    {"setup.exe", true, "", false},
    {"setup.exe/s", true, "/s", true},  // '/' ends the name on Windows
    {"\"unclosed -s", true, "", false},
    {"\"C:\\a b\\setup.exe\"", true, "", false},
    // On Linux '/' belongs to the program's path.
    {"./build/setup.run -s", false, " -s", true},
    {"./build/setup.run", false, "", false},
    {"/opt/x/setup.run /S", false, " /S", true},
    {"\"/my dir/setup.run\" a b", false, " a b", false},
};

class CommandLine : public AppTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, TailAndSilentSwitch) {
  const CommandLineCase& c = GetParam();
  ParseCommandLine(&run.settings, c.line, c.slashEndsName);
  EXPECT_STREQ(run.settings.commandTail, c.tail) << c.line;
  EXPECT_EQ(run.settings.silentMode, c.silent ? 1 : 0) << c.line;
  EXPECT_EQ(run.settings.silentFromCommandLine, c.silent) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLine, testing::ValuesIn(Cases));

// The installer's own switches: what the run takes from a command line, and
// the tail, which Setup receives, unchanged by them.
struct RunOptionsCase {
  const char* line;
  bool slashEndsName;
  const char* dest;
  const char* passwordFile;
  const char* log;
  RunAction action;
  bool silent;
};

const RunOptionsCase OptionCases[] = {
    {"setup.exe --dest=C:\\x", true, "C:\\x", "", "", ActionInstall, false},
    // A quoted value keeps its spaces and loses its quotes, wherever they are.
    {"setup.exe --dest=\"C:\\My Apps\\x\" -s", true, "C:\\My Apps\\x", "", "", ActionInstall, true},
    {"setup.exe --dest=C:\\\"My Apps\"\\x", true, "C:\\My Apps\\x", "", "", ActionInstall, false},
    // A whole token in quotes is one (a Linux argument with a space comes
    // back so); a switch inside quoted text, inside a word or misspelt is none.
    {"setup.exe \"--dest=C:\\My Apps\"", true, "C:\\My Apps", "", "", ActionInstall, false},
    {"setup.exe \"a --dest=C:\\x\"", true, "", "", "", ActionInstall, false},
    {"setup.exe a--dest=x", true, "", "", "", ActionInstall, false},
    {"setup.exe --destination=x --dest", true, "", "", "", ActionInstall, false},
    {"setup.exe --DEST=x", true, "", "", "", ActionInstall, false},
    // An unknown --word is left alone and does not hide what follows.
    {"setup.exe --unknown --dest=y", true, "y", "", "", ActionInstall, false},
    {"setup.exe --log=a.log --password-file=p.txt /S", true, "", "p.txt", "a.log", ActionInstall, true},
    // After "--" every switch but the silent one is for Setup alone.
    {"setup.exe -- --dest=x --list -s", true, "", "", "", ActionInstall, true},
    {"setup.exe --dest=x -- --dest=y", true, "x", "", "", ActionInstall, false},
    {"setup.exe --list", true, "", "", "", ActionList, false},
    {"setup.exe --list-all --info", true, "", "", "", ActionInfo, false},
    {"setup.exe --check --info", true, "", "", "", ActionInfo, false},  // the last one
    {"setup.exe --help --list", true, "", "", "", ActionHelp, false},   // help wins
    {"setup.exe/?", true, "", "", "", ActionHelp, false},
    {"setup.exe /? x", true, "", "", "", ActionHelp, false},
    {"setup.exe /?x", true, "", "", "", ActionInstall, false},
    {"setup.exe --dest=", true, "", "", "", ActionInstall, false},
    // Linux: the same switches after a program path with slashes.
    {"./dist/setup.run --dest=\"/opt/my app\" --log=/tmp/i.log -s", false, "/opt/my app", "",
     "/tmp/i.log", ActionInstall, true},
    {"/opt/setup.run --info", false, "", "", "", ActionInfo, false},
};

class RunOptionsTable : public AppTest, public testing::WithParamInterface<RunOptionsCase> {};

TEST_P(RunOptionsTable, SwitchesAreReadAndTheTailKeepsThem) {
  const RunOptionsCase& c = GetParam();
  ParseCommandLine(&run.settings, c.line, c.slashEndsName);
  std::string tail = run.settings.commandTail;
  RunOptions options;
  ParseRunOptions(run.settings.commandTail, &options);
  EXPECT_STREQ(options.dest, c.dest) << c.line;
  EXPECT_STREQ(options.passwordFile, c.passwordFile) << c.line;
  EXPECT_STREQ(options.logFile, c.log) << c.line;
  EXPECT_EQ(options.action, c.action) << c.line;
  EXPECT_EQ(run.settings.silentMode, c.silent ? 1 : 0) << c.line;
  // Setup receives everything after the program name, switches included.
  std::string line = c.line;
  size_t name = line.find(c.slashEndsName ? line.find('/') < line.find(' ') ? '/' : ' ' : ' ');
  EXPECT_EQ(tail, line.substr(name)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Table, RunOptionsTable, testing::ValuesIn(OptionCases));

TEST_F(AppTest, ASwitchValueIsCutToItsBuffer) {
  RunOptions options;
  std::string tail = " --log=" + std::string(2000, 'l');
  ParseRunOptions(tail.c_str(), &options);
  EXPECT_EQ(std::string(options.logFile), std::string(NameSize - 1, 'l'));
}

TEST_F(AppTest, CommandTailIsCutAt1023Characters) {
  std::string line = "setup.exe " + std::string(3000, 'x');
  ParseCommandLine(&run.settings, line.c_str(), true);
  EXPECT_EQ(std::string(run.settings.commandTail), " " + std::string(1022, 'x'));
}

}  // namespace
