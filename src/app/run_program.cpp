#include "app/run_program.h"

#include "app/app_platform.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

void (*ProgramPause)(uint32_t ms) = PlatSleep;

namespace {

#ifdef _WIN32
// "setup.exe/s": a '/' right after the name starts the parameters.
const bool SlashStartsParameters = true;
#else
// On Linux '/' separates the folders of the program's own path, so only a
// space ends the name ("bin/setup.sh -s" is the program bin/setup.sh).
const bool SlashStartsParameters = false;
#endif

enum : uint32_t {
  InputIdleWaitMs = 2000,
  WaitStepMs = 100,
  TempSetupPauseMs = 7000,
  PresetupPauseMs = 200,
  SetupPauseMs = 1000,
};

}  // namespace

void ParseProgramCommand(char* command, const char* commandTail, ProgramCommand* out) {
  if (commandTail && commandTail[0]) {
    if (commandTail[0] != ' ') StrAppendBounded(command, " ", ScriptLineSize);
    StrAppendBounded(command, commandTail, ScriptLineSize);
  }
  out->file = command[0] == '"' ? command + 1 : command;
  out->parameters = "";
  out->verb = nullptr;
  for (char* p = command; *p;) {
    if (*p == '"') {
      // A quoted name ends at its closing quote, which becomes the space
      // that ends the name; without one there are no parameters.
      char* close = (char*)StrFindChar(p + 1, '"');
      if (!close) break;
      *close = ' ';
      p = close;
    }
    if (*p == ' ' || (SlashStartsParameters && p[1] == '/')) {
      if (*p == ' ') *p = 0;
      out->parameters = p + 1;
      break;
    }
    p++;
  }
  const char* extension = FindExtension(out->file);
  if (extension && CompareNoCase(extension, ".inf") == 0) out->verb = "Install";
}

ProgramOutcome RunProgram(char* command, bool presetup, const InstallSettings& settings,
                          const InstallerUi* ui) {
  ProgramOutcome outcome = {false, false, false, -1};
  ProgramCommand parsed;
  ParseProgramCommand(command, settings.commandTail, &parsed);

  char file[NameSize];
  StrCopyBounded(file, parsed.file, sizeof file);
  if (PathExists(file, nullptr)) {
    GetFullPath(file, file);
  } else if (presetup) {
    char withExe[NameSize];
    StrCopyBounded(withExe, file, sizeof withExe);
    StrAppendBounded(withExe, ".exe", sizeof withExe);
    if (!PathExists(withExe, nullptr)) {
      outcome.skipped = true;
      return outcome;
    }
  }

  AppProcess process = {0, -1};
  bool systemBoxes = !settings.silentFromCommandLine;
  if (!AppStartProgram(file, parsed.parameters, parsed.verb, false, &process) &&
      !AppStartProgram(command, parsed.parameters, parsed.verb, systemBoxes, &process))
    return outcome;
  outcome.started = true;

  if (settings.tempMode || presetup) {
    bool hidden = ui && ui->hide();
    AppWaitForInputIdle(&process, InputIdleWaitMs);
    while (!AppWaitForExit(&process, WaitStepMs)) AppDropOneMessage();
    if (hidden) ui->show();
    outcome.waited = true;
    outcome.exitCode = process.exitCode;
  }
  AppReleaseProcess(&process);

  // Programs that run by themselves need no pause. Documents are opened by
  // another program, which may still be reading the file: in temporary
  // mode the folder is removed right after, hence the longest pause there.
  if (AppIsProgramFile(file)) return outcome;
  if (presetup)
    ProgramPause(PresetupPauseMs);
  else
    ProgramPause(settings.tempMode ? TempSetupPauseMs : SetupPauseMs);
  return outcome;
}
