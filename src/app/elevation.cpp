#include "app/elevation.h"

#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform/plat_random.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

ElevationAction DecideElevation(const ElevationFacts& facts) {
  // Elevated and still refused (a read-only volume, a policy): no restart
  // helps; the extraction says which files it could not make.
  if (facts.canWrite || facts.elevated) return ElevationGoOn;
  // The switches answer the question before it is asked, silent or not.
  if (facts.currentUserSwitch) return ElevationPerUser;
  if (facts.allUsersSwitch) return ElevationRestart;
  if (facts.silent) return ElevationCannot;
  switch (facts.answer) {
    case AnswerAllUsers:
      return ElevationRestart;
    case AnswerCurrentUser:
      return ElevationPerUser;
    case AnswerCancel:
      return ElevationCancelled;
    case AnswerNone:
      break;
  }
  return ElevationAsk;
}

bool PerUserDestination(const char* destination, const char* programFiles, const char* userPrograms,
                        char* out, size_t size) {
  char whole[NameSize];
  StrCopyBounded(whole, destination, sizeof whole);
  size_t length = StrLength(whole);
  while (length > 0 && IsSeparator((unsigned char)whole[length - 1])) whole[--length] = 0;
  size_t base = StrLength(programFiles);
  while (base > 0 && IsSeparator((unsigned char)programFiles[base - 1])) base--;
  const char* rest = NamePart(whole);
  // The folder itself has no name of the program in it.
  if (base > 0 && length >= base && CompareNoCaseN(whole, programFiles, base) == 0) {
    if (length == base) return false;
    if (IsSeparator((unsigned char)whole[base])) rest = whole + base + 1;
  }
  if (!rest[0] || StrLength(userPrograms) + 1 + StrLength(rest) >= size) return false;
  FormatText(out, size, "%s\\%s", userPrograms, rest);
  return true;
}

bool CanCreateFilesIn(const char* destination) {
  char probe[NameSize];
  StrCopyBounded(probe, destination, sizeof probe);
  if (!NearestExistingFolder(probe)) return false;
  // Unique, so that no file of the user's is ever replaced or removed, and
  // two installers probing at once do not meet.
  uint32_t token = 0;
  if (!PlatRandomBytes(&token, sizeof token)) token = PlatTickCount();
  size_t length = StrLength(probe);
  const char* separator = length > 0 && IsSeparator((unsigned char)probe[length - 1]) ? "" : "\\";
  // The probe's own name needs at most 40 characters.
  char name[NameSize + 48];
  FormatText(name, sizeof name, "%s%skazsfx-probe-%u-%08x.tmp", probe, separator, (unsigned)PlatProcessId(),
             (unsigned)token);
  PlatHandle file = PlatCreateFileA(name);
  if (file == PlatInvalidHandle) return false;
  PlatClose(file);
  PlatDeleteFileA(name);
  return true;
}
