// The Linux console module: an installer is this program with an archive
// appended to it. Messages and questions go through the terminal; the
// installation run itself is the same as behind the dialogs.
#include <stdio.h>
#include <string.h>

#include "app/installer_main.h"
#include "platform/plat_process.h"
#include "ui/console_front_end.h"
#include "ui/console_installer_ui.h"

namespace {

// The program's one run; it lasts until the process ends.
InstallRun ConsoleRun;

// The hidden mode's switch as the run will read it: a hidden run does not
// list every entry it extracts, only what goes wrong.
bool IsSilentSwitch(const char* arg) {
  return (arg[0] == '-' || arg[0] == '/') && (arg[1] == 's' || arg[1] == 'S') && arg[2] == 0;
}

// --help alone: what the installer does, instead of installing.
void PrintHelp(const char* program) {
  printf("usage: %s [-s] [ARGUMENTS...]\n"
         "Installs the archive appended to this program, as its script (the archive\n"
         "comment) says: shows its text and license, asks for the destination folder\n"
         "and whether existing files are replaced, extracts, and runs its programs.\n"
         "\n"
         "  -s, /s   install without a question and without listing every file\n"
         "  --help   this text (given alone; nothing is installed)\n"
         "The arguments are passed on to the script's Setup and Presetup programs.\n"
         "\n"
         "Windows security descriptors in the archive are passed over: a Linux file\n"
         "has no place for them. Alternate data streams become user extended\n"
         "attributes, named \"user.\" and the stream's name without its colon and\n"
         "\":$DATA\" (the stream \":notes:$DATA\" becomes \"user.notes\"), where the file\n"
         "system keeps them; one too large for an attribute (over 64 KiB, or what\n"
         "the file system allows) or refused is skipped with one line saying so.\n"
         "Exit code 0 when everything was installed; 1 warnings, 2 a fatal error,\n"
         "3 a damaged archive or a wrong password (asked for three times at most),\n"
         "5 a write error, 9 a file that could not be created, 255 cancelled.\n",
         program);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the module's own file must not become
  // standard input for the prompts.
  PlatOpenStandardDescriptors();
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    PrintHelp(argv[0]);
    return 0;
  }
  // Whole lines instead of a system call per character; every prompt
  // flushes before it reads.
  setvbuf(stderr, nullptr, _IOLBF, 1024);
  PlatSetArguments(argc, argv);
  bool quiet = false;
  for (int i = 1; i < argc && !quiet; i++) quiet = IsSilentSwitch(argv[i]);
  ConsoleOptions console = {quiet};
  UseConsoleFrontEnd(console);
  InstallerMain(&ConsoleRun, ConsoleInstallerUi());
}
