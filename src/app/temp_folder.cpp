#include "app/temp_folder.h"

#include "app/app_platform.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

// The start of every temporary folder's name; only a current folder whose
// name begins with it is ever removed.
const char TempPrefix[] = "KazSFX";
const size_t TempPrefixLength = sizeof TempPrefix - 1;

// Highest number tried before giving up: far more temporary folders than
// any system keeps, and still a bounded loop.
const int LastNumber = 99999;

bool Candidate(int n, char* out) {
  char folder[NameSize];
  if (!PlatGetTempDir(folder, sizeof folder)) return false;
  size_t length = StrLength(folder);
  if (length == 0 || !IsSeparator(folder[length - 1])) StrAppendBounded(folder, "\\", sizeof folder);
  char name[NameSize];
  int written = FormatText(name, sizeof name, "%s%s%d", folder, TempPrefix, n);
  // A cut name could be an existing folder's: no candidate at all then.
  if ((size_t)written >= sizeof name - 1) return false;
  StrCopyBounded(out, name, NameSize);
  return true;
}

bool FirstFree(int from, char* out, int* number) {
  for (int n = from; n <= LastNumber; n++) {
    char name[NameSize];
    if (!Candidate(n, name)) return false;
    if (!PathExists(name, nullptr)) {
      StrCopyBounded(out, name, NameSize);
      *number = n;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ChooseTempFolder(TempFolder* temp, char* out) {
  int n;
  if (!FirstFree(0, out, &n)) {
    out[0] = 0;
    return false;
  }
  StrCopyBounded(temp->chosen, out, sizeof temp->chosen);
  temp->chosenNumber = n;
  return true;
}

bool MakeTempFolder(TempFolder* temp, char* destination) {
  if (!temp->chosen[0] || StrEqual(destination, temp->chosen) != 0) return true;
  // The name was free when it was chosen, but anyone may create folders in
  // the temporary folder: one made by someone else in the meantime could
  // hand them the files and the setup program of this installation.
  // Creating it here, failing when it exists, makes it ours.
  int n = temp->chosenNumber;
  for (;;) {
    int result = AppCreatePrivateFolder(temp->chosen);
    if (result == 0) break;
    if (result != 1 || !FirstFree(n + 1, temp->chosen, &n)) return false;
  }
  temp->chosenNumber = n;
  StrCopyBounded(destination, temp->chosen, NameSize);
  return true;
}

void NoteDestinationEntered(TempFolder* temp, bool tempMode) {
  temp->entered[0] = 0;
  if (!tempMode || !temp->chosen[0]) return;
  PlatGetCurrentDir(temp->entered, sizeof temp->entered);
}

void RemoveTempFolder(TempFolder* temp, bool declined) {
  if (declined || !temp->entered[0]) return;
  char current[NameSize];
  if (!PlatGetCurrentDir(current, sizeof current)) return;
  if (CompareNoCaseN(NamePart(current), TempPrefix, TempPrefixLength) != 0) return;
  if (StrEqual(current, temp->entered) != 0) return;
  if (!PlatSetCurrentDir("..")) return;
  PlatDeleteTreeA(current);
  temp->entered[0] = 0;
}
