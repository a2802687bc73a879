#include "app/extract_all.h"

#include "extract/extract_session.h"
#include "support/process_state.h"

bool ExtractAll() { return ExtractArchive(Settings.moduleName, false); }
