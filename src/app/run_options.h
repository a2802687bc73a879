// The installer's own switches for unattended use (--dest=, --log=, ...).
// They are read from the command tail as the silent switch is: whole tokens
// outside quotes, and never taken out of the tail, so a Setup or Presetup
// program receives exactly the command line it always did. Anything the
// installer does not know, an unknown --word included, is left for Setup.
#pragma once
#include "support/types.h"

// What the run is asked to do instead of installing.
enum RunAction : int32_t {
  ActionInstall = 0,
  ActionCheck,  // test every entry, write nothing
  ActionList,   // entries and script on the standard output (or a text box)
  ActionInfo,   // title, destination, sizes, volumes, encryption
  ActionHelp,   // the switches and the exit codes
};

struct RunOptions {
  // --dest=DIR: the destination, over Path and the saved one; "" for none.
  char dest[NameSize];
  // --password-file=FILE: read once before the archive is opened, wiped
  // after it has been handed to the run's password answer.
  char passwordFile[NameSize];
  // --log=FILE: the run's log, UTF-8, written line by line.
  char logFile[NameSize];
  // The last of --check, --list, --info given; --help and /? win over all.
  RunAction action;
  // --no-space-check: file systems that report no free space.
  bool noSpaceCheck;
  // --all-users, --current-user: the answer to the Windows module's question
  // when the destination needs administrator rights (elevation.h).
  bool allUsers;
  bool currentUser;
};

// Reads the switches from the command tail (as ParseCommandLine leaves it).
// A token runs to the next space outside double quotes, and its quotes are
// dropped: --dest="C:\My Apps\x", "--dest=C:\My Apps\x" (as a Linux shell's
// argument with a space comes back) and --dest=C:\"My Apps"\x all name
// C:\My Apps\x. A token that begins inside quoted text ("a --dest=x") is
// no switch. A token "--" ends the installer's switches: everything
// after it is meant for Setup alone (the silent switch keeps its own rule).
// A value longer than NameSize - 1 characters is cut.
void ParseRunOptions(const char* tail, RunOptions* options);
