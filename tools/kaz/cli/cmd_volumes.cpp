/*
 * Handles the volume-set part of kaz a. Before packing, SkipEarlierVolumes walks the names that an
 * earlier set of the same archive would have and adds the identities of those that exist to the
 * skip set. After packing, FinishVolumes hands the single temporary archive to SplitIntoVolumes,
 * deletes the temporary whatever the outcome, and reports each volume made. The first function
 * only reads the file system; the second writes files.
 */
#include "kaz/cli/cmd_volumes.h"

#include <string.h>

#include <vector>

#include "archive/volumes.h"
#include "support/reporting.h"
#include "kaz/volume/volume_names.h"
#include "kaz/volume/volume_split.h"
#include "support/types.h"

void SkipEarlierVolumes(const std::string& archive, bool numberedExtension, std::set<FileIdentity>* skip) {
  // The earlier set's number width is not known: numbered names are tried
  // with each width up to 4, and each chain followed while its files exist.
  for (int digits = 1; digits <= (numberedExtension ? 1 : 4); digits++) {
    std::string first = FirstVolumeName(archive, numberedExtension, digits);
    // A first name that does not fit NameSize with its terminator cannot be copied into the fixed
    // buffer, so the search ends here rather than copying it.
    if (first.size() >= (size_t)NameSize) return;
    char name[NameSize];
    memcpy(name, first.c_str(), first.size() + 1);
    // The chain is capped at 100000 names. advanceVolumeName rewrites name in place, and its false
    // ends the chain.
    for (int count = 0; count < 100000; count++) {
      PathInfo info;
      std::string why;
      if (!StatPath(name, &info, &why)) break;
      // Only identities that IsKnown accepts join the skip set; the chain is still followed past
      // the others.
      if (IsKnown(IdentityOf(info))) skip->insert(IdentityOf(info));
      if (!advanceVolumeName(name, numberedExtension)) break;
    }
  }
}

int FinishVolumes(const std::string& temporary, const std::string& archive, uint64_t volumeSize,
                  bool numberedExtension, uint64_t moduleSize, const std::string& headerPassword, bool installer,
                  int exitCode, std::string* firstVolume) {
  VolumeSplitOptions split;
  split.volumeSize = volumeSize;
  split.numberedExtension = numberedExtension;
  split.moduleSize = moduleSize;
  split.headerPassword = headerPassword;
  std::vector<std::string> volumes;
  std::string why;
  bool made = SplitIntoVolumes(temporary, archive, split, &volumes, &why);
  // The temporary is removed before the result is checked, so it is gone on failure too.
  RemoveFile(temporary);
  if (!made) {
    LogError("Cannot make the volumes of %s: %s", archive.c_str(), why.c_str());
    return 2;
  }
  *firstVolume = volumes[0];
  // Only the first volume is a program, so only it gets the executable mode.
  if (installer) MakeExecutable(volumes[0]);
  for (size_t v = 0; v < volumes.size(); v++) LogMessage("Volume %u: %s", (unsigned)(v + 1), volumes[v].c_str());
  return exitCode;
}
