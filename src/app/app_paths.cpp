/*
 * Joins path parts with the separator the system writes, and makes or removes a chain of folders
 * after turning slashes into backslashes for the folder walk; removal first moves the current
 * folder above the shallowest made one.
 */
#include "app/app_paths.h"

#include "platform/plat_process.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

char SystemSeparator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

bool AppendPathPart(char* path, const char* part, size_t size) {
  size_t length = StrLength(path);
  bool separator = length > 0 && !IsSeparator(path[length - 1]);
  size_t needed = length + (separator ? 1 : 0) + StrLength(part);
  // needed leaves out the terminator, so it must stay below size: "a" plus "b" needs 3, which
  // fails for size 3 and fits size 4.
  if (needed >= size) return false;
  if (separator) path[length++] = SystemSeparator();
  StrCopy(path + length, part);
  return true;
}

void MakeFolderPath(const char* name, bool skipLast, MadeFolders* made) {
  // The folder-making walk steps at backslashes; a name typed with slashes
  // (every Linux path) is given to it in that form.
  char folder[NameSize];
  StrCopyBounded(folder, name, sizeof folder);
  SlashesToBackslashes(folder, nullptr, 0);
  CreateFolderPath(folder, nullptr, skipLast, made);
}

void RemoveMadeFolderPath(const char* name, bool skipLast, const MadeFolders& made) {
  if (made.shallowest == 0) return;
  char folder[NameSize];
  StrCopyBounded(folder, name, sizeof folder);
  SlashesToBackslashes(folder, nullptr, 0);
  char above[NameSize];
  // Keeps at most made.shallowest characters of the name, cuts the last part off that, and makes
  // the result the current folder before removing anything.
  StrCopyBounded(above, folder, made.shallowest + 1 < sizeof above ? made.shallowest + 1 : sizeof above);
  CutNamePart(above);
  PlatSetCurrentDir(above);
  RemoveMadeFolders(folder, nullptr, skipLast, made);
}
