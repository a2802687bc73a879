// The installer's command line: the tail passed on to started programs and
// the silent switch.
#include <string>

#include "app/app_test_support.h"
#include "app/installer_main.h"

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

TEST_F(AppTest, CommandTailIsCutAt1023Characters) {
  std::string line = "setup.exe " + std::string(3000, 'x');
  ParseCommandLine(&run.settings, line.c_str(), true);
  EXPECT_EQ(std::string(run.settings.commandTail), " " + std::string(1022, 'x'));
}

}  // namespace
