// The Windows installer module: an installer is this program with an
// archive appended to it. The start dialog runs the installation: its
// initialisation, its Install button and what follows its close are the
// run's steps of app/installer_main.h.
#include <windows.h>

#include "support/process_state.h"
#include "app/installer_main.h"
#include "ui/installer_ui.h"
#include "support/error_reporter.h"
#include "support/frontend.h"
#include "support/messages.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/win_front_end.h"

namespace {

bool NoWaitForInstall() { return false; }  // the dialog's own button starts it

const InstallerUi DialogUi = {
    StartDialogSetTitle,
    StartDialogShowText,
    StartDialogSetDestination,
    StartDialogAddDestinationChoice,
    StartDialogGetDestination,
    StartDialogEnableDestination,
    LicenseDialogAsk,
    DialogAskYesNo,
    NoWaitForInstall,
    DialogShowError,
    StartDialogInstallStarting,
    StartDialogInstallEnded,
    StartDialogHide,
    StartDialogShow,
};

void Init() { StartDialogInit(&DialogUi); }
bool Install() { return InstallPressed(&DialogUi); }
void Finish(bool dialogShown) {
  // Without its dialog the run did nothing: no Setup, and no success.
  if (!dialogShown) {
    Errors.raiseExitCode(ExitFatal);
    Run.status = Closed;
  }
  FinishRun();
}

const StartDialogSteps Steps = {Init, Install, Finish};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetMessageSource(StringTableMessage);
  SetFrontEnd(WindowsFrontEnd());
  SetInstallerUi(&DialogUi);
  PrepareRun();
  RunStartDialog(&Steps);
  return 0;  // FinishRun has ended the process
}
