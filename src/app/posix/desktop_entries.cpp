// Shortcuts on Linux are freedesktop desktop entries (".desktop" files):
//   Programs, Start menu: $XDG_DATA_HOME/applications (~/.local/share/...)
//   Startup:              $XDG_CONFIG_HOME/autostart  (~/.config/autostart)
//   Desktop:              $XDG_DESKTOP_DIR or ~/Desktop
// Names and paths from the archive are written as data: every value is
// escaped by the entry format's rules and the command line is quoted
// argument by argument, so no name can add a key or steer the command.
// A desktop entry always runs a command, chosen as Setup's program is
// (program_kind.h): a program runs itself with the shortcut's arguments, a
// "#!" script that lost its executable mark runs through its interpreter,
// and a document or a folder is handed to xdg-open, which opens it with the
// user's program for its type (arguments have no place there). A target
// that does not exist yet (Setup may make it) is taken for a program, with
// one line saying it is missing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/app_platform.h"
#include "app/arguments.h"
#include "app/posix/program_kind.h"
#include "app/posix/replace_file.h"
#include "platform/posix/posix_internal.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

// A growing text for the entry; on a failed allocation it stays failed.
struct Text {
  char* data = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  bool failed = false;

  ~Text() { Release(data); }
  void put(char c) {
    if (failed) return;
    if (length + 2 > capacity) {
      size_t want = capacity * 2 + 256;
      char* grown = (char*)Reallocate(data, want);
      if (!grown) {
        failed = true;
        return;
      }
      data = grown;
      capacity = want;
    }
    data[length++] = c;
    data[length] = 0;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
};

// A value of type string: backslash and the control characters the format
// knows are escaped; any other control character would end or break the
// line and becomes a space.
void PutEscaped(Text* out, const char* value) {
  for (const unsigned char* p = (const unsigned char*)value; *p; p++) {
    switch (*p) {
      case '\\':
        out->put("\\\\");
        break;
      case '\n':
        out->put("\\n");
        break;
      case '\t':
        out->put("\\t");
        break;
      case '\r':
        out->put("\\r");
        break;
      default:
        out->put(*p < 0x20 || *p == 0x7F ? ' ' : (char)*p);
        break;
    }
  }
}

// One argument of Exec: always quoted, with '"', '`', '$' and '\' escaped
// inside the quotes and '%' doubled (a lone '%' would be a field code).
void QuoteArgument(Text* out, const char* argument) {
  out->put('"');
  for (const char* p = argument; *p; p++) {
    if (*p == '"' || *p == '`' || *p == '$' || *p == '\\') out->put('\\');
    if (*p == '%') out->put('%');
    out->put(*p);
  }
  out->put('"');
}

bool Absolute(const char* path) { return path && path[0] == '/'; }

bool FolderUnder(const char* variable, const char* homeRelative, const char* leaf, char* out) {
  const char* base = getenv(variable);
  int n;
  if (Absolute(base)) {
    n = leaf ? snprintf(out, NameSize, "%s/%s", base, leaf) : snprintf(out, NameSize, "%s", base);
  } else {
    const char* home = getenv("HOME");
    if (!Absolute(home)) return false;
    n = leaf ? snprintf(out, NameSize, "%s/%s/%s", home, homeRelative, leaf)
             : snprintf(out, NameSize, "%s/%s", home, homeRelative);
  }
  return n > 0 && n < NameSize;
}

}  // namespace

bool SpecialFolderPath(char* out, ShortcutFolder kind) {
  out[0] = 0;
  bool ok;
  switch (kind) {
    case FolderPrograms:
    case FolderStartMenu:
      ok = FolderUnder("XDG_DATA_HOME", ".local/share", "applications", out);
      break;
    case FolderStartup:
      ok = FolderUnder("XDG_CONFIG_HOME", ".config", "autostart", out);
      break;
    case FolderDesktop:
    default:
      ok = FolderUnder("XDG_DESKTOP_DIR", "Desktop", nullptr, out);
      break;
  }
  if (!ok) out[0] = 0;
  return ok;
}

const char* ShortcutExtension() { return ".desktop"; }

bool CreateShortcut(const char* target, const char* path, const char* description,
                    const char* arguments, const char* iconFile) {
  char systemPath[PosixPathSize];
  char systemTarget[PosixPathSize];
  if (!ToSystemPath(path, systemPath, sizeof systemPath) ||
      !ToSystemPath(target, systemTarget, sizeof systemTarget))
    return false;

  // The name shown: the description, else the file name without ".desktop".
  char name[NameSize];
  if (description && description[0]) {
    StrCopyBounded(name, description, sizeof name);
  } else {
    StrCopyBounded(name, NamePart(path), sizeof name);
    char* extension = FindExtension(name);
    if (extension) *extension = 0;
  }
  char folder[NameSize];
  StrCopyBounded(folder, systemTarget, sizeof folder);
  CutNamePart(folder);
  size_t folderLength = StrLength(folder);
  if (folderLength > 1 && folder[folderLength - 1] == '/') folder[folderLength - 1] = 0;

  Program program;
  ProgramKind kind = ResolveProgram(systemTarget, &program);
  if (kind == NoProgram) LogMessage(MessageText(MsgShortcutTargetMissing), target);
  Text exec;
  if (kind == Document) exec.put("xdg-open ");
  if (kind == Script) {
    QuoteArgument(&exec, program.interpreter);
    exec.put(' ');
    if (program.interpreterArgument[0]) {
      QuoteArgument(&exec, program.interpreterArgument);
      exec.put(' ');
    }
  }
  QuoteArgument(&exec, systemTarget);
  if (kind != Document && arguments && arguments[0]) {
    static char buffer[ScriptLineSize + 8];
    static char* args[ScriptLineSize / 2 + 4];
    int count = SplitArguments(arguments, buffer, sizeof buffer, args, ScriptLineSize / 2 + 4);
    for (int i = 0; i < count; i++) {
      exec.put(' ');
      QuoteArgument(&exec, args[i]);
    }
  }
  if (exec.failed) return false;

  Text entry;
  entry.put("[Desktop Entry]\nType=Application\nName=");
  PutEscaped(&entry, name);
  if (description && description[0]) {
    entry.put("\nComment=");
    PutEscaped(&entry, description);
  }
  entry.put("\nExec=");
  PutEscaped(&entry, exec.data);
  if (folder[0]) {
    entry.put("\nPath=");
    PutEscaped(&entry, folder);
  }
  if (iconFile && iconFile[0]) {
    entry.put("\nIcon=");
    PutEscaped(&entry, iconFile);
  }
  entry.put('\n');
  if (entry.failed) return false;

  // Written beside its final name and renamed over it: a shortcut is never
  // seen half written. Desktop folders start only entries marked executable.
  return ReplaceFileWhole(systemPath, entry.data, entry.length, 0755, false);
}

// Desktops watch these folders themselves.
void NotifyFolderChanged(const char*) {}
