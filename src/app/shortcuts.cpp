/*
 * Turns a Shortcut command's value into a ShortcutPlan and then writes that shortcut. PlanShortcut
 * splits the value into six comma-separated fields. It takes the folder kind from the first field,
 * program and arguments from the second, an optional subfolder from the third and the file name
 * from the fifth (or else from the source). MakeShortcut plans first, and writes nothing when the
 * plan fails. Both keep their buffers in static storage, which each call overwrites.
 */
#include "app/shortcuts.h"

#include "app/app_paths.h"
#include "app/app_platform.h"
#include "app/script_reader.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

// Only the first character counts, upper-cased, so "Programs" and "p" both give FolderPrograms; an
// empty field or any other letter gives the desktop.
ShortcutFolder FolderKind(const char* field) {
  switch (UpperCaseOemChar((uint8_t)field[0])) {
    case 'P':
      return FolderPrograms;
    case 'S':
      return FolderStartMenu;
    case 'T':
      return FolderStartup;
    default:
      return FolderDesktop;
  }
}

// In a multibyte code page this steps over a whole character, so a trail byte is never tested as a
// space or '/'.
const char* Next(const char* p) { return LeadByteTable.multiByte ? NextChar(p) : p + 1; }

// Copies at most size - 1 bytes and always terminates; size must be at least 1.
void CopyPrefix(char* out, size_t size, const char* text, size_t length) {
  if (length > size - 1) length = size - 1;
  MemCopy(out, text, length);
  out[length] = 0;
}

// Source and arguments from field 2.
void SplitSource(const char* field, ShortcutPlan* plan) {
  plan->arguments[0] = 0;
  if (field[0] == '"') {
    // Written as two double quotes in the script: a quoted program name,
    // the arguments after its closing quote.
    const char* close =
        LeadByteTable.multiByte ? FindCharMB(field + 1, '"') : StrFindChar(field + 1, '"');
    if (close) {
      CopyPrefix(plan->source, sizeof plan->source, field + 1, (size_t)(close - field - 1));
      StrCopyBounded(plan->arguments, close + 1, sizeof plan->arguments);
    } else {
      StrCopyBounded(plan->source, field + 1, sizeof plan->source);
    }
    return;
  }
  if (!PathExists(field, nullptr)) {
    // The longest leading part, cut at a space or a '/', that names an
    // existing file is the program; the rest are its arguments.
    const char* cut = nullptr;
    const char* arguments = nullptr;
    // Each existing prefix overwrites cut, so the longest one wins: for "C:\app\run.exe /q", the
    // prefix before the space exists, giving source "C:\app\run.exe" and arguments "/q".
    for (const char* p = field; *p; p = Next(p)) {
      if (*p != ' ' && *p != '/') continue;
      size_t length = (size_t)(p - field);
      if (length >= NameSize) break;
      char shorter[NameSize];
      CopyPrefix(shorter, sizeof shorter, field, length);
      if (!PathExists(shorter, nullptr)) continue;
      cut = p;
      // A '/' cut keeps the '/' as the start of the arguments; a space cut drops the spaces.
      if (*p == '/') {
        arguments = p;
      } else {
        arguments = p + 1;
        while (*arguments == ' ') arguments++;
      }
    }
    if (cut) {
      CopyPrefix(plan->source, sizeof plan->source, field, (size_t)(cut - field));
      StrCopyBounded(plan->arguments, arguments, sizeof plan->arguments);
      return;
    }
  }
  // Reached when the whole field exists, or when no prefix does: the field is the source and there
  // are no arguments.
  StrCopyBounded(plan->source, field, sizeof plan->source);
}

}  // namespace

// For example, with ".desktop" wanted, "Tool.lnk" gives "Tool.desktop" and "Tool.exe" gives
// "Tool.exe.desktop".
void ShortcutFileName(const char* name, char* out, size_t size) {
  const char* wanted = ShortcutExtension();
  const char* extension = FindExtension(name);
  size_t keep = StrLength(name);
  if (extension && CompareNoCase(extension, wanted) == 0) {
    StrCopyBounded(out, name, size);
    return;
  }
  if (extension && CompareNoCase(extension, ".lnk") == 0) keep = (size_t)(extension - name);
  CopyPrefix(out, size, name, keep);
  StrAppendBounded(out, wanted, size);
}

bool PlanShortcut(const char* value, ShortcutPlan* plan) {
  static char fields[6][ScriptFieldSize];  // 24 KiB: off the stack
  SplitScriptFields(value, fields, 6);
  plan->folderKind = FolderKind(fields[0]);
  SplitSource(fields[1], plan);
  GetFullPath(plan->source, plan->target);
  StrCopyBounded(plan->description, fields[3], sizeof plan->description);
  StrCopyBounded(plan->icon, fields[5], sizeof plan->icon);

  char path[NameSize];
  if (!SpecialFolderPath(path, (ShortcutFolder)plan->folderKind) || !path[0]) return false;
  if (fields[2][0] && !AppendPathPart(path, fields[2], sizeof path)) return false;
  char fileName[NameSize];
  ShortcutFileName(NamePart(fields[4][0] ? fields[4] : fields[1]), fileName, sizeof fileName);
  // A path cut to fit would put the shortcut somewhere else.
  if (!fileName[0] || !AppendPathPart(path, fileName, sizeof path)) return false;
  StrCopyBounded(plan->path, path, sizeof plan->path);
  return true;
}

void MakeShortcut(const char* value) {
  static ShortcutPlan plan;
  if (!PlanShortcut(value, &plan)) return;
  MakeFolderPath(plan.path, true);
  // Empty optional fields are passed as null, not as "".
  CreateShortcut(plan.target, plan.path, plan.description[0] ? plan.description : nullptr,
                 plan.arguments[0] ? plan.arguments : nullptr, plan.icon[0] ? plan.icon : nullptr);
  char folder[NameSize];
  StrCopyBounded(folder, plan.path, sizeof folder);
  // Notifies the folder that holds the shortcut, not the shortcut file itself.
  CutNamePart(folder);
  if (folder[0]) NotifyFolderChanged(folder);
}
