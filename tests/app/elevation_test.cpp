// A destination this user may not write to: the decision, the per-user
// folder a destination moves to, the probe, and the switches that answer
// the question before it is asked.
#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "app/elevation.h"
#include "app/run_options.h"
#include "common/scratch_folder.h"

namespace {

// One row: a label for failures, the facts handed to DecideElevation, and the action expected.
struct DecisionCase {
  const char* why;
  ElevationFacts facts;  // canWrite, elevated, silent, --all-users, --current-user, answer
  ElevationAction action;
};

// Read together: a writable destination, or an elevated run, always goes on. Otherwise a switch
// answers without a question, and with both switches the per-user folder wins. A silent run with
// no switch cannot go on. A shown dialog asks unless an answer is already given.
const DecisionCase Decisions[] = {
    {"writable: no question", {true, false, false, false, false, AnswerNone}, ElevationGoOn},
    {"writable, silent, a switch: none", {true, false, true, true, false, AnswerNone}, ElevationGoOn},
    {"elevated: the extraction reports", {false, true, true, false, false, AnswerNone}, ElevationGoOn},
    {"elevated, --current-user: stays", {false, true, false, false, true, AnswerNone}, ElevationGoOn},
    {"dialog: ask", {false, false, false, false, false, AnswerNone}, ElevationAsk},
    {"dialog: all users", {false, false, false, false, false, AnswerAllUsers}, ElevationRestart},
    {"dialog: current user", {false, false, false, false, false, AnswerCurrentUser}, ElevationPerUser},
    {"dialog: cancel", {false, false, false, false, false, AnswerCancel}, ElevationCancelled},
    {"dialog, --all-users: no question", {false, false, false, true, false, AnswerNone}, ElevationRestart},
    {"dialog, --current-user: no question", {false, false, false, false, true, AnswerNone}, ElevationPerUser},
    {"silent without a switch", {false, false, true, false, false, AnswerNone}, ElevationCannot},
    {"silent --all-users", {false, false, true, true, false, AnswerNone}, ElevationRestart},
    {"silent --current-user", {false, false, true, false, true, AnswerNone}, ElevationPerUser},
    {"both switches: no rights needed", {false, false, true, true, true, AnswerNone}, ElevationPerUser},
};

TEST(ElevationDecision, Table) {
  for (const DecisionCase& c : Decisions) EXPECT_EQ(DecideElevation(c.facts), c.action) << c.why;
}

// A null expected means PerUserDestination must return false.
struct PerUserCase {
  const char* destination;
  const char* expected;  // null: no per-user folder
};

const char* const ProgramFiles = "C:\\Program Files";
const char* const UserPrograms = "C:\\Users\\ann\\AppData\\Local\\Programs";

// Under Program Files, matched case-insensitively and with a trailing separator dropped, the rest
// of the path moves below the user's Programs folder and any forward slashes stay. Elsewhere only
// the last name is kept.
const PerUserCase PerUserCases[] = {
    {"C:\\Program Files\\Hello Kaz", "C:\\Users\\ann\\AppData\\Local\\Programs\\Hello Kaz"},
    {"c:\\program files\\Vendor\\Tool\\", "C:\\Users\\ann\\AppData\\Local\\Programs\\Vendor\\Tool"},
    {"C:\\Program Files/Vendor/Tool", "C:\\Users\\ann\\AppData\\Local\\Programs\\Vendor/Tool"},
    // A name that only begins like the folder is elsewhere: its last name.
    {"C:\\Program Files (x86)\\Old App", "C:\\Users\\ann\\AppData\\Local\\Programs\\Old App"},
    {"D:\\Shared\\Apps\\Tool", "C:\\Users\\ann\\AppData\\Local\\Programs\\Tool"},
    // No name to keep.
    {"C:\\Program Files", nullptr},
    {"\\", nullptr},
};

TEST(ElevationPerUserFolder, Table) {
  for (const PerUserCase& c : PerUserCases) {
    // The buffer is compared only when a folder was made, so its seed is never checked against.
    char out[NameSize] = "untouched";
    bool made = PerUserDestination(c.destination, ProgramFiles, UserPrograms, out, sizeof out);
    EXPECT_EQ(made, c.expected != nullptr) << c.destination;
    if (made && c.expected) {
      EXPECT_STREQ(out, c.expected) << c.destination;
    }
  }
}

TEST(ElevationPerUserFolder, ANameThatDoesNotFitIsRefused) {
  // The source path is 16 + 1 + (NameSize - 20) = NameSize - 3 characters, so it fits. Moved below
  // the 35-character Programs folder it would need NameSize + 16, so the call must refuse.
  std::string deep = std::string(ProgramFiles) + "\\" + std::string(NameSize - 20, 'x');
  char out[NameSize];
  EXPECT_FALSE(PerUserDestination(deep.c_str(), ProgramFiles, UserPrograms, out, sizeof out));
}

TEST(ElevationProbe, MakesAFileAndLeavesNothing) {
  ScratchFolder scratch;
  std::string folder = scratch.path().string();
  // The destination itself, and one still to be made below it.
  for (const std::string& destination : {folder, folder + "/not/yet"}) {
    EXPECT_TRUE(CanCreateFilesIn(destination.c_str())) << destination;
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << destination;
  }
}

#ifndef _WIN32
// A folder nobody may create files in, root included.
TEST(ElevationProbe, RefusedWhereNoFileCanBeMade) { EXPECT_FALSE(CanCreateFilesIn("/proc/kazsfx/app")); }
#endif

// A quoted switch counts. "=yes" and the shortened "--current" match nothing, and nothing after
// "--" is read as a switch.
TEST_F(AppTest, ElevationSwitchesAreReadAsTheOthers) {
  const struct {
    const char* tail;
    bool allUsers, currentUser;
  } cases[] = {
      {" -s --all-users", true, false},
      {" --current-user --dest=x", false, true},
      {" \"--all-users\" --current-user", true, true},
      {" --all-users=yes --current", false, false},
      {" -- --all-users", false, false},
  };
  for (const auto& c : cases) {
    // A fresh RunOptions for each case, so flags set by one case do not carry into the next.
    RunOptions options;
    ParseRunOptions(c.tail, &options);
    EXPECT_EQ(options.allUsers, c.allUsers) << c.tail;
    EXPECT_EQ(options.currentUser, c.currentUser) << c.tail;
  }
}

}  // namespace
