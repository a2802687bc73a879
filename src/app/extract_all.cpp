#include "app/extract_all.h"

#include "extract/extract_session.h"

// The installer puts back the security descriptors its archive carries.
bool ExtractAll(const char* moduleName) { return ExtractArchive(moduleName, false, UnixEntryRules(), true); }
