#include "app/temp_folder.h"

#include "app/app_platform.h"
#include "support/process_state.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

// The folder pass 1 chose, and the current folder as the system reported
// it once Install had entered that folder. Only that folder is ever
// removed: a folder the installer was started in, whatever its name, is
// the user's.
char Chosen[NameSize];
char Entered[NameSize];

// Highest number tried before giving up: far more temporary folders than
// any system keeps, and still a bounded loop.
const int LastNumber = 99999;

bool Candidate(int n, char* out) {
  char folder[NameSize];
  if (!PlatGetTempDir(folder, sizeof folder)) return false;
  size_t length = StrLength(folder);
  if (length == 0 || !IsSeparator(folder[length - 1])) StrAppendBounded(folder, "\\", sizeof folder);
  char name[NameSize];
  int written = FormatText(name, sizeof name, "%s%s%d", folder, Settings.tempPrefix, n);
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

int ChosenNumber = -1;

}  // namespace

bool ChooseTempFolder(char* out) {
  int n;
  if (!FirstFree(0, out, &n)) {
    out[0] = 0;
    return false;
  }
  StrCopyBounded(Chosen, out, sizeof Chosen);
  ChosenNumber = n;
  return true;
}

bool MakeTempFolder(char* destination) {
  if (!Chosen[0] || StrEqual(destination, Chosen) != 0) return true;
  // The name was free when it was chosen, but anyone may create folders in
  // the temporary folder: one made by someone else in the meantime could
  // hand them the files and the setup program of this installation.
  // Creating it here, failing when it exists, makes it ours.
  int n = ChosenNumber;
  for (;;) {
    int result = AppCreatePrivateFolder(Chosen);
    if (result == 0) break;
    if (result != 1 || !FirstFree(n + 1, Chosen, &n)) return false;
  }
  ChosenNumber = n;
  StrCopyBounded(destination, Chosen, NameSize);
  return true;
}

void NoteDestinationEntered() {
  Entered[0] = 0;
  if (!Settings.tempMode || !Chosen[0]) return;
  PlatGetCurrentDir(Entered, sizeof Entered);
}

void RemoveTempFolder() {
  if (Settings.tempDeclined || !Entered[0]) return;
  char current[NameSize];
  if (!PlatGetCurrentDir(current, sizeof current)) return;
  if (CompareNoCaseN(NamePart(current), Settings.tempPrefix, 6) != 0) return;
  if (StrEqual(current, Entered) != 0) return;
  if (!PlatSetCurrentDir("..")) return;
  PlatDeleteTreeA(current);
  Entered[0] = 0;
}

void ResetTempFolder() {
  Chosen[0] = 0;
  Entered[0] = 0;
  ChosenNumber = -1;
}
