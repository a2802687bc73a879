/*
 * Carries out a parsed script's steps one pass at a time. RunScriptPass walks the whole plan in
 * each pass and acts only on that pass's commands, while Silent and Overwrite act in every pass.
 * TempMode and SavePath set their flags in PassEarly, so any pass run after it sees them wherever
 * those commands stand in the script. Path values become destinations through CompleteScriptPath,
 * with ~ and $NAME expanded on Linux. Setup and Presetup go through RunProgram, and their outcomes
 * are logged and turned into exit codes.
 */
#include "app/script.h"

#include "app/app_platform.h"
#include "app/delete_matches.h"
#include "app/run_program.h"
#include "app/saved_destination.h"
#include "app/shortcuts.h"
#include "platform/plat_process.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

#ifdef _WIN32
const bool SlashIsSeparator = false;
const char FolderSeparator = '\\';
#else
// Scripts are written with Windows paths; on Linux a path may as well be
// written the system's way, so '/' begins an absolute path there and "./"
// a relative one.
const bool SlashIsSeparator = true;
const char FolderSeparator = '/';
#endif

bool IsScriptSeparator(char c) { return c == '\\' || (SlashIsSeparator && c == '/'); }

// Silent: a digit sets that mode (0 turns silence off), anything else 2;
// once the mode is 1 nothing changes it any more.
void SetSilent(InstallRun* run, const InstallerUi* ui, char first) {
  InstallSettings& s = run->settings;
  // Mode 1 is final: Silent=1 followed by Silent=0 still leaves 1.
  if (s.silentMode == 1) return;
  // Silent=0 gives 0, Silent=3 gives 3, and Silent=yes or an empty value (first character 0) gives
  // 2.
  s.silentMode = IsDigit((uint8_t)first) ? first - '0' : 2;
  if (ui) ui->setSilentMode(s.silentMode);
}

void SetOverwrite(char first) {
  switch (first) {
    // An empty Overwrite value means replace all, as '1' does; any other character leaves the
    // current choice unchanged.
    case 0:
    case '1':
      SetReplaceAllChoice(ReplaceAllFiles);
      break;
    case '0':
      SetReplaceAllChoice(AskEachFile);
      break;
    case '2':
      SetReplaceAllChoice(SkipAllFiles);
      break;
    default:
      break;
  }
}

void TempModeFlag(InstallRun* run, const InstallerUi* ui) {
  InstallSettings& s = run->settings;
  s.tempMode = true;
  // TempMode makes the run silent (mode 2) only when silence is off; an explicit mode such as 1 or
  // 3 is kept.
  if (s.silentMode == 0) {
    s.silentMode = 2;
    if (ui) ui->setSilentMode(s.silentMode);
  }
}

void SetPath(InstallRun* run, const InstallerUi* ui, const char* value) {
  InstallSettings& s = run->settings;
  char destination[NameSize];
  CompleteScriptPath(value, destination);
  // scriptPath keeps the completed scripted path, while destination may then be replaced by the
  // saved one. Both are offered as choices, the second only when it differs.
  StrCopyBounded(s.scriptPath, destination, NameSize);
  LoadSavedDestination(s, destination);
  if (!ui) return;
  ui->setDestination(destination);
  ui->addDestinationChoice(s.scriptPath);
  if (StrEqual(destination, s.scriptPath) != 0) ui->addDestinationChoice(destination);
}

void AskTempQuestion(InstallRun* run, const InstallerUi* ui, const char* value) {
  char question[ScriptFieldSize];
  char title[ScriptFieldSize];
  question[0] = 0;
  title[0] = 0;
  const char* at = StrFindChar(value, '@');
  // "Run it?@Setup" (no comma) gives question "Run it?" and title "Setup". With a comma, or when
  // the '@' form leaves the title empty as in "Run it?@", the value is read as comma-separated
  // fields instead.
  if (!StrFindChar(value, ',') && at) {
    size_t length = (size_t)(at - value);
    if (length > ScriptFieldSize - 1) length = ScriptFieldSize - 1;
    MemCopy(question, value, length);
    question[length] = 0;
    StrCopyBounded(title, at + 1, sizeof title);
  }
  if (!title[0]) {
    const char* next = SplitScriptField(value, question);
    SplitScriptField(next, title);
  }
  UnescapeText(question);
  // Without a dialog, or when the user answers no, the run is marked declined and a break is
  // requested.
  if (ui && ui->askYesNo(title, question)) return;
  run->settings.tempDeclined = true;
  SetRunStatus(BreakRequested);
}

void TempModeFolder(InstallRun* run, const InstallerUi* ui, const char* value) {
  char folder[NameSize];
  if (ChooseTempFolder(&run->temp, folder) && ui) ui->setDestination(folder);
  // The question is not asked when the command line made the run silent, so the temporary install
  // goes ahead unasked.
  if (value[0] && !run->settings.silentFromCommandLine) AskTempQuestion(run, ui, value);
}

}  // namespace

#ifdef _WIN32
void ExpandUserPath(const char* in, char* out) { StrCopyBounded(out, in, NameSize); }
#else
namespace {

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Bounded appends into a NameSize buffer.
struct PathBuilder {
  char* out;
  size_t length;
  void add(const char* text, size_t n) {
    // Stops at NameSize - 1 characters and terminates after every call, so a long expansion is cut
    // rather than overflowing.
    for (size_t i = 0; i < n && length + 1 < NameSize; i++) out[length++] = text[i];
    out[length] = 0;
  }
};

// The variable's value when it is defined; the reference as written else.
const char* ExpandVariable(const char* p, PathBuilder* b) {
  bool braced = p[1] == '{';
  const char* name = p + (braced ? 2 : 1);
  const char* end = name;
  if (IsNameStart(*end))
    while (IsNameChar(*end)) end++;
  size_t nameLength = (size_t)(end - name);
  // A '$' without a valid name, a name of 256 or more characters, or a '{' without its '}' copies
  // only the '$' and resumes after it: "$5" stays "$5".
  if (nameLength == 0 || nameLength >= 256 || (braced && *end != '}')) {
    b->add(p, 1);
    return p + 1;
  }
  char nameText[256], value[NameSize];
  MemCopy(nameText, name, nameLength);
  nameText[nameLength] = 0;
  const char* after = braced ? end + 1 : end;
  // A negative result keeps the reference as written, braces included: "${NOPE}/x" stays
  // "${NOPE}/x".
  if (PlatGetEnv(nameText, value, sizeof value) < 0) {
    b->add(p, (size_t)(after - p));
  } else {
    b->add(value, StrLength(value));
  }
  return after;
}

}  // namespace

void ExpandUserPath(const char* in, char* out) {
  PathBuilder b = {out, 0};
  out[0] = 0;
  const char* p = in;
  char home[NameSize];
  // '~' expands only as the whole value or before '/', and only when HOME has a nonzero length;
  // "~user" is left as written.
  if (p[0] == '~' && (p[1] == 0 || p[1] == '/') && PlatGetEnv("HOME", home, sizeof home) > 0) {
    b.add(home, StrLength(home));
    // Only the '~' is skipped, so the following '/' is copied after HOME.
    p++;
  }
  while (*p) {
    if (*p == '$') {
      p = ExpandVariable(p, &b);
    } else {
      b.add(p, 1);
      p++;
    }
  }
}
#endif

void CompleteScriptPath(const char* value, char* out) {
  char expanded[NameSize];
  // A leading quote is skipped here and a trailing one is cut at the end, so "\"C:\x\"" yields
  // C:\x.
  ExpandUserPath(value[0] == '"' ? value + 1 : value, expanded);
  const char* v = expanded;
  // ".\app" gives "app", relative to the starting folder. "\app" and "C:\app" are kept as written.
  // "app" gets the Program Files folder and a separator in front.
  if (v[0] == '.' && IsScriptSeparator(v[1])) {
    StrCopyBounded(out, v + 2, NameSize);
  } else if (IsScriptSeparator(v[0]) || (v[0] && v[1] == ':')) {
    StrCopyBounded(out, v, NameSize);
  } else {
    char folder[NameSize];
    if (AppProgramFilesDir(folder, sizeof folder) && folder[0]) {
      size_t length = StrLength(folder);
      // A separator is added only when the folder lacks one, and the length check keeps room for
      // it and its NUL.
      if (!IsScriptSeparator(folder[length - 1]) && length + 1 < sizeof folder) {
        folder[length] = FolderSeparator;
        folder[length + 1] = 0;
      }
      StrAppendBounded(folder, v, sizeof folder);
      StrCopyBounded(out, folder, NameSize);
    } else {
      // When no Program Files folder can be had, the value is used as written, relative to the
      // starting folder.
      StrCopyBounded(out, v, NameSize);
    }
  }
  size_t length = StrLength(out);
  if (length > 0 && out[length - 1] == '"') out[length - 1] = 0;
  if (SlashIsSeparator) {
    // Both separators mean the same here; the destination is shown the
    // system's way.
    for (char* p = out; *p; p++)
      if (*p == '\\') *p = '/';
  }
}

namespace {

// Setup or Presetup, with what became of it in the log. A program that
// cannot be started, or that the run waited for and that failed, sets the
// exit code: an unattended install must not report success for a setup
// that never ran.
void StartProgram(InstallRun* run, const InstallerUi* ui, char* command, bool presetup) {
  const char* kind = presetup ? "Presetup" : "Setup";
  WriteRunLogF(&run->log, "%s: %s%s", kind, command, run->settings.commandTail);
  char shown[ScriptLineSize];
  // RunProgram rewrites the command in place (a closing quote becomes a space and the name is cut
  // there), so this copy keeps the line as written for the error message.
  StrCopyBounded(shown, command, sizeof shown);
  ProgramOutcome outcome = RunProgram(command, presetup, run->settings, ui);
  if (outcome.skipped) {
    WriteRunLogF(&run->log, "%s: not found, skipped", kind);
  } else if (!outcome.started) {
    LogError("%s program cannot be started: %s", kind, shown);
    // Errors.raiseExitCode is given ExitProgramNotStarted only when neither start attempt
    // succeeded; a Presetup program that does not exist is only logged.
    Errors.raiseExitCode(ExitProgramNotStarted);
  } else if (!outcome.waited) {
    WriteRunLogF(&run->log, "%s: started, not waited for", kind);
  } else {
    WriteRunLogF(&run->log, "%s: exit code %d", kind, (int)outcome.exitCode);
    // Only a program the run waited for can fail it; one left running reports no exit code.
    if (outcome.exitCode != 0) Errors.raiseExitCode(ExitProgramFailed);
  }
}

}  // namespace

void RunScriptPass(InstallRun* run, const InstallerUi* ui, ScriptPass pass) {
  const InstallPlan& plan = run->plan;
  char value[ScriptLineSize];
  for (int32_t i = 0; i < plan.steps.size; i++) {
    const ScriptStep& step = plan.steps[i];
    switch (step.command) {
      case StepSilent:
        // step.mode is the first character of the expanded value, read once when the plan was
        // built.
        SetSilent(run, ui, step.mode);
        break;
      case StepOverwrite:
        SetOverwrite(step.mode);
        break;
      case StepDelete:
        if (pass != PassDelete) break;
        // Values are expanded now, through the plan's expand function, not when the script was
        // read.
        StepValue(plan, step, value);
        WriteRunLogF(&run->log, "Delete: %s", value);
        DeleteMatches(value);
        break;
      case StepTitle:
        // The title is set only when there is a dialog to show it.
        if (pass != PassText || !ui) break;
        StepValue(plan, step, value);
        ui->setTitle(value);
        break;
      case StepPath:
        if (pass != PassText) break;
        StepValue(plan, step, value);
        SetPath(run, ui, value);
        break;
      case StepSetup:
        if (pass != PassSetup) break;
        StepValue(plan, step, value);
        StartProgram(run, ui, value, false);
        break;
      case StepTempMode:
        // TempMode acts in two passes: the flag early, then the folder and its question in
        // PassTempFolder.
        if (pass == PassEarly) {
          TempModeFlag(run, ui);
        } else if (pass == PassTempFolder) {
          StepValue(plan, step, value);
          TempModeFolder(run, ui, value);
        }
        break;
      case StepPresetup:
        if (pass != PassPresetup) break;
        StepValue(plan, step, value);
        StartProgram(run, ui, value, true);
        break;
      case StepShortcut:
        if (pass != PassShortcut) break;
        StepValue(plan, step, value);
        WriteRunLogF(&run->log, "Shortcut: %s", value);
        MakeShortcut(value);
        break;
      case StepSavePath:
        if (pass == PassEarly) run->settings.savePath = true;
        break;
    }
  }
}
