#include "app/installer_main.h"

#include <stdio.h>

#include "app/app_paths.h"
#include "app/app_platform.h"
#include "app/elevation.h"
#include "app/extract_all.h"
#include "app/saved_destination.h"
#include "app/script.h"
#include "app/write_checks.h"
#include "archive/archive_reader.h"
#include "crypt/entry_cipher.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/fatal_finish.h"
#include "support/file_system.h"
#include "support/growable_array.h"
#include "support/memory.h"
#include "platform/plat_files.h"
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
  if (style == LogErrorStyle)
    WriteRunLogF(&WrappedRun->log, "ERROR: %s", text);
  else
    WriteRunLog(&WrappedRun->log, text);
  Inner->logText(style, text);
}

// A silent run (the -s switch) of the dialogs is unattended: a question
// would wait for a window nobody watches. Each question takes its
// documented default, or ends the run with ExitNoAnswer and a line saying
// why. The console's questions read standard input, silent or not.
bool Unattended() {
  const InstallSettings& s = WrappedRun->settings;
  return s.silentFromCommandLine && !s.answersFromInput;
}

// A refused password reads as a Cancel, which the core turns into the
// user's break: recorded as the run's fatal failure first, the code stays.
// A volume refused only ranks the code, so that the core still says the
// volume is absent. The line first: after a fatal failure nothing shows.
void NoAnswer(const char* why, bool fatal) {
  LogError("%s", why);
  if (fatal)
    Errors.fail(ExitNoAnswer);
  else
    Errors.raiseExitCode(ExitNoAnswer);
}

// Reached only when the run has no password yet (AskPassword gives the one
// it has without asking).
bool AskPasswordOrEnd(const char* name, char* out) {
  if (!Unattended()) return Inner->askPassword(name, out);
  out[0] = 0;
  NoAnswer("A password is needed and a silent run cannot ask for it: give it with --password-file=FILE",
           true);
  return false;
}

bool AskNextVolumeOrEnd(char* nameBuffer) {
  if (!Unattended()) return Inner->askNextVolume(nameBuffer);
  char text[FormatSize];
  FormatText(text, sizeof text, "The next volume is missing and a silent run cannot ask for it: %s",
             nameBuffer);
  NoAnswer(text, false);
  return false;
}

// Silent: an existing file is replaced, as with Overwrite=1 (an unattended
// install is most often an update); Overwrite=2 in the script keeps them.
ReplaceChoice AskReplaceOrDefault(char* nameBuffer, uint32_t dosTime, uint64_t size) {
  if (!Unattended()) return Inner->askReplace(nameBuffer, dosTime, size);
  WriteRunLogF(&WrappedRun->log, "Replacing %s", nameBuffer);
  return ReplaceYes;
}

// Silent: a failed write is not retried; the run ends with the write error.
bool AskRetryOrDefault(const char* text) {
  if (!Unattended()) return Inner->askRetryWrite(text);
  WriteRunLog(&WrappedRun->log, text);
  return false;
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
  // Silent: the messages are in the log and on the console; a window held
  // open for reading would never be closed.
  if (!Unattended()) Inner->finishAfterFatalError();
  RemoveTempFolderAtEnd(WrappedRun);
  WipeSecrets();
  RunLog* log = &WrappedRun->log;
  WriteRunLogF(log, "Exit code: %d", (int)(Errors.fatalCode ? Errors.fatalCode : Errors.exitCode));
  CloseRunLog(log);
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

// The destination cannot be made the current folder. A silent run shows
// no box: the line goes to the log and the console instead.
void FolderNotAccessible(InstallRun* run, const InstallerUi* ui, const char* destination) {
  char text[FormatSize];
  FormatText(text, sizeof text, "\"%s\"\n%s", destination, MessageText(MsgFolderNotAccessible));
  Errors.raiseExitCode(ExitWarning);
  if (run->settings.silentFromCommandLine) {
    FormatText(text, sizeof text, "\"%s\" %s", destination, MessageText(MsgFolderNotAccessible));
    LogError("%s", text);
    return;
  }
  ui->showError(text);
  LogError(nullptr);  // counted as an error, though shown in a box of its own
}

// The error summary by what went wrong: a wrong password first (its exit
// code is the CRC error's, whose summary would call good files corrupt).
const char* ErrorSummary() {
  int id = WrongPasswordMet()                 ? MsgWrongPasswordSummary
           : Errors.exitCode == ExitCreate    ? MsgCannotCreateSummary
           : Errors.exitCode == ExitCrc       ? MsgCorruptSummary
                                              : MsgErrorsEncountered;
  return MessageText(id);
}

// Hidden runs never ask for a password again: nobody may be there.
void AllowRetriesUnlessHidden(const InstallSettings& s) { AllowPasswordRetries(s.silentMode != 1); }

#ifdef _WIN32
const char* const ModuleKind = "Windows";
#else
const char* const ModuleKind = "Linux";
#endif

// The password of --password-file: the file's first line, at most
// PasswordSize - 1 bytes. Every copy is wiped once the run holds it.
bool ReadPasswordFile(const char* name) {
  PlatHandle file = PlatOpenFileA(name, false, false);
  if (file == PlatInvalidHandle) return false;
  char bytes[PasswordSize];
  uint32_t got = 0;
  bool read = PlatRead(file, bytes, sizeof bytes - 1, &got);
  PlatClose(file);
  bytes[read ? got : 0] = 0;
  for (uint32_t i = 0; bytes[i]; i++)
    if (bytes[i] == '\r' || bytes[i] == '\n') bytes[i] = 0;
  if (read && bytes[0]) SetPasswordAnswer(bytes);
  bool given = read && bytes[0];
  SecureWipe(bytes, sizeof bytes);
  return given;
}

}  // namespace

// The log first, so that it records the rest.
void StartRunOptions(InstallRun* run) {
  const RunOptions& options = run->options;
  if (options.logFile[0]) {
    if (!OpenRunLog(&run->log, options.logFile)) {
      LogError("The log file cannot be created: %s", options.logFile);
      run->state.optionsRefused = true;
    }
    WriteRunLogF(&run->log, "kazsfx 1.0.0 (%s)", ModuleKind);
    WriteRunLogF(&run->log, "Installer: %s", run->settings.moduleName);
    WriteRunLogF(&run->log, "Command line:%s", run->settings.commandTail);
  }
  if (options.passwordFile[0] && !ReadPasswordFile(options.passwordFile)) {
    LogError("The password file cannot be read or is empty: %s", options.passwordFile);
    run->state.optionsRefused = true;
  }
  if (run->state.optionsRefused) {
    Errors.raiseExitCode(ExitFatal);
    SetRunStatus(BreakRequested);
  }
}

namespace {

// --dest= over Path and the saved destination.
void ApplyDestinationSwitch(InstallRun* run, const InstallerUi* ui) {
  if (run->options.dest[0]) ui->setDestination(run->options.dest);
}

// The run ended with errors: the summary, and the dialog stays open on the
// message list. Returns what InstallPressed returns.
bool EndWithSummary(InstallRun* run, const InstallerUi* ui) {
  run->state.extractDone = true;
  if (run->settings.silentFromCommandLine) {
    // No box and no window held open: the summary is one more line and
    // the dialog closes, as after a run without errors.
    LogLine(ErrorSummary());
    ui->installEnded(nullptr);
    return true;
  }
  ui->installEnded(ErrorSummary());
  return false;
}

// A run that failed fatally ends here: open files are closed (unfinished
// output removed), the user reads the messages, and the process ends with
// the failure's code.
void EndIfFailed() {
  if (Errors.failed()) PlatExitProcess(FinishFatalFailure());
}

// The same during the extraction: a destination the run made and left
// empty goes too (a silent run that met an encrypted file without a
// password has written nothing). Temporary mode removes its folder anyway.
void EndIfExtractionFailed(const InstallRun* run, const char* destination, const MadeFolders& made) {
  if (!Errors.failed()) return;
  int32_t code = FinishFatalFailure();
  if (!run->settings.tempMode) RemoveMadeFolderPath(destination, false, made);
  PlatExitProcess(code);
}

// The elevated run did the installation; this one ends with its code.
[[noreturn]] void EndAfterElevatedRun(InstallRun* run, int32_t code) {
  WipeSecrets();
  run->plan.release();
  SetRunStatus(Closed);
  PlatExitProcess(code);
}

}  // namespace

void WrapFrontEnd(InstallRun* run) {
  WrappedRun = run;
  Inner = CurrentFrontEnd();
  Wrapped = *Inner;
  Wrapped.logText = LogAndMark;
  Wrapped.askPassword = AskPasswordOrEnd;
  Wrapped.askNextVolume = AskNextVolumeOrEnd;
  Wrapped.askReplace = AskReplaceOrDefault;
  Wrapped.askRetryWrite = AskRetryOrDefault;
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
  if (run->state.optionsRefused) return;  // the status says Break already

  AllowRetriesUnlessHidden(s);
  ReadInstallScript(run);
  EndIfFailed();
  if (run->state.headersRefused) {
    // Without the password nothing of the archive can be read, not even
    // the destination: the run ends here, before anything is made.
    ui->enableDestination(false, false);
    EndWithSummary(run, ui);
    return;
  }
  bool script = run->state.hasScript;
  if (script) RunScriptPass(run, ui, PassEarly);
  if (!run->state.logStarted && s.silentMode == 0) {
    char help[(MessageSize + 1) * 6 + 1];
    DefaultHelpText(help, sizeof help);
    ui->showText(help);
  }
  if (!script) ApplyDestinationSwitch(run, ui);
  if (script) {
    RunScriptPass(run, ui, PassText);
    ApplyDestinationSwitch(run, ui);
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
  // A destination this user may not write to: elevated, elsewhere or not
  // at all, decided before the checks that read the destination's room.
  int32_t elevatedExit;
  if (!s.tempMode && !MayWriteDestination(run, ui, destination, &elevatedExit)) {
    if (elevatedExit >= 0) EndAfterElevatedRun(run, elevatedExit);
    return true;
  }
  // Nothing is written before the whole archive has been seen and the
  // destination found roomy enough.
  if (!state.headersRefused && !ReadyToWrite(run, ui, destination)) {
    if (GetRunStatus() != Running) return true;  // the user chose not to go on
    return EndWithSummary(run, ui);
  }
  if (s.tempMode) {
    char original[NameSize];
    StrCopyBounded(original, destination, sizeof original);
    if (!MakeTempFolder(&run->temp, destination)) {
      FolderNotAccessible(run, ui, destination);
      return true;
    }
    if (StrEqual(original, destination) != 0) ui->setDestination(destination);
  }
  ui->installStarting(destination);
  // The folders made are kept by their full names: the run moves into the
  // destination, from where a relative name would mean another folder.
  char fullDestination[NameSize];
  GetFullPath(destination, fullDestination);
  MadeFolders madeDestination;
  MakeFolderPath(fullDestination, false, &madeDestination);
  if (!destination[0] || !PlatSetCurrentDir(destination)) {
    FolderNotAccessible(run, ui, destination);
    return true;
  }
  WriteRunLogF(&run->log, "Destination: %s", destination);
  NoteDestinationEntered(&run->temp, s.tempMode);
  SaveDestination(s, destination);

  state.extracting = true;
  RunScriptPass(run, ui, PassPresetup);
  RunScriptPass(run, ui, PassDelete);
  AllowRetriesUnlessHidden(s);
  ExtractAll(s.moduleName);
  EndIfExtractionFailed(run, fullDestination, madeDestination);
  RunScriptPass(run, ui, PassShortcut);
  state.extracting = false;

  if (ReportedErrorCount() > 0) {
    // A destination this run made and could put nothing into goes again
    // (temporary mode removes its folder anyway).
    if (!s.tempMode) RemoveMadeFolderPath(fullDestination, false, madeDestination);
    return EndWithSummary(run, ui);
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
  WriteRunLogF(&run->log, "Exit code: %d", (int)Errors.exitCode);
  CloseRunLog(&run->log);
  PlatExitProcess(Errors.exitCode);
}

void PrepareRun(InstallRun* run) {
  InitLeadByteTable();
  ParseCommandLine(&run->settings, PlatCommandLine());
  ParseRunOptions(run->settings.commandTail, &run->options);
  if (PlatModulePath(run->settings.moduleName, sizeof run->settings.moduleName))
    PlatSetEnv("sfxname", run->settings.moduleName);
  WrapFrontEnd(run);
}

void InstallerMain(InstallRun* run, const InstallerUi* ui, const ReportOutput* report) {
  // Questions are read one character at a time, so that whatever input is
  // left stays there for the programs the script starts.
  setvbuf(stdin, nullptr, _IONBF, 0);
  PrepareRun(run);
  StartRunOptions(run);
  if (run->options.action != ActionInstall) RunReportAction(run, report);
  AppInstallBreakHandler();

  StartDialogInit(run, ui);
  if (GetRunStatus() == Running && !run->state.extractDone) {
    if (run->settings.silentMode != 0 || ui->waitForInstall()) {
      if (GetRunStatus() == Running) InstallPressed(run, ui);
    } else if (GetRunStatus() == Running) {
      SetRunStatus(Closed);  // Cancel before Install
    }
  }
  FinishRun(run);
}
