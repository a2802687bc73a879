#include "ui/installer_ui.h"

namespace {

// Used until a front end installs its table: shows nothing, declines the
// license and the questions, and never waits, so that the run cannot hang
// or dereference a missing table.
void QuietText(const char*) {}
void QuietBool(bool) {}
void QuietDestination(char* out) { out[0] = 0; }
bool QuietAsk(const char*, const char*) { return false; }
bool QuietWait() { return false; }
bool QuietHide() { return false; }
void QuietShow() {}

const InstallerUi QuietTable = {QuietText, QuietText, QuietText, QuietText, QuietDestination,
                                QuietBool, QuietAsk,  QuietAsk,  QuietWait, QuietText,
                                QuietText, QuietText, QuietHide, QuietShow};

const InstallerUi* Current = nullptr;

}  // namespace

void SetInstallerUi(const InstallerUi* ui) { Current = ui; }

const InstallerUi* CurrentInstallerUi() { return Current ? Current : &QuietTable; }
