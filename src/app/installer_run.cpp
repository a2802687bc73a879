#include "app/installer_main.h"

#include <stdio.h>

#include "app/app_paths.h"
#include "app/app_platform.h"
#include "app/extract_all.h"
#include "app/saved_destination.h"
#include "app/script.h"
#include "archive/archive_reader.h"
#include "crypt/entry_cipher.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/fatal_finish.h"
#include "support/growable_array.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

#ifdef _WIN32
const bool SlashEndsProgramName = true;
#else
const bool SlashEndsProgramName = false;
#endif

// The front end the entry installed, with the run's additions
// (WrapFrontEnd). Its operations take no context, so the run they serve is
// kept beside them: there is one run per process.
FrontEnd Wrapped;
const FrontEnd* Inner = nullptr;
InstallRun* WrappedRun = nullptr;

void LogAndMark(LogStyle style, const char* text) {
  WrappedRun->state.logStarted = true;
  Inner->logText(style, text);
}

// The password and the keys derived from it end with the run, however it
// ends.
void WipeSecrets() {
  WipePasswordAnswer();
  WipeKeyCache();
}

void RemoveTempFolderAtEnd(InstallRun* run) {
  if (run->settings.tempMode) RemoveTempFolder(&run->temp, run->settings.tempDeclined);
}

void FinishAfterFatal() {
  RunState& state = WrappedRun->state;
  state.extractDone = true;
  state.extracting = false;
  state.finished = true;
  Inner->finishAfterFatalError();
  RemoveTempFolderAtEnd(WrappedRun);
  WipeSecrets();
}

// The license dialog: its initialisation runs the License pass; without a
// License command it closes at once as accepted.
bool LicenseAccepted(InstallRun* run, const InstallerUi* ui) {
  RunScriptPass(run, ui, PassLicense);
  InstallPlan& plan = run->plan;
  if (!plan.licenseText) return true;
  bool accepted = ui->askLicense(plan.licenseTitle, plan.licenseText);
  Release(plan.licenseText);
  plan.licenseText = nullptr;
  return accepted;
}

// The destination cannot be made the current folder.
void FolderNotAccessible(const InstallerUi* ui, const char* destination) {
  char text[FormatSize];
  FormatText(text, sizeof text, "\"%s\"\n%s", destination, MessageText(MsgFolderNotAccessible));
  ui->showError(text);
  Errors.raiseExitCode(ExitWarning);
  LogError(nullptr);  // counted as an error, though shown in a box of its own
}

// A run that failed fatally ends here: open files are closed (unfinished
// output removed), the user reads the messages, and the process ends with
// the failure's code.
void EndIfFailed() {
  if (Errors.failed()) PlatExitProcess(FinishFatalFailure());
}

}  // namespace

void WrapFrontEnd(InstallRun* run) {
  WrappedRun = run;
  Inner = CurrentFrontEnd();
  Wrapped = *Inner;
  Wrapped.logText = LogAndMark;
  Wrapped.finishAfterFatalError = FinishAfterFatal;
  SetFrontEnd(&Wrapped);
}

void ParseCommandLine(InstallSettings* settings, const char* line, bool slashEndsProgramName) {
  settings->commandTail[0] = 0;
  if (!line) return;
  const char* p = line;
  if (*p == '"') {
    p = StrFindChar(p + 1, '"');
    if (!p) return;  // no closing quote: no tail
  }
  for (; *p; p++)
    if (*p == ' ' || (slashEndsProgramName && *p == '/')) break;
  if (!*p) return;
  StrCopyBounded(settings->commandTail, p, sizeof settings->commandTail);

  const char* tail = settings->commandTail;
  int quotes = 0;
  for (size_t i = 0; tail[i]; i++) {
    if (tail[i] == '"') quotes++;
    if (quotes & 1) continue;  // inside quotes
    bool leader = (tail[i] == '-' && (i == 0 || tail[i - 1] == ' ')) || tail[i] == '/';
    if (leader && (tail[i + 1] == 's' || tail[i + 1] == 'S') &&
        (tail[i + 2] == 0 || tail[i + 2] == ' ')) {
      settings->silentMode = 1;
      settings->silentFromCommandLine = true;
      break;
    }
  }

  const char* q = tail;
  while (*q == ' ') q++;
  if (!*q) settings->commandTail[0] = 0;
}

void ParseCommandLine(InstallSettings* settings, const char* line) {
  ParseCommandLine(settings, line, SlashEndsProgramName);
}

void UseInstallScript(InstallRun* run, const char* script) {
  run->state.hasScript = ParseScript(script, PlatExpandEnv, &run->plan);
}

void ReadInstallScript(InstallRun* run) {
  run->plan.release();
  run->state.hasScript = false;
  run->state.headersRefused = false;
  Crc32InitTable();
  Errors.reset();
  ArchiveReader reader;
  bool opened = reader.open(run->settings.moduleName, nullptr);
  GrowableArray<uint8_t> text;
  bool fetched = opened && reader.fetchComment(&text);
  run->state.headersRefused = reader.headerPasswordRefused;
  if (!fetched || text.size <= 0) return;
  // Ended by a NUL for the parser; without the memory for it the run goes
  // on as if there were no comment.
  if (!text.push(0)) return;
  char* script = ScriptTextAsNarrow((const char*)text.data);
  if (!script) return;
  UseInstallScript(run, script);
  Release(script);
}

void DefaultHelpText(char* out, size_t size) {
  out[0] = 0;
  for (int id = MsgHelp1; id <= MsgHelp6; id++) {
    StrAppendBounded(out, " ", size);
    StrAppendBounded(out, MessageText(id), size);
  }
}

void StartDialogInit(InstallRun* run, const InstallerUi* ui) {
  const InstallSettings& s = run->settings;
  ui->setSilentMode(s.silentMode);
  char folder[NameSize];
  if (!PlatGetCurrentDir(folder, sizeof folder)) folder[0] = 0;
  ui->setDestination(folder);
  run->state.logStarted = false;

  ReadInstallScript(run);
  EndIfFailed();
  bool script = run->state.hasScript;
  if (script) RunScriptPass(run, ui, PassEarly);
  if (!run->state.logStarted && s.silentMode == 0) {
    char help[(MessageSize + 1) * 6 + 1];
    DefaultHelpText(help, sizeof help);
    ui->showText(help);
  }
  if (script) {
    RunScriptPass(run, ui, PassText);
    InstallPlan& plan = run->plan;
    if (plan.text && s.silentMode == 0) {
      ui->showText(plan.text);
      Release(plan.text);
      plan.text = nullptr;
    }
    if (s.silentMode != 1 && !LicenseAccepted(run, ui)) {
      SetRunStatus(BreakRequested);
      return;
    }
    RunScriptPass(run, ui, PassTempFolder);
  }
  ui->enableDestination(s.silentMode != 2 && !s.tempMode, !s.tempMode);
}

bool InstallPressed(InstallRun* run, const InstallerUi* ui) {
  InstallSettings& s = run->settings;
  RunState& state = run->state;
  char destination[NameSize], typed[NameSize];
  ui->getDestination(typed);
  // "~/apps" typed at the prompt means the home folder, not a folder "~".
  ExpandUserPath(typed, destination);
  if (StrEqual(typed, destination) != 0) ui->setDestination(destination);
  if (state.extractDone) {
    if (state.finished) SetRunStatus(Closed);
    return true;
  }
  if (s.tempMode) {
    char original[NameSize];
    StrCopyBounded(original, destination, sizeof original);
    if (!MakeTempFolder(&run->temp, destination)) {
      FolderNotAccessible(ui, destination);
      return true;
    }
    if (StrEqual(original, destination) != 0) ui->setDestination(destination);
  }
  ui->installStarting(destination);
  MadeFolders madeDestination;
  MakeFolderPath(destination, false, &madeDestination);
  if (!destination[0] || !PlatSetCurrentDir(destination)) {
    FolderNotAccessible(ui, destination);
    return true;
  }
  NoteDestinationEntered(&run->temp, s.tempMode);
  SaveDestination(s, destination);

  state.extracting = true;
  RunScriptPass(run, ui, PassPresetup);
  RunScriptPass(run, ui, PassDelete);
  if (!state.headersRefused) ExtractAll(s.moduleName);
  EndIfFailed();
  RunScriptPass(run, ui, PassShortcut);
  state.extracting = false;

  if (ReportedErrorCount() > 0) {
    // A destination this run made and could put nothing into goes again
    // (temporary mode removes its folder anyway).
    if (!s.tempMode) RemoveMadeFolderPath(destination, false, madeDestination);
    state.extractDone = true;
    int id = Errors.exitCode == ExitCreate ? MsgCannotCreateSummary
             : Errors.exitCode == ExitCrc  ? MsgCorruptSummary
                                           : MsgErrorsEncountered;
    ui->installEnded(MessageText(id));
    return false;
  }
  ui->installEnded(nullptr);
  return true;
}

void FinishRun(InstallRun* run) {
  if (GetRunStatus() == Running && ReportedErrorCount() == 0) RunScriptPass(run, nullptr, PassSetup);
  RemoveTempFolderAtEnd(run);
  WipeSecrets();
  run->plan.release();
  if (Errors.exitCode == ExitSuccess && GetRunStatus() != Running) Errors.raiseExitCode(ExitUserBreak);
  SetRunStatus(Closed);
  PlatExitProcess(Errors.exitCode);
}

void PrepareRun(InstallRun* run) {
  InitLeadByteTable();
  ParseCommandLine(&run->settings, PlatCommandLine());
  if (PlatModulePath(run->settings.moduleName, sizeof run->settings.moduleName))
    PlatSetEnv("sfxname", run->settings.moduleName);
  WrapFrontEnd(run);
}

void InstallerMain(InstallRun* run, const InstallerUi* ui) {
  // Questions are read one character at a time, so that whatever input is
  // left stays there for the programs the script starts.
  setvbuf(stdin, nullptr, _IONBF, 0);
  PrepareRun(run);
  AppInstallBreakHandler();

  StartDialogInit(run, ui);
  if (GetRunStatus() == Running) {
    if (run->settings.silentMode != 0 || ui->waitForInstall()) {
      if (GetRunStatus() == Running) InstallPressed(run, ui);
    } else if (GetRunStatus() == Running) {
      SetRunStatus(Closed);  // Cancel before Install
    }
  }
  FinishRun(run);
}
