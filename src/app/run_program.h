// Starting the programs of the Setup and Presetup commands.
#pragma once
#include "support/types.h"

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

// Setup (presetup false) and Presetup (true): starts the program the
// command names, waits for it when the run is in temporary mode or this is
// Presetup, and pauses after programs that do not run by themselves. The
// command buffer (ScriptLineSize bytes) is changed.
void RunProgram(char* command, bool presetup);

// How the pauses are taken; tests replace it to see the pauses without
// waiting for them.
extern void (*ProgramPause)(uint32_t ms);
