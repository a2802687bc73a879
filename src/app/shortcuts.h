// The Shortcut command: folder kind, source, subfolder, description, name,
// icon file.
#pragma once
#include "support/types.h"

void MakeShortcut(const char* value);

// What MakeShortcut works out from the value, before anything is written.
struct ShortcutPlan {
  int folderKind;  // ShortcutFolder of app_platform.h
  char source[NameSize];
  char arguments[ScriptLineSize];
  char target[NameSize];  // full path of the source
  char path[NameSize];    // the shortcut file
  char description[ScriptLineSize];
  char icon[NameSize];
};
// False when the shortcut's folder is not known.
bool PlanShortcut(const char* value, ShortcutPlan* plan);
// The shortcut file name for a name part: ShortcutExtension() appended,
// except that a name ending in ".lnk" (any case) gets the extension in its
// place, so that a script written for Windows makes no "x.lnk.desktop".
void ShortcutFileName(const char* name, char* out, size_t size);
