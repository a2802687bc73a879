// The console front end on a real terminal (a pseudo-terminal): the
// progress bar, marked error lines and the password read without echo.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "common/test_front_end.h"
#include "ui/console_front_end.h"
#include "support/reporting.h"

namespace {

// Fixture that opens a pseudo-terminal pair and gives the front end the slave side as both its
// input and its output; the test acts as the user through the master side, reading what the screen
// received and writing what is typed.
class ConsoleOnTerminalTest : public WithTestFrontEnd {
 protected:
  int master = -1;
  FILE* terminal = nullptr;

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt must succeed before the slave named by ptsname can be opened.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    // The FILE takes over the slave descriptor, so closing it in TearDown closes the slave as
    // well.
    terminal = fdopen(slave, "r+");
    ASSERT_NE(terminal, nullptr);
    // Sets a terminal type and removes NO_COLOR, because the red error line checked below depends
    // on colour being used.
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    UseConsoleFrontEndOn(terminal, terminal, ConsoleOptions{false});
  }

  void TearDown() override {
    if (terminal) fclose(terminal);
    if (master >= 0) close(master);
    WithTestFrontEnd::TearDown();
  }

  // Everything the terminal has shown so far.
  std::string screen() {
    // Pushes whatever the front end has buffered into the pseudo-terminal before the master is
    // read.
    fflush(terminal);
    std::string text;
    char buffer[4096];
    // A zero timeout reads only what is already queued and never blocks; what is read is consumed,
    // so each call returns only the output that is new since the previous call.
    pollfd p = {master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, (size_t)n);
    }
    return text;
  }

  bool echoOn() {
    termios mode;
    tcgetattr(fileno(terminal), &mode);
    return (mode.c_lflag & ECHO) != 0;
  }
};

// 501 of 1000 is still 50%, so the second call draws nothing and the screen holds a single bar: a
// carriage return, forty cells of which twenty are '#' at 50%, then the percentage right-aligned.
TEST_F(ConsoleOnTerminalTest, ProgressBarIsRedrawnOnlyWhenThePercentageChanges) {
  ShowProgress(1000, 500);
  ShowProgress(1000, 501);
  std::string first = screen();
  EXPECT_EQ(first, "\r[####################....................]  50%");
  ShowProgress(1000, 1000);
  EXPECT_EQ(screen(), "\r[########################################] 100%");
}

// A logged line first wipes the bar with a carriage return, 55 spaces and another carriage return,
// then prints the error in bold red followed by a reset.
TEST_F(ConsoleOnTerminalTest, LinesTakeTheBarAwayAndErrorsAreRed) {
  ShowProgress(10, 5);
  screen();
  LogError("broken %s", "a.txt");
  std::string shown = screen();
  // rfind from position 0 tests that the output starts with the wiping sequence.
  EXPECT_EQ(shown.rfind("\r" + std::string(55, ' ') + "\r", 0), 0u) << shown;
  EXPECT_NE(shown.find("\x1b[1;31mERROR: broken a.txt\x1b[0m"), std::string::npos) << shown;
  // The bar comes back with the next progress, even at the same share.
  ShowProgress(10, 5);
  EXPECT_NE(screen().find("50%"), std::string::npos);
}

TEST_F(ConsoleOnTerminalTest, PasswordIsNotEchoedAndEchoComesBack) {
  ASSERT_TRUE(echoOn());
  char pw[PasswordSize] = {};
  bool ok = false;
  // AskPassword blocks until a line arrives, so it runs on its own thread while this thread types;
  // ok and pw are read only after join.
  std::thread asker([&] { ok = AskPassword("data.bin", pw, PasswordSize); });
  // Typed only once the prompt has turned the echo off.
  while (echoOn()) std::this_thread::yield();
  ASSERT_EQ(write(master, "hidden\n", 7), 7);
  asker.join();
  EXPECT_TRUE(ok);
  EXPECT_STREQ(pw, "hidden");
  EXPECT_TRUE(echoOn());
  std::string shown = screen();
  EXPECT_NE(shown.find("Enter password for the encrypted file data.bin: "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("hidden"), std::string::npos) << shown;
}

}  // namespace
#endif
