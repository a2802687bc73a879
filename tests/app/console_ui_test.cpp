// The console's stand-ins for the dialogs: what is shown and how answers
// are read.
#include <stdio.h>

#include <string>

#include "app/app_test_support.h"
#include "ui/console_installer_ui.h"

namespace {

// Fixture that points the console front end at two temporary files: a test writes the user's typed
// answers into one and reads back everything the front end printed from the other.
class ConsoleUi : public AppTest {
 protected:
  FILE* in = nullptr;
  FILE* out = nullptr;
  // One front end shared by all tests; ResetConsoleInstallerUi in SetUp and TearDown gives each
  // test the same starting state.
  const InstallerUi* ui = ConsoleInstallerUi();

  void SetUp() override {
    AppTest::SetUp();
    in = tmpfile();
    out = tmpfile();
    // After GTEST_SKIP in SetUp the test body does not run but TearDown still does, which is why
    // TearDown checks each file for null before closing it.
    if (!in || !out) GTEST_SKIP() << "no temporary files";
    ResetConsoleInstallerUi();
    UseConsoleInstallerUiOn(in, out);
  }
  void TearDown() override {
    ResetConsoleInstallerUi();
    if (in) fclose(in);
    if (out) fclose(out);
    AppTest::TearDown();
  }
  // Call this before the method that reads; rewinding after the write makes that method's first
  // read start at the first byte typed.
  void Answers(const std::string& text) {
    fwrite(text.data(), 1, text.size(), in);
    rewind(in);
  }
  // Flushes first because the front end writes through buffered stdio. It rewinds and reads to the
  // end, so each call returns everything printed since the file was opened, not just the newest
  // part.
  std::string Shown() {
    fflush(out);
    rewind(out);
    std::string text;
    int c;
    while ((c = fgetc(out)) != EOF) text += (char)c;
    return text;
  }
};

// One row: the line typed at the license prompt, and whether askLicense should accept it.
struct LicenseCase {
  const char* answer;
  bool accepted;
};

class LicenseAnswers : public ConsoleUi, public testing::WithParamInterface<LicenseCase> {};

// Per the table, only "y" or "yes" in any case accepts, with spaces and a CR around it trimmed.
// "yess", "ok", an empty line and end of input all refuse.
TEST_P(LicenseAnswers, OnlyYesAccepts) {
  Answers(GetParam().answer);
  EXPECT_EQ(ui->askLicense("License", "terms"), GetParam().accepted) << GetParam().answer;
}

INSTANTIATE_TEST_SUITE_P(Table, LicenseAnswers,
                         testing::Values(LicenseCase{"y\n", true}, LicenseCase{"YES\n", true},
                                         LicenseCase{"  y  \r\n", true}, LicenseCase{"n\n", false},
                                         LicenseCase{"\n", false}, LicenseCase{"", false},
                                         LicenseCase{"yess\n", false}, LicenseCase{"ok\n", false}));

// The first showText is replaced by the second. The title gets an '=' rule and the license title a
// '-' rule. Tags are removed, CRLF becomes LF, and the answer read is echoed after the prompt.
TEST_F(ConsoleUi, HeadingTextAndLicenseInOrder) {
  ui->showText("<b>first</b> text, replaced");
  ui->setTitle("My App");
  ui->showText("Welcome to <b>My App</b>.");
  Answers("y\n");
  ASSERT_TRUE(ui->askLicense("Terms", "Line one\r\nline two\r\n\r\nNew paragraph."));
  EXPECT_EQ(Shown(),
            "\nMy App\n======\nWelcome to My App.\n\nTerms\n-----\nLine one\nline two\n\nNew "
            "paragraph.\n\nDo you accept the license? [y/N] y\n");
}

// The rule under a title has one mark per character the terminal shows.
TEST_F(ConsoleUi, TitleRuleCountsCharactersNotBytes) {
  // 17 bytes in UTF-8 but 9 characters: "Café" (4), a space, two CJK characters, a space, and one
  // emoji, so the rule has 9 marks.
  ui->setTitle("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
  ui->installStarting("d");
  EXPECT_NE(Shown().find("\xF0\x9F\x98\x80\n=========\n"), std::string::npos) << Shown();
}

// Without setTitle, waitForInstall prints the built-in heading, 30 characters under a 30-mark
// rule. The locked destination adds no prompt line.
TEST_F(ConsoleUi, TheDialogsOwnTitleWithoutATitleCommandAndNoneForAnEmptyOne) {
  ui->setDestination("/opt/x");
  ui->enableDestination(false, false);
  ui->waitForInstall();
  EXPECT_EQ(Shown(), "\nTandor self-extracting archive\n==============================\n");
  // Resets and replaces the output file so the second expectation sees only its own output; the
  // redirection is then made again onto the new file.
  ResetConsoleInstallerUi();
  fclose(out);
  out = tmpfile();
  ASSERT_NE(out, nullptr);
  UseConsoleInstallerUiOn(in, out);
  // An empty title prints no heading at all, so only the install line shows.
  ui->setTitle("");
  ui->installStarting("/opt/x");
  EXPECT_EQ(Shown(), "\nInstalling into /opt/x\n");
}

TEST_F(ConsoleUi, LongParagraphsWrapAtSpaces) {
  std::string word = "word ";
  std::string text;
  for (int i = 0; i < 20; i++) text += word;
  // Twenty "word " make 100 characters that must wrap between words. The 90-character run is
  // longer than a line, yet it stays whole on a line of its own, with "end" on the next.
  text += std::string(90, 'x') + " end";
  ui->showText(text.c_str());
  ui->setTitle("");
  ui->installStarting("d");
  std::string shown = Shown();
  EXPECT_NE(shown.find("word word\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n" + std::string(90, 'x') + "\nend\n"), std::string::npos) << shown;
}

// The escape byte becomes '?'; the printable bytes after it stay as they are.
TEST_F(ConsoleUi, ControlCharactersFromTheArchiveAreShownAsQuestionMarks) {
  ui->setTitle("Evil\x1b[2J");
  ui->installStarting("d");
  EXPECT_NE(Shown().find("Evil?[2J"), std::string::npos);
}

struct DestinationCase {
  const char* typed;
  const char* result;
  bool install;
};

class DestinationAnswers : public ConsoleUi, public testing::WithParamInterface<DestinationCase> {};

// Enter alone, or end of input, keeps the folder set before. A typed path is trimmed of
// surrounding spaces and the CR, and its inner spaces are kept.
TEST_P(DestinationAnswers, EnterKeepsTheFolder) {
  ui->setDestination("/opt/app");
  Answers(GetParam().typed);
  EXPECT_EQ(ui->waitForInstall(), GetParam().install);
  char destination[NameSize];
  ui->getDestination(destination);
  EXPECT_STREQ(destination, GetParam().result) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(Table, DestinationAnswers,
                         testing::Values(DestinationCase{"\n", "/opt/app", true},
                                         DestinationCase{"", "/opt/app", true},  // end of input
                                         DestinationCase{"  /home/me/app  \n", "/home/me/app", true},
                                         DestinationCase{"my folder\r\n", "my folder", true}));

// enableDestination(false, false) leaves the typed line unused as a destination, and
// waitForInstall still returns true.
TEST_F(ConsoleUi, ALockedDestinationIsShownNotAsked) {
  ui->setDestination("/tmp/KazSFX0");
  ui->enableDestination(false, false);
  Answers("/elsewhere\n");
  EXPECT_TRUE(ui->waitForInstall());
  char destination[NameSize];
  ui->getDestination(destination);
  EXPECT_STREQ(destination, "/tmp/KazSFX0");
}

// A break status set before the read makes waitForInstall return false even though an Enter is
// waiting.
TEST_F(ConsoleUi, CancelledByCtrlC) {
  SetRunStatus(BreakRequested);  // what the handler does when Ctrl-C cuts the read
  Answers("\n");
  EXPECT_FALSE(ui->waitForInstall());
}

// Mode 1 hides the title, the install line and the success message; installEnded with a message
// still prints it.
TEST_F(ConsoleUi, SilentModeOneShowsOnlyErrors) {
  ui->setSilentMode(1);
  ui->setTitle("Hidden");
  ui->installStarting("/opt/x");
  ui->installEnded(nullptr);
  EXPECT_EQ(Shown(), "");
  ui->installEnded("Errors encountered");
  EXPECT_EQ(Shown(), "\nErrors encountered\n");
}

// installEnded(nullptr) means success and prints the completion line after the install line.
TEST_F(ConsoleUi, ARunThatWentWellSaysSo) {
  ui->setTitle("");
  ui->installStarting("/opt/x");
  ui->installEnded(nullptr);
  EXPECT_EQ(Shown(), "\nInstalling into /opt/x\nInstallation complete\n");
}

// The title is followed by ": ", the question's own line break is kept, and the prompt goes on the
// last line.
TEST_F(ConsoleUi, QuestionsShowTheirTitleAndLines) {
  Answers("y\n");
  EXPECT_TRUE(ui->askYesNo("Tool", "Run now?\nSure?"));
  EXPECT_NE(Shown().find("Tool: Run now?\nSure? [y/N] y\n"), std::string::npos) << Shown();
}

}  // namespace
