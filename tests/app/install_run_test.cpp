// The run from the start dialog's initialisation through Install, on
// archives built at run time: the order of the passes around the
// extraction, the license, the destination, the error summary and the
// password of an encrypted installer.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/app_test_support.h"
#include "app/installer_main.h"
#include "archive/archive_format.h"
#include "common/archive_damage.h"
#include "common/scratch_folder.h"
#include "crypt/entry_cipher.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "kaz/writer/archive_writer.h"

namespace fs = std::filesystem;

namespace {

class InstallRun : public AppTest {
 protected:
  ScratchFolder scratch;
  CwdGuard cwd;
  std::string start = scratch.file("start");  // the folder the installer starts in

  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(start);
    ASSERT_TRUE(PlatSetCurrentDir(start.c_str()));
  }

  // An archive with the script as its comment and two files.
  void Archive(const std::string& script, bool damaged = false) {
    ArchiveWriter w;
    w.writeSignature();
    w.writeArchiveHeader();
    if (!script.empty()) w.addComment(script);
    EntryOptions a;
    a.name = "a.txt";
    a.dosTime = (41u << 25) | (3u << 21) | (4u << 16);
    w.addEntry(a, std::string("new a"));
    EntryOptions b = a;
    b.name = "sub\\b.txt";
    uint64_t at = w.addEntry(b, std::string("new b"));
    if (damaged) CorruptHeaderCrc(w.mutableBytes(), at);
    w.addEnd();
    std::string path = scratch.file("setup.kaz");
    ScratchFolder::Write(path, std::string(w.bytes().begin(), w.bytes().end()));
    snprintf(run.settings.moduleName, sizeof run.settings.moduleName, "%s", path.c_str());
  }

  bool Install() {
    StartDialogInit(&run, ui);
    if (GetRunStatus() != Running) return false;
    InstallPressed(&run, ui);
    return true;
  }
  std::string Dest(const std::string& name) { return scratch.file("dest/" + name); }
  std::string PathLine() { return "Path=" + scratch.file("dest") + "\n"; }
};

TEST_F(InstallRun, WithoutCommentTheHelpTextAndTheStartingFolder) {
  Archive("");
  ASSERT_TRUE(Install());
  char help[2048];
  DefaultHelpText(help, sizeof help);
  EXPECT_TRUE(Recorded.saw(std::string("text:") + help));
  EXPECT_EQ(std::string(help).substr(0, 9), " <ul><li>");
  EXPECT_EQ(ScratchFolder::Read(start + "/a.txt"), "new a");
  EXPECT_EQ(ScratchFolder::Read(start + "/sub/b.txt"), "new b");
  EXPECT_TRUE(Recorded.saw("ended:"));
  EXPECT_EQ(Errors.exitCode, 0);
}

TEST_F(InstallRun, ScriptTextReplacesTheHelpAndTheDestinationIsMade) {
  Archive("Title=Demo\nText=Hello\n" + PathLine());
  ASSERT_TRUE(Install());
  EXPECT_TRUE(Recorded.saw("title:Demo"));
  EXPECT_TRUE(Recorded.saw("text:Hello"));
  EXPECT_EQ(ScratchFolder::Read(Dest("a.txt")), "new a");
  EXPECT_EQ(run.plan.text, nullptr);  // released once shown
}

TEST_F(InstallRun, DeleteRunsBeforeExtractionAndOverwriteTwoKeepsFiles) {
  fs::create_directories(scratch.file("dest"));
  ScratchFolder::Write(Dest("a.txt"), "old a");
  ScratchFolder::Write(Dest("stale.tmp"), "x");
  ScratchFolder::Write(Dest("b.tmp"), "x");
  Archive(PathLine() + "Overwrite=2\nDelete=*.tmp\n");
  ASSERT_TRUE(Install());
  EXPECT_EQ(ScratchFolder::Read(Dest("a.txt")), "old a");
  EXPECT_EQ(ScratchFolder::Read(Dest("sub/b.txt")), "new b");
  EXPECT_FALSE(ScratchFolder::Exists(Dest("stale.tmp")));
  EXPECT_TRUE(TestUi.replaceQuestions.empty());
}

TEST_F(InstallRun, DeclinedLicenseStopsBeforeInstall) {
  Archive("License=Terms\n{\nBe nice.\n}\n" + PathLine());
  Recorded.licenseAnswers.push_back(false);
  EXPECT_FALSE(Install());
  EXPECT_TRUE(Recorded.saw("license:Terms|Be nice.\r\n"));
  EXPECT_EQ(GetRunStatus(), BreakRequested);
  EXPECT_FALSE(ScratchFolder::Exists(scratch.file("dest")));
  EXPECT_EQ(run.plan.licenseText, nullptr);
}

TEST_F(InstallRun, DeclinedLicenseExitsWithUserBreak) {
  Archive("License\n{\nterms\n}\n" + PathLine());
  EXPECT_EXIT(
      {
        Install();
        FinishRun(&run);
      },
      testing::ExitedWithCode(255), "");
  EXPECT_FALSE(ScratchFolder::Exists(scratch.file("dest")));
}

TEST_F(InstallRun, AcceptedLicenseGoesOnToTheTemporaryQuestion) {
  EnvGuard tmpdir("TMPDIR", (scratch.file("temp") + "/").c_str());
  EnvGuard tmp("TMP", scratch.file("temp").c_str());
  EnvGuard temp("TEMP", scratch.file("temp").c_str());
  fs::create_directories(scratch.file("temp"));
  Archive("TempMode=Go on?\nLicense\n{\nterms\n}\n");
  Recorded.licenseAnswers.push_back(true);
  Recorded.yesNoAnswers.push_back(true);
  ASSERT_TRUE(Install());
  // No title of its own: the dialog keeps its caption (perhaps translated).
  EXPECT_TRUE(Recorded.saw("license:|terms\r\n"));
  EXPECT_TRUE(Recorded.saw("ask:|Go on?"));
  EXPECT_FALSE(Recorded.destinationEnabled);
  EXPECT_EQ(ScratchFolder::Read(scratch.file("temp/KazSFX0/a.txt")), "new a");
}

TEST_F(InstallRun, SilentSwitchAsksNothing) {
  // TempMode's folder goes below the scratch folder.
  EnvGuard tmpdir("TMPDIR", (scratch.file("temp") + "/").c_str());
  EnvGuard tmp("TMP", scratch.file("temp").c_str());
  EnvGuard temp("TEMP", scratch.file("temp").c_str());
  fs::create_directories(scratch.file("temp"));
  run.settings.silentMode = 1;
  run.settings.silentFromCommandLine = true;
  Archive("License\n{\nterms\n}\nText=hello\nTempMode=Sure?\n" + PathLine());
  ASSERT_TRUE(Install());
  for (const auto& e : Recorded.events) {
    EXPECT_NE(e.rfind("license:", 0), 0u) << e;
    EXPECT_NE(e.rfind("ask:", 0), 0u) << e;
    EXPECT_NE(e.rfind("text:", 0), 0u) << e;
  }
}

TEST_F(InstallRun, SilentTwoLocksTheDestination) {
  Archive("Silent\n" + PathLine());
  StartDialogInit(&run, ui);
  EXPECT_FALSE(Recorded.destinationEnabled);
  EXPECT_FALSE(Recorded.saw(std::string("text:")));
}

TEST_F(InstallRun, AFolderThatCannotBeEnteredIsReported) {
  ScratchFolder::Write(scratch.file("file"), "not a folder");
  std::string bad = scratch.file("file") + "/dest";
  Archive("Path=" + bad + "\n");
  ASSERT_TRUE(Install());
  EXPECT_TRUE(Recorded.saw("error:\"" + std::string(Recorded.destination) + "\"\nfolder is not accessible"));
  EXPECT_EQ(Errors.exitCode, ExitWarning);
  EXPECT_EQ(ReportedErrorCount(), 1);
  EXPECT_FALSE(ScratchFolder::Exists(start + "/a.txt"));  // nothing extracted anywhere
}

TEST_F(InstallRun, ErrorsEndWithTheSummary) {
  Archive(PathLine(), true);
  ASSERT_TRUE(Install());
  EXPECT_GT(ReportedErrorCount(), 0);
  EXPECT_TRUE(run.state.extractDone);
  bool summary = false;
  for (const auto& e : Recorded.events)
    if (e.rfind("ended:", 0) == 0 && e.size() > 6) summary = true;
  EXPECT_TRUE(summary);
}

// A fatal end goes through the run's additions to the front end: the run
// is marked as ended (Install then only closes), the front end shows it,
// and the password is gone. The first line shown marks the text pane as
// replaced.
TEST_F(AppTest, AFatalEndMarksTheRunEndedAndHandsOver) {
  WrapFrontEnd(&run);
  LogLine("first line");
  EXPECT_TRUE(run.state.logStarted);
  run.state.extracting = true;
  SetPasswordAnswer("secret");
  FinishAfterFatalError();
  EXPECT_TRUE(run.state.extractDone);
  EXPECT_TRUE(run.state.finished);
  EXPECT_FALSE(run.state.extracting);
  EXPECT_EQ(TestUi.finishCount, 1);
  EXPECT_STREQ(PasswordAnswer(), "");
  TestUi.install();
}

// The password and every key derived from it are zeros once the run ends.
void ExitUnlessSecretsWiped() {
  const uint8_t* cache = (const uint8_t*)&KeyCache;
  for (size_t i = 0; i < sizeof KeyCache; i++)
    if (cache[i]) _Exit(7);
  const char* password = PasswordAnswer();
  for (size_t i = 0; i < PasswordSize; i++)
    if (password[i]) _Exit(8);
}

void WriteLockedInstaller(const std::string& path, const std::string& script, bool hideHeaders);

// Headers, comment and files encrypted with "pw".
void WriteHiddenInstaller(const std::string& path, const std::string& script) {
  WriteLockedInstaller(path, script, true);
}

// Files encrypted with "pw"; with hideHeaders the headers and the comment too.
void WriteLockedInstaller(const std::string& path, const std::string& script, bool hideHeaders) {
  ArchiveWriter w;
  w.writeSignature();
  ArchiveOptions options;
  if (hideHeaders) {
    options.flags = EncryptedHeaders | HasEncryptVersion;
    options.encryptVersion = 36;
    options.headerPassword = "pw";
  }
  w.writeArchiveHeader(options);
  w.addComment(script, false, MethodStored, hideHeaders ? "pw" : "");
  for (const char* name : {"a.txt", "sub\\b.txt"}) {
    EntryOptions e;
    e.name = name;
    e.password = "pw";
    w.addEntry(e, std::string("new ") + name);
  }
  w.addEnd();
  ScratchFolder::Write(path, std::string(w.bytes().begin(), w.bytes().end()));
}

TEST_F(InstallRun, EncryptedInstallerAsksOnceAndForgetsThePasswordAtExit) {
  // The comment, the walk and every file need the password, which is asked
  // for once.
  std::string path = scratch.file("setup.kaz");
  WriteHiddenInstaller(path, "Title=Hidden\n" + PathLine());
  snprintf(run.settings.moduleName, sizeof run.settings.moduleName, "%s", path.c_str());
  TestUi.passwords.push_back(std::string("pw"));

  ASSERT_TRUE(Install());
  EXPECT_TRUE(Recorded.saw("title:Hidden"));
  EXPECT_EQ(ScratchFolder::Read(Dest("sub/b.txt")), "new sub\\b.txt");
  EXPECT_EQ(TestUi.passwordQuestions, std::vector<std::string>{path});
  ASSERT_NE(KeyCache.entries[0].password[0], 0);  // something for the end to wipe
  EXPECT_EXIT(
      {
        atexit(ExitUnlessSecretsWiped);
        FinishRun(&run);
      },
      testing::ExitedWithCode(0), "");
}

// Wrong passwords at the installer, -p (entries) and -hp (headers too):
// each wrong answer is asked again, up to three prompts; the last refusal
// ends the run with the wrong-password summary and the CRC error's exit
// code. Encrypted headers refuse it before anything is made (no
// destination); entries refuse it at the first file, whose folders go
// again with the destination the run made. A hidden run never asks again.
TEST_F(InstallRun, WrongPasswordsAreAskedAgainThenEndTheRun) {
  struct Case {
    const char* what;
    bool headers;
    std::vector<std::string> answers;
    int silentMode;
    size_t questions;
    int exitCode;
  } const cases[] = {
      {"-p right", false, {"pw"}, 0, 1, ExitSuccess},
      {"-p wrong, then right", false, {"guess", "pw"}, 0, 2, ExitSuccess},
      {"-p wrong three times", false, {"a", "b", "c", "pw"}, 0, 3, ExitCrc},
      {"-p wrong, hidden run", false, {"guess", "pw"}, 1, 1, ExitCrc},
      {"-hp right", true, {"pw"}, 0, 1, ExitSuccess},
      {"-hp wrong twice, then right", true, {"a", "b", "pw"}, 0, 3, ExitSuccess},
      {"-hp wrong three times", true, {"a", "b", "c", "pw"}, 0, 3, ExitCrc},
      {"-hp wrong, hidden run", true, {"guess", "pw"}, 1, 1, ExitCrc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(PlatSetCurrentDir(start.c_str()));
    fs::remove_all(scratch.file("dest"));
    TestUi.reset();
    Errors.reset();
    run.plan.release();
    run.settings = InstallSettings();
    run.state = RunState();
    run.settings.silentMode = c.silentMode;
    Recorded.reset();
    std::string path = scratch.file("setup.kaz");
    WriteLockedInstaller(path, (c.headers ? "Title=Hidden\n" : "Title=Locked\n") + PathLine(), c.headers);
    snprintf(run.settings.moduleName, sizeof run.settings.moduleName, "%s", path.c_str());
    for (const std::string& answer : c.answers) TestUi.passwords.push_back(answer);
    ASSERT_TRUE(Install());
    std::string asked = c.headers ? path : "a.txt";
    EXPECT_EQ(TestUi.passwordQuestions, std::vector<std::string>(c.questions, asked));
    EXPECT_EQ(Errors.exitCode, c.exitCode) << TestUi.allText();
    if (c.exitCode == ExitSuccess) {
      EXPECT_EQ(TestUi.errorCount(), 0) << TestUi.allText();
      EXPECT_EQ(ScratchFolder::Read(Dest("sub/b.txt")), "new sub\\b.txt");
      EXPECT_TRUE(Recorded.saw("ended:"));
      continue;
    }
    EXPECT_EQ(TestUi.texts(LogErrorStyle), std::vector<std::string>{"Wrong password for " + asked});
    EXPECT_TRUE(Recorded.saw("ended:" + std::string(MessageText(MsgWrongPasswordSummary))))
        << testing::PrintToString(Recorded.events);
    // Nothing is left: with -hp the destination was never made (nor was the
    // script's title known), with -p it was made and taken away again.
    EXPECT_FALSE(fs::exists(scratch.file("dest")));
    EXPECT_EQ(Recorded.saw("title:Hidden"), false);
    EXPECT_FALSE(fs::exists(start + "/a.txt"));
  }
}

// A run that fails takes away the destination folders it made while they
// are empty; a destination that was there before stays, and so does one
// that something went into.
TEST_F(InstallRun, FailedRunTakesAwayTheEmptyDestinationItMade) {
  struct Case {
    const char* what;
    bool existed;
    bool plainFile;  // an entry that needs no password
    bool kept;
  } const cases[] = {{"made and empty", false, false, false},
                     {"there before", true, false, true},
                     {"made, one file in it", false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The run left the process in the destination it kept; Windows removes
    // no current folder.
    ASSERT_TRUE(PlatSetCurrentDir(start.c_str()));
    fs::remove_all(scratch.file("dest"));
    ResetReporting();
    Errors.reset();
    run.plan.release();
    run.settings = InstallSettings();
    run.state = RunState();
    Recorded.reset();
    ArchiveWriter w;
    w.writeSignature();
    w.writeArchiveHeader();
    w.addComment("Path=" + scratch.file("dest/app") + "\n");
    EntryOptions e;
    e.name = "sub\\a.txt";
    e.password = "pw";
    // The plain file comes first: a wrong password ends the walk.
    if (c.plainFile) {
      EntryOptions plain;
      plain.name = "plain.txt";
      w.addEntry(plain, std::string("plain"));
    }
    w.addEntry(e, std::string("secret"));
    w.addEnd();
    std::string path = scratch.file("setup.kaz");
    ScratchFolder::Write(path, std::string(w.bytes().begin(), w.bytes().end()));
    snprintf(run.settings.moduleName, sizeof run.settings.moduleName, "%s", path.c_str());
    if (c.existed) fs::create_directories(scratch.file("dest/app"));
    SetPasswordAnswer("guess");  // as from a file: refused without a question
    ASSERT_TRUE(Install());
    EXPECT_EQ(Errors.exitCode, ExitCrc);
    EXPECT_EQ(fs::exists(scratch.file("dest/app")), c.kept);
    EXPECT_EQ(fs::exists(scratch.file("dest")), c.kept);
    EXPECT_FALSE(fs::exists(scratch.file("dest/app/sub")));
  }
}

}  // namespace
