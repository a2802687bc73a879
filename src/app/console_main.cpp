// The Linux console module: an installer is this program with an archive
// appended to it. Messages and questions go through the terminal; the
// installation run itself is the same as behind the dialogs.
#include <stdio.h>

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

// --help, --list, --info and --check write to standard output, so that
// their text can be piped; errors stay on standard error.
void PrintReport(const char* text) { fputs(text, stdout); }
void FlushReport() { fflush(stdout); }
const ReportOutput StandardOutput = {PrintReport, FlushReport};

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: the module's own file must not become
  // standard input for the prompts.
  PlatOpenStandardDescriptors();
  // Whole lines instead of a system call per character; every prompt
  // flushes before it reads.
  setvbuf(stderr, nullptr, _IOLBF, 1024);
  PlatSetArguments(argc, argv);
  bool quiet = false;
  for (int i = 1; i < argc && !quiet; i++) quiet = IsSilentSwitch(argv[i]);
  ConsoleOptions console = {quiet};
  UseConsoleFrontEnd(console);
  ConsoleRun.settings.answersFromInput = true;
  InstallerMain(&ConsoleRun, ConsoleInstallerUi(), &StandardOutput);
}
