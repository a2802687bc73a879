// The installation's extraction: every entry of the archive into the
// current folder, which the caller has made the destination.
#pragma once
#include "support/types.h"

// The module's own archive (Settings.moduleName).
void ExtractAll();
// Any archive file; with testOnly every entry is decoded and checked but
// nothing is written (kaz t). The exit code is left in Errors.
void ExtractAll(const char* archiveName, bool testOnly = false);
