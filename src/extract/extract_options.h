// What the caller of an extraction gives the driver.
#pragma once
#include "support/name_list.h"

struct ExtractOptions {
  char command = 'X';
  NameList masks;
  NameList archives;
  char password[PasswordSize] = {};
  bool restoreSecurity = false;
  // Test run: every selected entry is decoded and its CRC checked, but
  // nothing is created, replaced or written (kaz t).
  bool testOnly = false;

  ~ExtractOptions();  // wipes the password
};
