// What the caller of an extraction gives the driver.
#pragma once
#include "support/name_list.h"

struct ExtractOptions {
  char command = 'X';
  NameList masks;
  NameList archives;
  char password[PasswordSize] = {};
  bool restoreSecurity = false;

  ~ExtractOptions();  // wipes the password
};
