// kaz a -v: what the add command does for a volume set besides what it
// does for one archive.
#pragma once
#include <stdint.h>

#include <set>
#include <string>

#include "kaz/io/file_scan.h"

// Volumes of an earlier set of this name that stand among the inputs are
// not archived into the new set: their identities join skip.
void SkipEarlierVolumes(const std::string& archive, bool numberedExtension, std::set<FileIdentity>* skip);

// Cuts the finished single archive temporary (behind moduleSize bytes of
// module) into the volumes of archive, removes it, and tells the names
// written; *firstVolume receives the first one's. Returns exitCode when
// done, else 2 with the reason told.
int FinishVolumes(const std::string& temporary, const std::string& archive, uint64_t volumeSize,
                  bool numberedExtension, uint64_t moduleSize, const std::string& headerPassword, bool installer,
                  int exitCode, std::string* firstVolume);
