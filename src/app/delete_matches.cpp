#include "app/delete_matches.h"

#include "app/app_paths.h"
#include "app/app_platform.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

const int LastAsideNumber = 99999;

// A drive root ("C:\", "/" and anything shorter than four characters, or
// no longer than its root with a backslash added).
bool IsDriveRoot(const char* folder) {
  size_t length = StrLength(folder);
  if (length < 4) return true;
  char root[NameSize];
  RootOfPath(folder, root, sizeof root);
  return length <= StrLength(root) + 1;
}

}  // namespace

bool FreeAsideName(const char* name, char* out) {
  for (int n = 0; n <= LastAsideNumber; n++) {
    char candidate[NameSize];
    int length = FormatText(candidate, sizeof candidate, "%s.%d.tmp", name, n);
    if ((size_t)length >= sizeof candidate - 1) return false;
    if (!PathExists(candidate, nullptr)) {
      StrCopyBounded(out, candidate, NameSize);
      return true;
    }
  }
  return false;
}

void DeleteMatches(const char* value) {
  char mask[NameSize];
  if (!PlatGetCurrentDir(mask, sizeof mask)) return;
  bool root = IsDriveRoot(mask);
  // A mask cut to fit could match other files than the script names.
  if (!AppendPathPart(mask, value, sizeof mask)) return;
  bool wildcards = HasWildcards(value, nullptr);

  FileFinder finder;
  finder.SetMask(mask);
  FoundFile found;
  while (finder.Next(&found)) {
    ClearAttributes(found.name, found.wideName);
    if (found.isFolder && NtMajorVersion() != 4) {
      // A wildcard at the top of a drive would take every folder on it.
      if (root && wildcards) break;
      PlatDeleteTreeA(found.name);
    }
    if (PathExists(found.name, found.wideName) && !DeletePath(found.name, found.wideName)) {
      char aside[NameSize];
      if (FreeAsideName(found.name, aside) && PlatMoveFileA(found.name, aside) &&
          NtMajorVersion() != 0)
        AppDeleteAtRestart(aside);
    }
  }
}
