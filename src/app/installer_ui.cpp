/*
 * Holds the run's single installer UI table, which the entry sets and the run reads.
 */
#include "app/installer_ui.h"

namespace {
// Stays null until SetInstallerUi is called.
const InstallerUi* Current = nullptr;
}

void SetInstallerUi(const InstallerUi* ui) { Current = ui; }

const InstallerUi* CurrentInstallerUi() { return Current; }
