#include "support/process_state.h"

#include "support/memory.h"
#include "support/string_ops.h"

namespace {
const char TempFolderPrefix[] = "KazSFX";
}

// Zero except for the temporary-folder prefix, constant-initialised so that
// it holds before any other start-up code runs.
InstallSettings Settings = {{}, {}, 0, false, false, false, false, false, false, {}, nullptr, 0,
                            nullptr, nullptr, {}, TempFolderPrefix, nullptr, nullptr};
RunState Run = {};
ErrorReporter Errors;
OpenFileTable OpenFiles = {};

void ResetInstallState() {
  // The texts the run owns go back to the heap; the password is wiped
  // together with everything else.
  if (Settings.comment) Release(Settings.comment);
  if (Settings.textHtml) Release(Settings.textHtml);
  if (Settings.licenseText) Release(Settings.licenseText);
  MemFill(&Settings, 0, sizeof Settings);
  MemFill(&Run, 0, sizeof Run);
  Settings.tempPrefix = TempFolderPrefix;
  Run.status = Running;
}
