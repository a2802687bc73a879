/*
 * Builds the ordered list of file names for a split archive. FirstVolumeName forms the first name
 * from the archive name. VolumeNames then derives each following name by calling advanceVolumeName
 * on a fixed buffer, checking each result's length and refusing any name that repeats.
 */
#include "kaz/volume/volume_names.h"

#include <string.h>

#include <set>

#include "archive/volumes.h"
#include "support/types.h"

// Counts decimal places by dividing while the value is 10 or more: 9 gives 1, 10 gives 2, 100
// gives 3, and 0 gives 1.
int DigitsFor(size_t count) {
  int digits = 1;
  for (size_t n = count; n >= 10; n /= 10) digits++;
  return digits;
}

std::string FirstVolumeName(const std::string& archive, bool numberedExtension, int digits) {
  if (numberedExtension) return archive;
  // The extension is what follows the last dot of the name part, as the
  // reader's FindExtension sees it.
  size_t namePart = archive.find_last_of("/\\");
  namePart = namePart == std::string::npos ? 0 : namePart + 1;
  size_t dot = archive.rfind('.');
  // No dot, or a dot only in a directory part, means there is no extension, so the number goes at
  // the very end of the name.
  if (dot == std::string::npos || dot < namePart) dot = archive.size();
  std::string number = "1";
  while ((int)number.size() < digits) number.insert(number.begin(), '0');
  // For setup.exe with 2 digits, the part before the dot is setup and the rest is .exe, so the
  // result is setup.part01.exe.
  return archive.substr(0, dot) + ".part" + number + archive.substr(dot);
}

bool VolumeNames(const std::string& archive, bool numberedExtension, size_t count, std::vector<std::string>* names,
                 std::string* error) {
  names->clear();
  std::string first = FirstVolumeName(archive, numberedExtension, DigitsFor(count));
  // The name must fit NameSize together with its terminator, since it is copied into a fixed
  // buffer of that size below.
  if (first.size() >= (size_t)NameSize) {
    *error = "the volume name " + first + " is too long";
    return false;
  }
  char name[NameSize];
  memcpy(name, first.c_str(), first.size() + 1);
  names->push_back(first);
  std::set<std::string> taken = {first};
  // advanceVolumeName rewrites name in place, so each pass starts from the previous volume's name,
  // just as the reader steps from volume to volume.
  while (names->size() < count) {
    if (!advanceVolumeName(name, numberedExtension)) {
      *error = "the name of the volume after " + names->back() + " would be too long";
      return false;
    }
    // A name already produced means the sequence has cycled; writing it would overwrite an earlier
    // volume of the same set.
    if (!taken.insert(name).second) {
      *error = "the volume names of " + archive + " repeat after " + std::to_string(names->size()) + " volumes";
      return false;
    }
    names->push_back(name);
  }
  return true;
}
