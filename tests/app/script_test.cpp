// The script reader: lines, keywords, values, fields, blocks, and the
// commands of each pass.
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/script.h"
#include "common/scratch_folder.h"
#include "support/memory.h"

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
  while ((pos = ReadScriptLine(pos, keyword, value, &equals)) != nullptr)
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
void EarlyPasses(const char* script) {
  RunScriptPass(RecordingUi::table(), script, PassEarly);
  RunScriptPass(RecordingUi::table(), script, PassText);
  RunScriptPass(RecordingUi::table(), script, PassLicense);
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
    Settings.silentMode = 1;
    Settings.silentFromCommandLine = true;
  }
  EarlyPasses(c.script);
  EXPECT_EQ(Settings.silentMode, c.silentMode) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Table, SilentCommand, testing::ValuesIn(SilentCases));

TEST_F(AppTest, SilentZeroAfterTempModeActsAlreadyInPassSeven) {
  RunScriptPass(RecordingUi::table(), "TempMode\nSilent=0", PassEarly);
  EXPECT_EQ(Settings.silentMode, 0);
  RunScriptPass(RecordingUi::table(), "Silent=0\nTempMode", PassEarly);
  EXPECT_EQ(Settings.silentMode, 2);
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
  RunScriptPass(nullptr, c.script, PassSetup);  // it acts in every pass
  EXPECT_EQ(Settings.yesToAll, c.yes) << c.script;
  EXPECT_EQ(Settings.noToAll, c.no) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Table, OverwriteCommand, testing::ValuesIn(OverwriteCases));

TEST_F(AppTest, TextCommandsAreJoinedWithBreaks) {
  RunScriptPass(RecordingUi::table(), "Text=first\nText\n{\nblock line   \n}\ntext=third", PassText);
  ASSERT_NE(Settings.textHtml, nullptr);
  EXPECT_STREQ(Settings.textHtml, "first<br>block line\r\n<br>third");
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
    ResetInstallState();
    auto start = std::chrono::steady_clock::now();
    RunScriptPass(RecordingUi::table(), c.script.c_str(), PassText);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << c.what;
    ASSERT_NE(Settings.textHtml, nullptr) << c.what;
    size_t length = strlen(Settings.textHtml);
    if (c.expectedLength)
      EXPECT_EQ(length, c.expectedLength) << c.what;
    else
      EXPECT_EQ(length, (size_t)TextPaneLimit) << c.what << ": filled up to the cap and no further";
  }
  // The first block runs to the end of the script and keeps its 65535 bytes.
  ResetInstallState();
  RunScriptPass(RecordingUi::table(), unclosed.c_str(), PassText);
  EXPECT_EQ(std::string(Settings.textHtml, 12), "Text\r\nText\r\n");

  // Only the last License's block is the license.
  ResetInstallState();
  std::string lastWins = licenses + "License=Last\n{\nfinal terms\n}\nLicense=\n{\n}\n";
  auto start = std::chrono::steady_clock::now();
  RunScriptPass(RecordingUi::table(), lastWins.c_str(), PassLicense);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
  EXPECT_STREQ(ScriptLicenseTitle(), "Last");
  EXPECT_STREQ(Settings.licenseText, "");
  ResetInstallState();
  RunScriptPass(RecordingUi::table(), (licenses + "License=Last\n{\nfinal terms\n}\n").c_str(), PassLicense);
  EXPECT_STREQ(Settings.licenseText, "final terms\r\n");
}

TEST_F(AppTest, TextOnlyInPassZero) {
  RunScriptPass(RecordingUi::table(), "Text=x\nTitle=y", PassEarly);
  EXPECT_EQ(Settings.textHtml, nullptr);
  EXPECT_TRUE(Recorded.events.empty());
}

TEST_F(AppTest, BlockLinesAreCommandsToo) {
  RunScriptPass(RecordingUi::table(), "Text\n{\nSilent\n}", PassText);
  EXPECT_EQ(Settings.silentMode, 2);
  EXPECT_STREQ(Settings.textHtml, "Silent\r\n");
}

TEST_F(AppTest, TitleEvenWhenEmpty) {
  RunScriptPass(RecordingUi::table(), "Title=My App\nTITLE=", PassText);
  ASSERT_EQ(Recorded.events.size(), 2u);
  EXPECT_EQ(Recorded.events[0], "title:My App");
  EXPECT_EQ(Recorded.events[1], "title:");
}

TEST_F(AppTest, LicenseTitleAndBlock) {
  RunScriptPass(RecordingUi::table(), "License=Terms\n{\nDo no harm.\n}\nSilent", PassLicense);
  EXPECT_STREQ(ScriptLicenseTitle(), "Terms");
  ASSERT_NE(Settings.licenseText, nullptr);
  EXPECT_STREQ(Settings.licenseText, "Do no harm.\r\n");
}

TEST_F(AppTest, LicenseWithoutTitleKeepsTheDialogTitle) {
  RunScriptPass(RecordingUi::table(), "License\nline", PassLicense);
  EXPECT_STREQ(ScriptLicenseTitle(), "");
  EXPECT_STREQ(Settings.licenseText, "line\r\n");
}

TEST_F(AppTest, SavePathAndTempModeFlagInPassSeven) {
  RunScriptPass(RecordingUi::table(), "SavePath\nTempMode", PassText);
  EXPECT_FALSE(Settings.savePath);
  EXPECT_FALSE(Settings.tempMode);
  RunScriptPass(RecordingUi::table(), "SavePath\nTempMode\nExtSign=whatever", PassEarly);
  EXPECT_TRUE(Settings.savePath);
  EXPECT_TRUE(Settings.tempMode);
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
#endif
  EXPECT_EQ(CompletePath(""), CompletePath("\""));
}

TEST_F(AppTest, PathCommandExpandsAndOffersTheDestination) {
  ScratchFolder scratch;
  EnvGuard base("KAZ_SCRIPT_BASE", scratch.path().string().c_str());
  RunScriptPass(RecordingUi::table(), "Path=%KAZ_SCRIPT_BASE%\\app", PassText);
#ifdef _WIN32
  std::string expected = scratch.path().string() + "\\app";
#else
  std::string expected = scratch.path().string() + "/app";
#endif
  EXPECT_STREQ(Settings.scriptPath, expected.c_str());
  EXPECT_TRUE(Recorded.saw("destination:" + expected));
  EXPECT_TRUE(Recorded.saw("choice:" + expected));
}

TEST_F(AppTest, PathOnlyInPassZero) {
  RunScriptPass(RecordingUi::table(), "Path=\\x", PassEarly);
  EXPECT_STREQ(Settings.scriptPath, "");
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
    RunScriptPass(RecordingUi::table(), script, PassEarly);
    RunScriptPass(RecordingUi::table(), script, PassTempFolder);
    for (const auto& e : Recorded.events)
      if (e.rfind("ask:", 0) == 0) return e.substr(4);
    return "(none)";
  }
};

TEST_F(TempModeQuestion, AtSignSeparatesTheTitle) {
  Recorded.yesNoAnswers.push_back(true);
  EXPECT_EQ(Ask("TempMode=Install now?\\nReally@My Title"), "My Title|Install now?\nReally");
  EXPECT_FALSE(Settings.tempDeclined);
  EXPECT_EQ(::Run.status, Running);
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
  EXPECT_TRUE(Settings.tempDeclined);
  EXPECT_EQ(::Run.status, BreakRequested);
}

TEST_F(TempModeQuestion, NoQuestionWithoutTextOrWithTheSwitch) {
  EXPECT_EQ(Ask("TempMode"), "(none)");
  Settings.silentFromCommandLine = true;
  EXPECT_EQ(Ask("TempMode=Continue?"), "(none)");
  EXPECT_EQ(::Run.status, Running);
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
