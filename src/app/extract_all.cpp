#include "app/extract_all.h"

#include "extract/extract_session.h"

bool ExtractAll(const char* moduleName) { return ExtractArchive(moduleName, false); }
