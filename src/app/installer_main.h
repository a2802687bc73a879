// The installation run, from start-up to the exit code. The order of the
// steps is the same for every front end: the console drives them from
// InstallerMain; a dialog front end calls StartDialogInit from its
// initialisation, InstallPressed from its Install button and FinishRun
// once the dialog has closed.
#pragma once
#include "ui/installer_ui.h"

// The program's start, after the entry has recorded its arguments and
// installed a front end. Never returns: ends with the run's exit code.
[[noreturn]] void InstallerMain();

// What every entry does before the start dialog: the lead-byte table, the
// command line, the module's own name (also as "sfxname") and the run's
// additions to the front end the entry installed (call it after SetFrontEnd).
void PrepareRun();

// The command line into Settings: commandTail (from the first space, or
// '/' where slashEndsProgramName, after the program name), and the silent
// switch -s or /s. ParseCommandLine(line) uses the platform's rule: on
// Linux '/' belongs to paths, so only a space ends the program name.
void ParseCommandLine(const char* line, bool slashEndsProgramName);
void ParseCommandLine(const char* line);

// Settings.comment and commentLength from the module's archive.
void ReadArchiveComment();

// The start dialog's initialisation: comment, early passes, texts, license
// and temporary mode. The run goes on to Install only while the status is
// Running.
void StartDialogInit(const InstallerUi* ui);
// Install: destination, Presetup, Delete, extraction, Shortcut. True when
// the dialog closes; false when it stays open on the error summary.
bool InstallPressed(const InstallerUi* ui);
// After the dialog: Setup, temporary folder, password, exit code.
[[noreturn]] void FinishRun();

// The default help text of messages 150 to 155 (out holds size bytes).
void DefaultHelpText(char* out, size_t size);
