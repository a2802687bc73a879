/*
 * A recording installer UI for the run tests. Each function of the table appends an event line to
 * the global Recorded or stores the latest value, and the questions take their answers from
 * Recorded's queues, answering false once a queue is empty. Tests get the table through
 * RecordingUi::table and read Recorded after a pass.
 */
#include "app/app_test_support.h"

RecordingUi Recorded;

namespace {

void SetSilentMode(int32_t mode) { Recorded.silentMode = mode; }
void SetTitle(const char* t) { Recorded.events.push_back(std::string("title:") + t); }
void ShowText(const char* t) { Recorded.events.push_back(std::string("text:") + t); }
void SetDestination(const char* f) {
  Recorded.destination = f;
  Recorded.events.push_back(std::string("destination:") + f);
}
void AddChoice(const char* f) { Recorded.events.push_back(std::string("choice:") + f); }
void GetDestination(char* out) {
  // snprintf cuts the destination to NameSize bytes, the size callers of GetDestination provide.
  snprintf(out, NameSize, "%s", Recorded.destination.c_str());
}
void EnableDestination(bool field, bool) { Recorded.destinationEnabled = field; }
bool AskLicense(const char* title, const char* text) {
  Recorded.events.push_back(std::string("license:") + title + "|" + text);
  if (Recorded.licenseAnswers.empty()) return false;
  bool a = Recorded.licenseAnswers.front();
  Recorded.licenseAnswers.pop_front();
  return a;
}
bool AskYesNo(const char* title, const char* question) {
  Recorded.events.push_back(std::string("ask:") + title + "|" + question);
  if (Recorded.yesNoAnswers.empty()) return false;
  bool a = Recorded.yesNoAnswers.front();
  Recorded.yesNoAnswers.pop_front();
  return a;
}
// Install always proceeds at once, with no wait.
bool WaitForInstall() { return true; }
void ShowError(const char* t) { Recorded.events.push_back(std::string("error:") + t); }
void InstallStarting(const char* d) { Recorded.events.push_back(std::string("install:") + d); }
// A null summary is recorded as "ended:" with nothing after it.
void InstallEnded(const char* s) { Recorded.events.push_back(std::string("ended:") + (s ? s : "")); }
// Hide reports false and Show does nothing, so runs see a UI that never hides.
bool Hide() { return false; }
void Show() {}

const InstallerUi Table = {SetSilentMode,   SetTitle,          ShowText,       SetDestination,
                           AddChoice,       GetDestination,    EnableDestination,
                           AskLicense,      AskYesNo,          WaitForInstall,
                           ShowError,       InstallStarting,   InstallEnded,
                           Hide,            Show};

}  // namespace

const InstallerUi* RecordingUi::table() { return &Table; }
