// What the installer does instead of installing: --help, --list, --info
// and --check. Their text goes to an output the entry provides (standard
// output on Linux; the parent's console or a text box on Windows) and to
// the run's log; errors go the usual way, through the front end.
#pragma once
#include "app/install_state.h"
#include "ui/installer_ui.h"

// Carries out run->options.action (not ActionInstall) after StartRunOptions and
// ends the process with its exit code: 0 for help, list and info that
// read the whole archive; for --check the code of a test.
[[noreturn]] void RunReportAction(InstallRun* run, const ReportOutput* out);

// The switches and the exit codes (--help), in one place for both modules;
// program is the name the usage line shows.
void HelpText(const char* program, char* out, size_t size);
