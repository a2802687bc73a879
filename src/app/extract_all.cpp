#include "app/extract_all.h"

#include "app/install_state.h"
#include "extract/error_reporter.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "support/crc32.h"

void ExtractAll() { ExtractAll(Settings.moduleName, false); }

void ExtractAll(const char* archiveName, bool testOnly) {
  Crc32InitTable();
  Errors.reset();
  ExtractOptions options;
  options.command = 'X';
  options.masks.add("*", nullptr);
  options.archives.add(archiveName, nullptr);
  options.restoreSecurity = true;
  options.testOnly = testOnly;
  ExtractSession session;
  session.run(&options);
}
