#include "app/installer_main.h"

#include <stdio.h>

#include "app/app_paths.h"
#include "app/app_platform.h"
#include "app/extract_all.h"
#include "support/process_state.h"
#include "app/saved_destination.h"
#include "app/script.h"
#include "app/temp_folder.h"
#include "archive/archive_reader.h"
#include "crypt/entry_cipher.h"
#include "support/error_reporter.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/growable_array.h"
#include "support/memory.h"
#include "support/string_ops.h"
#include "support/frontend.h"
#include "support/messages.h"

namespace {

#ifdef _WIN32
const bool SlashEndsProgramName = true;
#else
const bool SlashEndsProgramName = false;
#endif

// The front end the entry installed, with two additions of the run: the
// first line written marks the text pane as replaced by the message list,
// and a fatal end still removes the temporary folder.
FrontEnd Wrapped;
const FrontEnd* Inner = nullptr;

void LogAndMark(LogStyle style, const char* text) {
  Run.logStarted = true;
  Inner->logText(style, text);
}

// The password and the keys derived from it end with the run, however it
// ends.
void WipeSecrets() {
  SecureWipe(Settings.password, sizeof Settings.password);
  WipeKeyCache();
}

void FinishAfterFatal() {
  Inner->finishAfterFatalError();
  if (Settings.tempMode) RemoveTempFolder();
  WipeSecrets();
}

void WrapFrontEnd() {
  Inner = CurrentFrontEnd();
  Wrapped = *Inner;
  Wrapped.logText = LogAndMark;
  Wrapped.finishAfterFatalError = FinishAfterFatal;
  SetFrontEnd(&Wrapped);
}

const char* Script() { return Settings.commentLength > 0 ? Settings.comment : nullptr; }

// The license dialog: its initialisation runs the License pass; without a
// License command it closes at once as accepted.
bool LicenseAccepted(const InstallerUi* ui) {
  RunScriptPass(ui, Script(), PassLicense);
  if (!Settings.licenseText) return true;
  const char* title = ScriptLicenseTitle()[0] ? ScriptLicenseTitle() : "License";
  bool accepted = ui->askLicense(title, Settings.licenseText);
  Release(Settings.licenseText);
  Settings.licenseText = nullptr;
  return accepted;
}

// The destination cannot be made the current folder.
void FolderNotAccessible(const InstallerUi* ui, const char* destination) {
  char text[FormatSize];
  FormatText(text, sizeof text, "\"%s\"\n%s", destination, MessageText(MsgFolderNotAccessible));
  ui->showError(text);
  Errors.raiseExitCode(ExitWarning);
  Run.messageCount++;
}

// A run that failed fatally ends here: open files are closed (unfinished
// output removed), the user reads the messages, and the process ends with
// the failure's code.
void EndIfFailed() {
  if (Errors.failed()) PlatExitProcess(FinishFatalFailure());
}

}  // namespace

void ParseCommandLine(const char* line, bool slashEndsProgramName) {
  Settings.commandTail[0] = 0;
  if (!line) return;
  const char* p = line;
  if (*p == '"') {
    p = StrFindChar(p + 1, '"');
    if (!p) return;  // no closing quote: no tail
  }
  for (; *p; p++)
    if (*p == ' ' || (slashEndsProgramName && *p == '/')) break;
  if (!*p) return;
  StrCopyBounded(Settings.commandTail, p, sizeof Settings.commandTail);

  const char* tail = Settings.commandTail;
  int quotes = 0;
  for (size_t i = 0; tail[i]; i++) {
    if (tail[i] == '"') quotes++;
    if (quotes & 1) continue;  // inside quotes
    bool leader = (tail[i] == '-' && (i == 0 || tail[i - 1] == ' ')) || tail[i] == '/';
    if (leader && (tail[i + 1] == 's' || tail[i + 1] == 'S') &&
        (tail[i + 2] == 0 || tail[i + 2] == ' ')) {
      Settings.silentMode = 1;
      Settings.silentFromCommandLine = true;
      break;
    }
  }

  const char* q = tail;
  while (*q == ' ') q++;
  if (!*q) Settings.commandTail[0] = 0;
}

void ParseCommandLine(const char* line) { ParseCommandLine(line, SlashEndsProgramName); }

void ReadArchiveComment() {
  Crc32InitTable();
  Errors.reset();
  ArchiveReader reader;
  reader.create(Settings.password);
  if (!reader.open(Settings.moduleName, nullptr)) return;
  GrowableArray<uint8_t> text;
  if (!reader.fetchComment(&text) || text.size <= 0) return;
  char* copy = (char*)Allocate((size_t)text.size + 1);
  if (!copy) return;  // as if there were no comment
  MemCopy(copy, text.data, (size_t)text.size);
  copy[text.size] = 0;
  if (Settings.comment) Release(Settings.comment);
  Settings.comment = copy;
  Settings.commentLength = text.size;
}

void DefaultHelpText(char* out, size_t size) {
  out[0] = 0;
  for (int id = MsgHelp1; id <= MsgHelp6; id++) {
    StrAppendBounded(out, " ", size);
    StrAppendBounded(out, MessageText(id), size);
  }
}

void StartDialogInit(const InstallerUi* ui) {
  char folder[NameSize];
  if (!PlatGetCurrentDir(folder, sizeof folder)) folder[0] = 0;
  ui->setDestination(folder);
  Run.logStarted = false;

  ReadArchiveComment();
  EndIfFailed();
  if (Script()) RunScriptPass(ui, Script(), PassEarly);
  if (!Run.logStarted && Settings.silentMode == 0) {
    char help[(MessageSize + 1) * 6 + 1];
    DefaultHelpText(help, sizeof help);
    ui->showText(help);
  }
  if (Script()) {
    RunScriptPass(ui, Script(), PassText);
    if (Settings.textHtml && Settings.silentMode == 0) {
      ui->showText(Settings.textHtml);
      Release(Settings.textHtml);
      Settings.textHtml = nullptr;
    }
    if (Settings.silentMode != 1 && !LicenseAccepted(ui)) {
      Run.status = BreakRequested;
      return;
    }
    RunScriptPass(ui, Script(), PassTempFolder);
  }
  ui->enableDestination(Settings.silentMode != 2 && !Settings.tempMode);
}

bool InstallPressed(const InstallerUi* ui) {
  char destination[NameSize];
  ui->getDestination(destination);
  if (Run.extractDone) {
    if (Run.finished) Run.status = Closed;
    return true;
  }
  if (Settings.tempMode) {
    char original[NameSize];
    StrCopyBounded(original, destination, sizeof original);
    if (!MakeTempFolder(destination)) {
      FolderNotAccessible(ui, destination);
      return true;
    }
    if (StrEqual(original, destination) != 0) ui->setDestination(destination);
  }
  ui->installStarting(destination);
  MakeFolderPath(destination, false);
  if (!destination[0] || !PlatSetCurrentDir(destination)) {
    FolderNotAccessible(ui, destination);
    return true;
  }
  NoteDestinationEntered();
  SaveDestination(destination);

  Run.extracting = true;
  RunScriptPass(ui, Script(), PassPresetup);
  RunScriptPass(ui, Script(), PassDelete);
  ExtractAll();
  EndIfFailed();
  RunScriptPass(ui, Script(), PassShortcut);
  Run.extracting = false;

  if (Run.messageCount > 0) {
    Run.extractDone = true;
    int id = Errors.exitCode == ExitCreate ? MsgCannotCreateSummary
             : Errors.exitCode == ExitCrc  ? MsgCorruptSummary
                                           : MsgErrorsEncountered;
    ui->installEnded(MessageText(id));
    return false;
  }
  ui->installEnded(nullptr);
  return true;
}

void FinishRun() {
  Run.dialog = nullptr;
  if (Run.status == Running && Run.messageCount == 0) RunScriptPass(nullptr, Script(), PassSetup);
  if (Settings.tempMode) RemoveTempFolder();
  WipeSecrets();
  if (Settings.commentLength > 0 && Settings.comment) {
    Release(Settings.comment);
    Settings.comment = nullptr;
    Settings.commentLength = 0;
  }
  if (Errors.exitCode == ExitSuccess && Run.status != Running) Errors.raiseExitCode(ExitUserBreak);
  Run.status = Closed;
  PlatExitProcess(Errors.exitCode);
}

void PrepareRun() {
  InitLeadByteTable();
  ParseCommandLine(PlatCommandLine());
  if (PlatModulePath(Settings.moduleName, sizeof Settings.moduleName))
    PlatSetEnv("sfxname", Settings.moduleName);
  WrapFrontEnd();
}

void InstallerMain() {
  // Questions are read one character at a time, so that whatever input is
  // left stays there for the programs the script starts.
  setvbuf(stdin, nullptr, _IONBF, 0);
  PrepareRun();
  AppInstallBreakHandler();

  const InstallerUi* ui = CurrentInstallerUi();
  StartDialogInit(ui);
  if (Run.status == Running) {
    if (Settings.silentMode != 0 || ui->waitForInstall()) {
      if (Run.status == Running) InstallPressed(ui);
    } else if (Run.status == Running) {
      Run.status = Closed;  // Cancel before Install
    }
  }
  FinishRun();
}
