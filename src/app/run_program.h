// Starting the programs of the Setup and Presetup commands.
#pragma once
#include "app/install_state.h"
#include "ui/installer_ui.h"

// The parts of a command line after parsing. file and parameters point into
// the command buffer.
struct ProgramCommand {
  char* file;
  const char* parameters;  // "" when there are none
  const char* verb;        // "Install" for a setup information file, else null
};

// Appends the installer's command-line tail and finds the file part and the
// parameters, changing the command in place (ScriptLineSize bytes).
void ParseProgramCommand(char* command, const char* commandTail, ProgramCommand* out);

// What became of a started program.
struct ProgramOutcome {
  bool skipped;   // a Presetup program that does not exist: nothing was tried
  bool started;
  bool waited;    // the run waited for it to end
  int32_t exitCode;  // when waited: its exit code (-1 when the system cannot tell)
};

// Setup (presetup false) and Presetup (true): starts the program the
// command names with the run's command-line tail appended, waits for it
// when the run is in temporary mode or this is Presetup (with the dialog
// of ui hidden meanwhile; ui may be null), and pauses after programs that
// do not run by themselves. The command buffer (ScriptLineSize bytes) is
// changed. A silent run (the -s switch) lets the system show no error box
// of its own: nobody would be there to close it.
ProgramOutcome RunProgram(char* command, bool presetup, const InstallSettings& settings,
                          const InstallerUi* ui);

// How the pauses are taken; tests replace it to see the pauses without
// waiting for them.
extern void (*ProgramPause)(uint32_t ms);
