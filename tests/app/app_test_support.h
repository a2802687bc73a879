// Helpers of the installation-run tests: environment and current-folder
// guards, and an installer UI that records what the run showed and answers
// from queues.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/install_state.h"
#include "app/installer_main.h"
#include "app/script.h"
#include "common/test_front_end.h"
#include "platform/plat_process.h"
#include "ui/installer_ui.h"

// Sets a variable for the life of the guard and puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value) : name_(name) {
    char old[4096];
    had_ = PlatGetEnv(name, old, sizeof old) >= 0;
    if (had_) old_ = old;
    PlatSetEnv(name, value);
  }
  ~EnvGuard() { PlatSetEnv(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::string name_, old_;
  bool had_;
};

class CwdGuard {
 public:
  CwdGuard() { PlatGetCurrentDir(old_, sizeof old_); }
  ~CwdGuard() { PlatSetCurrentDir(old_); }

 private:
  char old_[4096];
};

// Records every call as one line ("title:My App", "ask:Title|Question").
struct RecordingUi {
  std::vector<std::string> events;
  std::deque<bool> yesNoAnswers;    // empty: No
  std::deque<bool> licenseAnswers;  // empty: Decline
  std::string destination;
  bool destinationEnabled = true;
  int32_t silentMode = 0;  // as the run last gave it

  void reset() { *this = RecordingUi(); }
  bool saw(const std::string& event) const {
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }
  static const InstallerUi* table();
};
extern RecordingUi Recorded;

// A clean run: a fresh run context, the test front end and the recording
// UI.
class AppTest : public WithTestFrontEnd {
 protected:
  InstallRun run;
  const InstallerUi* ui = RecordingUi::table();

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Recorded.reset();
  }
  // The script as the run's plan, as if it were the archive's comment.
  void UseScript(const char* script) { UseInstallScript(&run, script); }
  // One pass of the run's plan with the recording UI.
  void Pass(ScriptPass pass) { RunScriptPass(&run, ui, pass); }
  // The script read and one pass run, as the run does for its first pass.
  void Pass(const char* script, ScriptPass pass) {
    UseScript(script);
    Pass(pass);
  }
};

#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "Linux only: " << why
#else
#define SKIP_ON_WINDOWS(why) (void)0
#endif
