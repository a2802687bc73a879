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
  // Security descriptors ("ACL" service blocks) are applied to the files
  // they follow; alternate streams are restored either way.
  bool restoreSecurity = false;

  ~ExtractOptions();  // wipes the password
};
