// The script's passes: the installation run carries out its plan
// (script_plan.h) one pass at a time, in the order 7, 0, 3, 1, 5, 2, 6, 4.
#pragma once
#include "app/install_state.h"
#include "ui/installer_ui.h"

// Walks every step of the run's plan once, carrying out the commands of
// `pass` and Silent and Overwrite, which act in every pass. ui is the
// dialog the commands act on (null for none, as in the Setup pass).
void RunScriptPass(InstallRun* run, const InstallerUi* ui, ScriptPass pass);

// The destination a Path value names (NameSize bytes): relative to the
// starting folder after ".\", absolute as written, else under the Program
// Files folder; the quotes around it are dropped.
void CompleteScriptPath(const char* value, char* out);
