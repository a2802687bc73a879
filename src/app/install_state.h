// The installation run's context: every step of the run (installer_main.h)
// and every script pass (script.h) is given it. One per run, owned by the
// program's entry (console_main.cpp, the Windows module's gui_main.cpp);
// nothing of it lives below the app layer. What the core itself
// keeps for the run (the break state, the errors counted, the password and
// the replace-all answer) stays in support/reporting.h.
#pragma once
#include "app/run_log.h"
#include "app/run_options.h"
#include "app/script_plan.h"
#include "app/temp_folder.h"

// What the installation is to do: the module, the command line and the
// script's modes.
struct InstallSettings {
  // Full path of the running module; the archive to extract is inside it.
  // Set by PrepareRun; read by ReadInstallScript and Install's extraction.
  char moduleName[NameSize];
  // The command line from the first space (or '/' on Windows) after the
  // program name, cut at 1023 characters; "" when it is only spaces. Set by
  // ParseCommandLine; appended to every Setup and Presetup command.
  char commandTail[NameSize];
  // 0 not silent; 1 hidden (nothing shown, the installation starts at
  // once, no license); 2 and more automatic (shown, starts at once).
  // Set to 1 by the command-line switch, else by Silent; TempMode makes 0
  // into 2. Read by the run between passes; the UI learns it through
  // setSilentMode.
  int32_t silentMode;
  // The silent switch was on the command line: Silent is then inert and
  // TempMode asks no question. Set by ParseCommandLine.
  bool silentFromCommandLine;
  // The front end reads answers from standard input (the console module):
  // a silent run's questions still go there, so that a password can be
  // piped in, and end of input cancels them. Without it (the dialogs) a
  // silent run has nobody to answer: each question takes its default or
  // ends the run with ExitNoAnswer. Set by the entry.
  bool answersFromInput;
  // TempMode was seen (pass 7): extract into a fresh temporary folder,
  // wait for Setup, remove the folder at the end.
  bool tempMode;
  // The TempMode question was answered No (pass 1): the temporary folder
  // is then left alone.
  bool tempDeclined;
  // SavePath was seen (pass 7): the destination is restored by Path and
  // stored when Install is pressed.
  bool savePath;
  // The destination the last Path command named, completed (pass 0); ""
  // without Path. Names the saved destination.
  char scriptPath[NameSize];
};

// Where the run stands.
struct RunState {
  // The archive had a comment, so there is a script (even an empty one):
  // set by ReadInstallScript. Without it no pass runs and the help text
  // stays.
  bool hasScript;
  // From Presetup to the end of the Shortcut pass: Cancel then stops the
  // extraction instead of closing at once. Set by InstallPressed, cleared
  // by it and by a fatal end; the dialog asks for it.
  bool extracting;
  // The run ended with errors or fatally: the Install button reads Close
  // and only closes the dialog. Set by InstallPressed and a fatal end.
  bool extractDone;
  // Set only by a fatal end: Close then also sets the status to Closed.
  bool finished;
  // The message list has replaced the text pane: set by the first line the
  // front end shows (the run's wrapper of the front end), cleared at the
  // start dialog's initialisation.
  bool logStarted;
  // A switch could not be carried out (the password file cannot be read,
  // the log cannot be created): the run ends before it shows or writes
  // anything. Set by PrepareRun.
  bool optionsRefused;
  // The archive's encrypted headers did not open with the run's password
  // when the script was read (and said so), after the tries the user had:
  // the run ends on the summary before anything is made. Set by
  // ReadInstallScript.
  bool headersRefused;
};

// A run starts all zero: not silent, no script, nothing chosen. Built from
// constants only, so that an entry can keep its run in static storage
// without code to construct it.
struct InstallRun {
  InstallSettings settings = {};
  RunState state = {};
  // The script read once; every pass walks it.
  InstallPlan plan;
  // Temporary mode's folder.
  TempFolder temp = {};
  // The installer's own switches (--dest=, --log=, ...), read with the
  // command line.
  RunOptions options = {};
  RunLog log = {};
};
