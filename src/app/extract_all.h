// The installation's extraction: every entry of the module's own archive
// into the current folder, which the caller has made the destination.
// False when the run failed fatally (Errors.fatalCode).
#pragma once
#include "support/types.h"

bool ExtractAll(const char* moduleName);
