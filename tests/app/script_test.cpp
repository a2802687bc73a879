// The script reader: lines, keywords, values, fields, blocks, and the
// commands of each pass.
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/script.h"
#include "app/script_plan.h"
#include "common/scratch_folder.h"
#include "support/memory.h"
#include "support/reporting.h"

namespace {

struct Line {
  std::string keyword, value;
  bool equals;
};

std::vector<Line> Lines(const char* text) {
  std::vector<Line> lines;
  char keyword[ScriptLineSize], value[ScriptLineSize];
  bool equals;
  const char* pos = text;
  while ((pos = ReadScriptLine(pos, keyword, value, &equals, PlatExpandEnv)) != nullptr)
    lines.push_back({keyword, value, equals});
  return lines;
}

TEST_F(AppTest, LinesEndAtCrLfOrCrLf) {
  auto lines = Lines("Path=C:\\x\r\nSilent\rTitle=a=b\nlast");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].keyword, "Path");
  EXPECT_EQ(lines[0].value, "C:\\x");
  EXPECT_TRUE(lines[0].equals);
  EXPECT_EQ(lines[1].keyword, "Silent");  // a CR alone keeps the 'T' after it
  EXPECT_FALSE(lines[1].equals);
  EXPECT_EQ(lines[2].keyword, "Title");
  EXPECT_EQ(lines[2].value, "a=b");  // later '=' belong to the value
  EXPECT_EQ(lines[3].keyword, "last");
  EXPECT_TRUE(Lines("").empty());
  EXPECT_EQ(Lines("x\r").size(), 1u);
  EXPECT_EQ(Lines("\n\n").size(), 2u);
}

TEST_F(AppTest, LongLinesAreCutAndTheNextLineStillRead) {
  std::string text = "Title=" + std::string(5000, 'a') + "\r\nSilent";
  auto lines = Lines(text.c_str());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value.size(), (size_t)ScriptLineSize - 1 - 6);
  EXPECT_EQ(lines[1].keyword, "Silent");
}

TEST_F(AppTest, ValuesExpandEnvironmentVariables) {
  EnvGuard var("KAZ_SCRIPT_TEST", "hello");
  auto lines = Lines("Text=%KAZ_SCRIPT_TEST% %KAZ_SCRIPT_MISSING% 100%");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].value, "hello %KAZ_SCRIPT_MISSING% 100%");
}

std::string Block(const char* text) {
  char* block = ReadScriptBlock(text);
  std::string result = block ? block : "(null)";
  Release(block);
  return result;
}

TEST_F(AppTest, Blocks) {
  EXPECT_EQ(Block("{\r\nline one   \r\n  two\r\n}\r\nafter"), "line one\r\n  two\r\n");
  EXPECT_EQ(Block("no braces\nat all"), "no braces\r\nat all\r\n");  // to the end
  EXPECT_EQ(Block("{ rest of the line is dropped\nx\n} also\ny"), "x\r\n");
  EXPECT_EQ(Block("\n{\n}"), "\r\n{\r\n");  // '{' only skipped before anything
  EXPECT_EQ(Block("%PATH%\n}"), "%PATH%\r\n");  // no expansion
  EXPECT_EQ(Block("}"), "");
  EXPECT_EQ(Block(""), "");
  EXPECT_EQ(Block("x"), "x\r\n");
}

TEST_F(AppTest, BlocksKeepAtMost65535Bytes) {
  std::string text;
  for (int i = 0; i < 2000; i++) text += std::string(40, 'x') + "\n";
  std::string block = Block(text.c_str());
  EXPECT_EQ(block.size(), 65535u);
  EXPECT_EQ(block.substr(0, 42), std::string(40, 'x') + "\r\n");
}

struct FieldCase {
  const char* value;
  std::vector<std::string> fields;  // the first ones; the rest are empty
};

const FieldCase FieldCases[] = {
    {"a,b", {"a", "b"}},
    {"a,  \tb", {"a", "b"}},  // blanks after a comma are skipped
    {" a ,b", {" a ", "b"}},
    {"\"x, y\",z", {"x, y", "z"}},  // a quoted comma
    {"a\"\"b", {"a\"b"}},           // doubled quote outside quotes
    {"\"a\"\"b\",c", {"a\"b", "c"}},  // doubled quote inside quotes
    {"\"\",x", {"", "x"}},            // an empty quoted part
    {"\"\"", {""}},
    {"\"\" x", {"\" x"}},          // not followed by ',' or the end
    {"\"unclosed,x", {"\"unclosed", "x"}},  // a quote without partner
    {",,x", {"", "", "x"}},
    {"D,\"\"\"my app.sh\"\" -x\",sub", {"D", "\"my app.sh\" -x", "sub"}},
    {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},
};

class Fields : public AppTest, public testing::WithParamInterface<FieldCase> {};

TEST_P(Fields, SplitAsTheScriptReads) {
  const FieldCase& c = GetParam();
  static char fields[6][ScriptFieldSize];
  SplitScriptFields(c.value, fields, 6);
  for (size_t i = 0; i < 6; i++) {
    std::string expected = i < c.fields.size() ? c.fields[i] : "";
    EXPECT_EQ(fields[i], expected) << c.value << " field " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Fields, testing::ValuesIn(FieldCases));

TEST_F(AppTest, UnescapeText) {
  char text[] = "one\\ntwo\\\\three\\t\\";
  UnescapeText(text);
  EXPECT_STREQ(text, "one\ntwo\\three\\t\\");
}

// Runs the passes in the order of a run up to Install.
void EarlyPasses(InstallRun* run, const char* script) {
  UseInstallScript(run, script);
  for (ScriptPass pass : {PassEarly, PassText, PassLicense}) RunScriptPass(run, RecordingUi::table(), pass);
}

struct SilentCase {
  const char* script;
  bool fromCommandLine;
  int silentMode;
};

const SilentCase SilentCases[] = {
    {"Silent", false, 2},
    {"Silent=", false, 2},
    {"Silent=x", false, 2},
    {"Silent=5", false, 5},
    {"Silent=1\nSilent=0", false, 1},  // 1 is final
    {"Silent=2\nSilent=0", false, 0},  // the last command decides
    {"Silent=0", true, 1},             // the switch wins
    {"TempMode\nSilent=0", false, 0},  // turned off again
    {"Silent=0\nTempMode", false, 0},  // pass 0 turns it off again
    {"TempMode", false, 2},
    {"sIlEnT", false, 2},      // keywords without case
    {"Silent =1", false, 0},   // a space before '=' matches nothing
    {"Silent now", false, 0},  // the whole keyword must match
};

class SilentCommand : public AppTest, public testing::WithParamInterface<SilentCase> {};

TEST_P(SilentCommand, AcrossPasses) {
  const SilentCase& c = GetParam();
  if (c.fromCommandLine) {
    run.settings.silentMode = 1;
    run.settings.silentFromCommandLine = true;
  }
  EarlyPasses(&run, c.script);
  EXPECT_EQ(run.settings.silentMode, c.silentMode) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Table, SilentCommand, testing::ValuesIn(SilentCases));

TEST_F(AppTest, SilentZeroAfterTempModeActsAlreadyInPassSeven) {
  Pass("TempMode\nSilent=0", PassEarly);
  EXPECT_EQ(run.settings.silentMode, 0);
  Pass("Silent=0\nTempMode", PassEarly);
  EXPECT_EQ(run.settings.silentMode, 2);
}

struct OverwriteCase {
  const char* script;
  bool yes, no;
};

const OverwriteCase OverwriteCases[] = {
    {"Overwrite", true, false},     {"Overwrite=1", true, false}, {"Overwrite=2", false, true},
    {"Overwrite=0", false, false},  {"Overwrite=2\nOverwrite=x", false, true},
    {"Overwrite=2\nOverwrite", true, false},
};

class OverwriteCommand : public AppTest, public testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteCommand, SetsTheReplaceAnswers) {
  const OverwriteCase& c = GetParam();
  UseScript(c.script);
  RunScriptPass(&run, nullptr, PassSetup);  // it acts in every pass
  EXPECT_EQ(GetReplaceAllChoice() == ReplaceAllFiles, c.yes) << c.script;
  EXPECT_EQ(GetReplaceAllChoice() == SkipAllFiles, c.no) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Table, OverwriteCommand, testing::ValuesIn(OverwriteCases));

TEST_F(AppTest, TextCommandsAreJoinedWithBreaks) {
  Pass("Text=first\nText\n{\nblock line   \n}\ntext=third", PassText);
  ASSERT_NE(run.plan.text, nullptr);
  EXPECT_STREQ(run.plan.text, "first<br>block line\r\n<br>third");
}

// Reading the script only takes it apart: nothing is deleted, started,
// shown or set until a pass carries the plan out. The plan keeps the
// commands in script order with their values as written; a value is
// expanded when a pass uses it.
TEST_F(AppTest, ReadingAScriptActsOnNothing) {
  ScratchFolder scratch;
  CwdGuard cwd;
  ASSERT_TRUE(PlatSetCurrentDir(scratch.path().string().c_str()));
  ScratchFolder::Write(scratch.file("victim.txt"), "x");
  EnvGuard var("KAZ_SCRIPT_TEST", "expanded");
  const char* script =
      "Delete=*.txt\nSetup=sh -c 'echo > started'\nPresetup=sh -c 'echo > started'\n"
      "Shortcut=D,victim.txt\nTempMode=Go on?\nPath=%KAZ_SCRIPT_TEST%\nSavePath\nTitle=t\n"
      "ExtSign=x\nOverwrite=2\nSilent=%KAZ_SCRIPT_TEST%\nText=shown later\n";
  InstallPlan plan;
  ASSERT_TRUE(ParseScript(script, PlatExpandEnv, &plan));
  EXPECT_TRUE(ScratchFolder::Exists(scratch.file("victim.txt")));
  EXPECT_FALSE(ScratchFolder::Exists(scratch.file("started")));
  EXPECT_EQ(GetReplaceAllChoice(), AskEachFile);
  EXPECT_EQ(GetRunStatus(), Running);
  EXPECT_TRUE(Recorded.events.empty());

  const ScriptCommand order[] = {StepDelete,   StepSetup, StepPresetup,  StepShortcut, StepTempMode,
                                 StepPath,     StepSavePath, StepTitle, StepOverwrite, StepSilent};
  ASSERT_EQ(plan.steps.size, (int32_t)(sizeof order / sizeof order[0]));
  for (int32_t i = 0; i < plan.steps.size; i++) EXPECT_EQ(plan.steps[i].command, order[i]) << i;
  const ScriptStep& path = plan.steps[5];
  EXPECT_STREQ(plan.values.data + path.value, "%KAZ_SCRIPT_TEST%");
  char value[ScriptLineSize];
  StepValue(plan, path, value);
  EXPECT_STREQ(value, "expanded");
  EXPECT_EQ(plan.steps[8].mode, '2');
  EXPECT_EQ(plan.steps[9].mode, 'e');  // Silent looks at its expanded value
  EXPECT_STREQ(plan.text, "shown later");

  ASSERT_TRUE(ParseScript(script, nullptr, &plan));  // no expansion: as written
  StepValue(plan, plan.steps[5], value);
  EXPECT_STREQ(value, "%KAZ_SCRIPT_TEST%");
  EXPECT_EQ(plan.steps[9].mode, '%');
}

// Overwrite acts in every pass: an "all" answer given during the
// extraction holds only until the next pass applies the script's mode again.
TEST_F(AppTest, OverwriteIsAppliedAgainInEveryPass) {
  UseScript("Overwrite=2");
  Pass(PassDelete);
  EXPECT_EQ(GetReplaceAllChoice(), SkipAllFiles);
  SetReplaceAllChoice(ReplaceAllFiles);  // Yes to All in the prompt
  Pass(PassSetup);
  EXPECT_EQ(GetReplaceAllChoice(), SkipAllFiles);
}

// Scripts that ask for a lot of work from a few bytes. Before the text cap
// and the bounded blocks, the first took minutes (each Text line inside the
// unclosed block began a block of its own that ran to the end) and the
// second ten seconds (every Text copied all the text before it). The bound
// below is generous: what it catches is growth with the square of the
// script, which takes minutes, not a slow machine.
TEST_F(AppTest, HostileTextScriptsTakeWorkInProportionToTheirSize) {
  struct Case {
    const char* what;
    std::string script;
    size_t expectedLength;  // 0: capped at the limit
  };
  std::string unclosed, manyValues, longValues, licenses;
  for (int i = 0; i < 10000; i++) unclosed += "Text\r\n";
  for (int i = 0; i < 100000; i++) manyValues += "Text=x\n";
  for (int i = 0; i < 300000; i++) longValues += "Text=abcdefgh\n";
  for (int i = 0; i < 10000; i++) licenses += "License\n";
  const Case cases[] = {
      {"10 000 Text lines in a block without its '}'", unclosed, 0},
      {"100 000 Text= lines", manyValues, 100000 * 5 - 4},
      {"Text= lines past the cap", longValues, 0},
  };
  for (const Case& c : cases) {
    InstallPlan plan;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ParseScript(c.script.c_str(), PlatExpandEnv, &plan)) << c.what;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << c.what;
    ASSERT_NE(plan.text, nullptr) << c.what;
    size_t length = strlen(plan.text);
    if (c.expectedLength)
      EXPECT_EQ(length, c.expectedLength) << c.what;
    else
      EXPECT_EQ(length, (size_t)TextPaneLimit) << c.what << ": filled up to the cap and no further";
  }
  // The first block runs to the end of the script and keeps its 65535 bytes.
  InstallPlan plan;
  ASSERT_TRUE(ParseScript(unclosed.c_str(), PlatExpandEnv, &plan));
  EXPECT_EQ(std::string(plan.text, 12), "Text\r\nText\r\n");

  // Only the last License's block is the license.
  std::string lastWins = licenses + "License=Last\n{\nfinal terms\n}\nLicense=\n{\n}\n";
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(ParseScript(lastWins.c_str(), PlatExpandEnv, &plan));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
  EXPECT_STREQ(plan.licenseTitle, "Last");
  EXPECT_STREQ(plan.licenseText, "");
  ASSERT_TRUE(ParseScript((licenses + "License=Last\n{\nfinal terms\n}\n").c_str(), PlatExpandEnv, &plan));
  EXPECT_STREQ(plan.licenseText, "final terms\r\n");
}

TEST_F(AppTest, TextOnlyInPassZero) {
  // Read with the script, shown by the run after pass 0: pass 7 shows
  // neither it nor the title.
  Pass("Text=x\nTitle=y", PassEarly);
  EXPECT_TRUE(Recorded.events.empty());
}

TEST_F(AppTest, BlockLinesAreCommandsToo) {
  Pass("Text\n{\nSilent\n}", PassText);
  EXPECT_EQ(run.settings.silentMode, 2);
  EXPECT_STREQ(run.plan.text, "Silent\r\n");
}

TEST_F(AppTest, TitleEvenWhenEmpty) {
  Pass("Title=My App\nTITLE=", PassText);
  ASSERT_EQ(Recorded.events.size(), 2u);
  EXPECT_EQ(Recorded.events[0], "title:My App");
  EXPECT_EQ(Recorded.events[1], "title:");
}

TEST_F(AppTest, LicenseTitleAndBlock) {
  Pass("License=Terms\n{\nDo no harm.\n}\nSilent", PassLicense);
  EXPECT_STREQ(run.plan.licenseTitle, "Terms");
  ASSERT_NE(run.plan.licenseText, nullptr);
  EXPECT_STREQ(run.plan.licenseText, "Do no harm.\r\n");
}

TEST_F(AppTest, LicenseWithoutTitleKeepsTheDialogTitle) {
  Pass("License\nline", PassLicense);
  EXPECT_STREQ(run.plan.licenseTitle, "");
  EXPECT_STREQ(run.plan.licenseText, "line\r\n");
}

TEST_F(AppTest, SavePathAndTempModeFlagInPassSeven) {
  Pass("SavePath\nTempMode", PassText);
  EXPECT_FALSE(run.settings.savePath);
  EXPECT_FALSE(run.settings.tempMode);
  Pass("SavePath\nTempMode\nExtSign=whatever", PassEarly);
  EXPECT_TRUE(run.settings.savePath);
  EXPECT_TRUE(run.settings.tempMode);
}

std::string CompletePath(const char* value) {
  char out[NameSize];
  CompleteScriptPath(value, out);
  return out;
}

#ifdef _WIN32
const char* ProgramFilesVariable = "ProgramFiles";
#endif

TEST_F(AppTest, PathForms) {
#ifdef _WIN32
  EXPECT_EQ(CompletePath(".\\sub\\dir"), "sub\\dir");
  EXPECT_EQ(CompletePath("\"C:\\Apps\\X\""), "C:\\Apps\\X");
  EXPECT_EQ(CompletePath("\\Apps\\X"), "\\Apps\\X");
  char programFiles[NameSize];
  ASSERT_GE(PlatGetEnv(ProgramFilesVariable, programFiles, sizeof programFiles), 0);
  EXPECT_EQ(CompletePath("MyApp"), std::string(programFiles) + "\\MyApp");
#else
  EnvGuard programFiles("KAZSFX_PROGRAM_FILES", "/srv/programs");
  EXPECT_EQ(CompletePath(".\\sub\\dir"), "sub/dir");
  EXPECT_EQ(CompletePath("./sub/dir"), "sub/dir");
  EXPECT_EQ(CompletePath("\"C:\\Apps\\X\""), "C:/Apps/X");
  EXPECT_EQ(CompletePath("/abs/x"), "/abs/x");
  EXPECT_EQ(CompletePath("\\abs\\x"), "/abs/x");
  EXPECT_EQ(CompletePath("\"/my apps/x\""), "/my apps/x");
  EXPECT_EQ(CompletePath("MyCo\\MyApp"), "/srv/programs/MyCo/MyApp");
  {
    EnvGuard slash("KAZSFX_PROGRAM_FILES", "/srv/programs/");
    EXPECT_EQ(CompletePath("MyApp"), "/srv/programs/MyApp");
  }
  {
    EnvGuard unset("KAZSFX_PROGRAM_FILES", nullptr);
    EXPECT_EQ(CompletePath("MyApp"), "/opt/MyApp");
  }
  // As a shell user writes them: "~" only at the start, variables anywhere,
  // an undefined one left as written.
  EnvGuard home("HOME", "/home/ann");
  EnvGuard set("KAZ_APP_DIR", "apps");
  EnvGuard unset("KAZ_NOT_SET", nullptr);
  const char* forms[][2] = {
      {"~/x", "/home/ann/x"},           {"~", "/home/ann"},
      {"\"~/my x\"", "/home/ann/my x"}, {"./~/x", "~/x"},
      {"~ann/x", "/srv/programs/~ann/x"}, {"$HOME/x", "/home/ann/x"},
      {"${HOME}/$KAZ_APP_DIR/x", "/home/ann/apps/x"}, {"/opt/$KAZ_APP_DIR.d", "/opt/apps.d"},
      {"/a/$KAZ_NOT_SET/b", "/a/$KAZ_NOT_SET/b"}, {"/a/${KAZ_NOT_SET}", "/a/${KAZ_NOT_SET}"},
      {"/a/$/b$", "/a/$/b$"},           {"/a/${HOME", "/a/${HOME"},
  };
  for (const auto& f : forms) EXPECT_EQ(CompletePath(f[0]), f[1]) << f[0];
#endif
  EXPECT_EQ(CompletePath(""), CompletePath("\""));
}

TEST_F(AppTest, PathCommandExpandsAndOffersTheDestination) {
  ScratchFolder scratch;
  EnvGuard base("KAZ_SCRIPT_BASE", scratch.path().string().c_str());
  Pass("Path=%KAZ_SCRIPT_BASE%\\app", PassText);
#ifdef _WIN32
  std::string expected = scratch.path().string() + "\\app";
#else
  std::string expected = scratch.path().string() + "/app";
#endif
  EXPECT_STREQ(run.settings.scriptPath, expected.c_str());
  EXPECT_TRUE(Recorded.saw("destination:" + expected));
  EXPECT_TRUE(Recorded.saw("choice:" + expected));
}

TEST_F(AppTest, PathOnlyInPassZero) {
  Pass("Path=\\x", PassEarly);
  EXPECT_STREQ(run.settings.scriptPath, "");
}

// TempMode's question, with the temporary folder under a scratch folder.
class TempModeQuestion : public AppTest {
 protected:
  ScratchFolder scratch;
  std::string temp = scratch.path().string() + "/";
  EnvGuard tmpdir{"TMPDIR", temp.c_str()};
  EnvGuard tmp{"TMP", scratch.path().string().c_str()};
  EnvGuard tempVar{"TEMP", scratch.path().string().c_str()};

  std::string Ask(const char* script) {
    Pass(script, PassEarly);
    Pass(PassTempFolder);
    for (const auto& e : Recorded.events)
      if (e.rfind("ask:", 0) == 0) return e.substr(4);
    return "(none)";
  }
};

TEST_F(TempModeQuestion, AtSignSeparatesTheTitle) {
  Recorded.yesNoAnswers.push_back(true);
  EXPECT_EQ(Ask("TempMode=Install now?\\nReally@My Title"), "My Title|Install now?\nReally");
  EXPECT_FALSE(run.settings.tempDeclined);
  EXPECT_EQ(GetRunStatus(), Running);
}

TEST_F(TempModeQuestion, FieldsWhenThereIsAComma) {
  Recorded.yesNoAnswers.push_back(true);
  EXPECT_EQ(Ask("TempMode=\"Go, now?\",Title@x"), "Title@x|Go, now?");
}

TEST_F(TempModeQuestion, EmptyTitleAfterTheAtSignFallsBackToFields) {
  Recorded.yesNoAnswers.push_back(true);
  EXPECT_EQ(Ask("TempMode=Question@"), "|Question@");
}

TEST_F(TempModeQuestion, BackslashesInTheTitleStay) {
  Recorded.yesNoAnswers.push_back(true);
  EXPECT_EQ(Ask("TempMode=a\\\\b,T\\n"), "T\\n|a\\b");
}

TEST_F(TempModeQuestion, NoDeclinesAndStopsTheRun) {
  Recorded.yesNoAnswers.push_back(false);
  Ask("TempMode=Continue?");
  EXPECT_TRUE(run.settings.tempDeclined);
  EXPECT_EQ(GetRunStatus(), BreakRequested);
}

TEST_F(TempModeQuestion, NoQuestionWithoutTextOrWithTheSwitch) {
  EXPECT_EQ(Ask("TempMode"), "(none)");
  run.settings.silentFromCommandLine = true;
  EXPECT_EQ(Ask("TempMode=Continue?"), "(none)");
  EXPECT_EQ(GetRunStatus(), Running);
}

TEST_F(TempModeQuestion, TheDestinationIsANewTemporaryFolder) {
  Ask("TempMode");
  std::string destination = Recorded.destination;
  EXPECT_NE(destination.find("KazSFX0"), std::string::npos) << destination;
#ifndef _WIN32
  EXPECT_EQ(destination.rfind(scratch.path().string(), 0), 0u) << destination;
#endif
}

}  // namespace
