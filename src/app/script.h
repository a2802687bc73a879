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
// On Linux a leading "~" or "~/" and $NAME or ${NAME} anywhere are expanded
// first, as a shell user expects; a variable that is not defined stays as
// written.
void CompleteScriptPath(const char* value, char* out);
// The destination as the user typed or the script wrote it (NameSize bytes):
// on Linux "~" and $NAME expanded as above, elsewhere copied unchanged.
void ExpandUserPath(const char* in, char* out);
