#include "app/installer_ui.h"

#include "app/console_installer_ui.h"

namespace {
const InstallerUi* Current = nullptr;
}

void SetInstallerUi(const InstallerUi* ui) { Current = ui; }

const InstallerUi* CurrentInstallerUi() { return Current ? Current : ConsoleInstallerUi(); }
