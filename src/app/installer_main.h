// The installation run, from start-up to the exit code. The order of the
// steps is the same for every front end: the console drives them from
// InstallerMain; a dialog front end calls StartDialogInit from its
// initialisation, InstallPressed from its Install button and FinishRun
// once the dialog has closed. Each step is given the run's context
// (install_state.h), which the program's entry owns.
#pragma once
#include "app/install_state.h"
#include "app/run_actions.h"
#include "ui/installer_ui.h"

// The console program's run, after the entry has recorded its arguments
// and installed a front end; ui stands for the dialogs, report receives
// the text of --help, --list, --info and --check. Never returns: ends with
// the run's exit code.
[[noreturn]] void InstallerMain(InstallRun* run, const InstallerUi* ui, const ReportOutput* report);

// What every entry does before the start dialog: the lead-byte table, the
// command line, the module's own name (also as "sfxname") and the run's
// additions to the front end the entry installed (call it after SetFrontEnd).
void PrepareRun(InstallRun* run);
// The run's additions to the installed front end: its first line marks the
// text pane as replaced by the message list, and a fatal end marks the run
// as ended, lets the front end show it, removes the temporary folder and
// wipes the secrets. Part of PrepareRun.
void WrapFrontEnd(InstallRun* run);
// The switches that act before anything is shown (--log=, --password-file=),
// once the front end is the one the run will use. A switch that cannot be
// carried out is said, and the run ends with exit code 2 before it shows or
// writes anything (state.optionsRefused, the status BreakRequested).
void StartRunOptions(InstallRun* run);

// The command line into settings: commandTail (from the first space, or
// '/' where slashEndsProgramName, after the program name), and the silent
// switch -s or /s. ParseCommandLine(settings, line) uses the platform's
// rule: on Linux '/' belongs to paths, so only a space ends the program
// name.
void ParseCommandLine(InstallSettings* settings, const char* line, bool slashEndsProgramName);
void ParseCommandLine(InstallSettings* settings, const char* line);

// The module's archive comment, read into the run's plan; state.hasScript
// tells whether there was one.
void ReadInstallScript(InstallRun* run);
// The script text into the run's plan, as ReadInstallScript does with the
// comment (and tests with their scripts). A plan that does not fit in
// memory leaves the run as if it had no script.
void UseInstallScript(InstallRun* run, const char* script);

// The start dialog's initialisation: comment, early passes, texts, license
// and temporary mode. The run goes on to Install only while the status is
// Running.
void StartDialogInit(InstallRun* run, const InstallerUi* ui);
// Install: destination (where this user may write: elevation.h), Presetup,
// Delete, extraction, Shortcut. True when the dialog closes; false when it
// stays open on the error summary. Ends the process itself after an
// elevated run it started, with that run's exit code.
bool InstallPressed(InstallRun* run, const InstallerUi* ui);
// After the dialog: Setup, temporary folder, password, exit code.
[[noreturn]] void FinishRun(InstallRun* run);

// The default help text of messages 150 to 155 (out holds size bytes).
void DefaultHelpText(char* out, size_t size);
