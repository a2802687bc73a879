#include "app/script.h"

#include "app/app_platform.h"
#include "app/delete_matches.h"
#include "support/process_state.h"
#include "app/run_program.h"
#include "app/script_reader.h"
#include "app/saved_destination.h"
#include "app/shortcuts.h"
#include "app/temp_folder.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/memory.h"
#include "support/paths.h"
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

enum Command {
  CmdNone,
  CmdDelete,
  CmdText,
  CmdTitle,
  CmdPath,
  CmdSilent,
  CmdOverwrite,
  CmdSetup,
  CmdTempMode,
  CmdLicense,
  CmdPresetup,
  CmdExtSign,
  CmdShortcut,
  CmdSavePath,
};

struct CommandName {
  const char* name;
  Command command;
};

// Looked up in this order; the whole keyword must match, so a keyword with
// a space before its '=' matches nothing.
const CommandName Commands[] = {
    {"Delete", CmdDelete},       {"Text", CmdText},         {"Title", CmdTitle},
    {"Path", CmdPath},           {"Silent", CmdSilent},     {"Overwrite", CmdOverwrite},
    {"Setup", CmdSetup},         {"TempMode", CmdTempMode}, {"License", CmdLicense},
    {"Presetup", CmdPresetup},   {"ExtSign", CmdExtSign},   {"Shortcut", CmdShortcut},
    {"SavePath", CmdSavePath},
};

Command LookUp(const char* keyword) {
  for (const CommandName& c : Commands)
    if (CompareNoCase(keyword, c.name) == 0) return c.command;
  return CmdNone;
}

char LicenseTitle[ScriptLineSize];

// A new text of first + separator + second, or null without memory.
char* JoinTexts(const char* first, const char* separator, const char* second) {
  size_t a = StrLength(first), b = StrLength(separator), c = StrLength(second);
  char* joined = (char*)Allocate(a + b + c + 1);
  if (!joined) return nullptr;
  MemCopy(joined, first, a);
  MemCopy(joined + a, separator, b);
  MemCopy(joined + a + b, second, c + 1);
  return joined;
}

void AddText(const char* text) {
  char* joined = Settings.textHtml ? JoinTexts(Settings.textHtml, "<br>", text)
                                   : JoinTexts("", "", text);
  if (!joined) return;  // without memory the text gathered so far stays
  if (Settings.textHtml) Release(Settings.textHtml);
  Settings.textHtml = joined;
}

void SetSilent(const char* value) {
  if (Settings.silentMode == 1) return;
  Settings.silentMode = IsDigit((uint8_t)value[0]) ? value[0] - '0' : 2;
}

void SetOverwrite(const char* value) {
  switch (value[0]) {
    case 0:
    case '1':
      Settings.yesToAll = true;
      Settings.noToAll = false;
      break;
    case '0':
      Settings.yesToAll = false;
      Settings.noToAll = false;
      break;
    case '2':
      Settings.noToAll = true;
      Settings.yesToAll = false;
      break;
    default:
      break;
  }
}

void SetPath(const InstallerUi* ui, const char* value) {
  char destination[NameSize];
  CompleteScriptPath(value, destination);
  StrCopyBounded(Settings.scriptPath, destination, NameSize);
  LoadSavedDestination(destination);
  if (!ui) return;
  ui->setDestination(destination);
  ui->addDestinationChoice(Settings.scriptPath);
  if (StrEqual(destination, Settings.scriptPath) != 0) ui->addDestinationChoice(destination);
}

void AskTempQuestion(const InstallerUi* ui, const char* value) {
  char question[ScriptFieldSize];
  char title[ScriptFieldSize];
  question[0] = 0;
  title[0] = 0;
  const char* at = StrFindChar(value, '@');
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
  if (ui && ui->askYesNo(title, question)) return;
  Settings.tempDeclined = true;
  Run.status = BreakRequested;
}

void TempModeFolder(const InstallerUi* ui, const char* value) {
  char folder[NameSize];
  if (ChooseTempFolder(folder) && ui) ui->setDestination(folder);
  if (value[0] && !Settings.silentFromCommandLine) AskTempQuestion(ui, value);
}

void SetLicense(const char* value, bool hasEquals, const char* blockStart) {
  if (hasEquals && value[0]) StrCopyBounded(LicenseTitle, value, sizeof LicenseTitle);
  char* block = ReadScriptBlock(blockStart);
  if (!block) return;
  if (Settings.licenseText) Release(Settings.licenseText);
  Settings.licenseText = block;
}

}  // namespace

void CompleteScriptPath(const char* value, char* out) {
  const char* v = value[0] == '"' ? value + 1 : value;
  if (v[0] == '.' && IsScriptSeparator(v[1])) {
    StrCopyBounded(out, v + 2, NameSize);
  } else if (IsScriptSeparator(v[0]) || (v[0] && v[1] == ':')) {
    StrCopyBounded(out, v, NameSize);
  } else {
    char folder[NameSize];
    if (AppProgramFilesDir(folder, sizeof folder) && folder[0]) {
      size_t length = StrLength(folder);
      if (!IsScriptSeparator(folder[length - 1]) && length + 1 < sizeof folder) {
        folder[length] = FolderSeparator;
        folder[length + 1] = 0;
      }
      StrAppendBounded(folder, v, sizeof folder);
      StrCopyBounded(out, folder, NameSize);
    } else {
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

void RunScriptPass(const InstallerUi* ui, const char* script, int pass) {
  if (!script) return;
  char keyword[ScriptLineSize];
  char value[ScriptLineSize];
  bool hasEquals;
  const char* pos = script;
  while ((pos = ReadScriptLine(pos, keyword, value, &hasEquals)) != nullptr) {
    switch (LookUp(keyword)) {
      case CmdDelete:
        if (pass == PassDelete) DeleteMatches(value);
        break;
      case CmdText:
        if (pass != PassText) break;
        if (hasEquals) {
          AddText(value);
        } else {
          char* block = ReadScriptBlock(pos);
          if (block) {
            AddText(block);
            Release(block);
          }
        }
        break;
      case CmdTitle:
        if (pass == PassText && ui) ui->setTitle(value);
        break;
      case CmdPath:
        if (pass == PassText) SetPath(ui, value);
        break;
      case CmdSilent:
        SetSilent(value);
        break;
      case CmdOverwrite:
        SetOverwrite(value);
        break;
      case CmdSetup:
        if (pass == PassSetup) RunProgram(value, false);
        break;
      case CmdTempMode:
        if (pass == PassEarly) {
          Settings.tempMode = true;
          if (Settings.silentMode == 0) Settings.silentMode = 2;
        } else if (pass == PassTempFolder) {
          TempModeFolder(ui, value);
        }
        break;
      case CmdLicense:
        if (pass == PassLicense) SetLicense(value, hasEquals, pos);
        break;
      case CmdPresetup:
        if (pass == PassPresetup) RunProgram(value, true);
        break;
      case CmdShortcut:
        if (pass == PassShortcut) MakeShortcut(value);
        break;
      case CmdSavePath:
        if (pass == PassEarly) Settings.savePath = true;
        break;
      case CmdExtSign:
      case CmdNone:
        break;
    }
  }
}

const char* ScriptLicenseTitle() { return LicenseTitle; }

void ResetScriptState() { LicenseTitle[0] = 0; }
