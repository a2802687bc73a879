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

// The text pane's text (Settings.textHtml) as the Text commands add to it.
// An addition costs what it adds: the buffer grows by half again when it
// must. The whole stops at TextPaneLimit, after which Text commands are
// dropped without their blocks being read: a short comment can ask for far
// more (each Text line inside a block without its '}' starts a block of its
// own that runs to the end, so the text could grow with the square of the
// comment), and no pane shows that much.
const char TextSeparator[] = "<br>";
struct TextBuffer {
  const char* text;  // the Settings.textHtml these counts describe
  size_t length;
  size_t capacity;  // bytes of text the block holds, its NUL not counted
};
TextBuffer Gathered = {nullptr, 0, 0};

void SyncGathered() {
  // Settings.textHtml may have been released or replaced since (shown,
  // reset): then the counts start from what is there.
  if (Gathered.text == Settings.textHtml) return;
  Gathered.text = Settings.textHtml;
  Gathered.length = Settings.textHtml ? StrLength(Settings.textHtml) : 0;
  Gathered.capacity = Gathered.length;
}

// Bytes the next Text command may still add, its separator counted.
size_t TextRoom() {
  SyncGathered();
  size_t separator = Settings.textHtml ? sizeof TextSeparator - 1 : 0;
  size_t used = Gathered.length + separator;
  return used < TextPaneLimit ? TextPaneLimit - used : 0;
}

void AddText(const char* text) {
  size_t room = TextRoom();
  if (room == 0) return;
  size_t separator = Settings.textHtml ? sizeof TextSeparator - 1 : 0;
  size_t n = StrLengthBounded(text, room);
  size_t needed = Gathered.length + separator + n;
  if (!Settings.textHtml || needed > Gathered.capacity) {
    size_t capacity = Gathered.capacity + Gathered.capacity / 2;
    if (capacity < needed) capacity = needed;
    if (capacity > TextPaneLimit) capacity = TextPaneLimit;
    char* grown = (char*)Reallocate(Settings.textHtml, capacity + 1);
    if (!grown) return;  // without memory the text gathered so far stays
    if (!Settings.textHtml) grown[0] = 0;
    Settings.textHtml = grown;
    Gathered.text = grown;
    Gathered.capacity = capacity;
  }
  char* end = Settings.textHtml + Gathered.length;
  MemCopy(end, TextSeparator, separator);
  MemCopy(end + separator, text, n);
  end[separator + n] = 0;
  Gathered.length = needed;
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

// Every License command replaces the text of the one before it, so only
// the last one's block is read (once the pass has seen them all): reading
// each would cost a block per command.
void SetLicenseText(const char* blockStart) {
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
  const char* licenseBlock = nullptr;
  const char* pos = script;
  while ((pos = ReadScriptLine(pos, keyword, value, &hasEquals)) != nullptr) {
    switch (LookUp(keyword)) {
      case CmdDelete:
        if (pass == PassDelete) DeleteMatches(value);
        break;
      case CmdText:
        if (pass != PassText || TextRoom() == 0) break;
        if (hasEquals) {
          AddText(value);
        } else {
          char* block = ReadScriptBlock(pos, TextRoom());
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
        if (pass != PassLicense) break;
        if (hasEquals && value[0]) StrCopyBounded(LicenseTitle, value, sizeof LicenseTitle);
        licenseBlock = pos;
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
  if (licenseBlock) SetLicenseText(licenseBlock);
}

const char* ScriptLicenseTitle() { return LicenseTitle; }

void ResetScriptState() { LicenseTitle[0] = 0; }
