// What the caller of an extraction gives the driver.
#pragma once
#include "support/name_list.h"

// Entries made on Unix, where the system has Unix modes: which symbolic
// links are created, and whether the set-user-ID, set-group-ID and sticky
// bits are given back.
enum LinkPolicy : uint8_t {
  LinksInside,  // a link whose target stays inside the destination (relative, no way out through "..")
  LinksAll,     // every link, as tar creates them
  LinksNone,    // none: each is reported and skipped
};
struct UnixEntryRules {
  LinkPolicy links = LinksInside;
  bool keepSpecialBits = false;
};

struct ExtractOptions {
  NameList masks;
  NameList archives;
  char password[PasswordSize] = {};
  // Test run: every selected entry is decoded and its CRC checked, but
  // nothing is created, replaced or written (kaz t).
  bool testOnly = false;
  UnixEntryRules unixRules;
  // Security descriptors ("ACL" service blocks) are applied to the files
  // they follow; alternate streams are restored either way.
  bool restoreSecurity = false;
  // The archive's bytes held in memory (fuzzing, tests): read in place of
  // the file of the first archive name, which then only names it.
  const uint8_t* archiveData = nullptr;
  int64_t archiveSize = 0;
  // Unpacked bytes the whole run may produce; past them it ends as broken
  // off (the fuzz targets bound their work with it).
  int64_t outputLimit = INT64_MAX;

  ~ExtractOptions();  // wipes the password
};
