// A new output name may exist only as the short (8.3) alias of an unrelated
// file, e.g. LONGFI~1.TXT for LongFileName.txt. Such a name must not be
// taken as "this file already exists": the other file is moved away and back,
// which gives it a new alias and frees the name. Systems without short names
// (POSIX) report no alias, and nothing happens there.
#include "support/disk_file.h"
#include "extract/extract_session.h"
#include "platform/plat_fs.h"
#include "support/code_pages.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

// out = path with its name part replaced by namePart.
void WithNamePart(const char* path, const char* namePart, char* out) {
  CopyFolderPart(path, out);
  StrAppendBounded(out, namePart, NameSize);
}

}  // namespace

bool ExtractSession::fixShortNameClash(const char* name, const WChar* wideName) {
  FoundFile found;
  if (!FindOneFile(name, &found, wideName)) return false;
  const char* longPart = NamePart(found.name);
  if (!longPart[0] || !found.shortName[0]) return false;
  // No separate alias: the name really is taken.
  if (CompareNoCase(longPart, found.shortName) == 0) return false;
  // The name we want is not the alias either.
  if (CompareNoCase(NamePart(name), found.shortName) != 0) return false;

  char temp[NameSize];
  bool tempFree = false;
  for (int k = 0; k < 10000; k += 123) {
    char tempPart[32];
    FormatText(tempPart, sizeof tempPart, "rtmp%d", k);
    WithNamePart(name, tempPart, temp);
    if (!PathExists(temp, nullptr)) {
      tempFree = true;
      break;
    }
  }
  if (!tempFree) return false;

  char existing[NameSize];
  WithNamePart(name, longPart, existing);
  if (!PlatMoveFileA(existing, temp)) return false;

  // Hold the freed name while the other file comes back, so that it cannot
  // get the same alias again.
  DiskFile holder;
  bool holding = false;
  if (!PathExists(name, nullptr)) holding = holder.create(name, nullptr);
  PlatMoveFileA(temp, existing);
  if (holding) holder.remove();
  return true;
}
