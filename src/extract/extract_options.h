// What the caller of an extraction gives the driver.
#pragma once
#include "support/name_list.h"

struct ExtractOptions {
  NameList masks;
  NameList archives;
  char password[PasswordSize] = {};
  // Test run: every selected entry is decoded and its CRC checked, but
  // nothing is created, replaced or written (kaz t).
  bool testOnly = false;
  // The archive's bytes held in memory (fuzzing, tests): read in place of
  // the file of the first archive name, which then only names it.
  const uint8_t* archiveData = nullptr;
  int64_t archiveSize = 0;
  // Unpacked bytes the whole run may produce; past them it ends as broken
  // off (the fuzz targets bound their work with it).
  int64_t outputLimit = INT64_MAX;

  ~ExtractOptions();  // wipes the password
};
