// The Windows installer module: an installer is this program with an
// archive appended to it. The start dialog runs the installation: its
// initialisation, its Install button and what follows its close are the
// run's steps of app/installer_main.h.
#include <windows.h>

#include "app/installer_main.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "ui/installer_ui.h"
#include "ui/win32/localization.h"
#include "ui/win32/report_output.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/win_front_end.h"

namespace {

bool NoWaitForInstall() { return false; }  // the dialog's own button starts it

const InstallerUi DialogUi = {
    StartDialogSetSilentMode,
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

// The module's one run. The dialog's steps take no context: the dialog
// runs one installation and the process ends with it.
InstallRun TheRun;

void Init() { StartDialogInit(&TheRun, &DialogUi); }
bool Install() { return InstallPressed(&TheRun, &DialogUi); }
void Finish(bool dialogShown) {
  // Without its dialog the run did nothing: no Setup, and no success.
  if (!dialogShown) {
    Errors.raiseExitCode(ExitFatal);
    SetRunStatus(Closed);
  }
  FinishRun(&TheRun);
}
bool Installing() { return TheRun.state.extracting; }
bool NothingToRead() { return !TheRun.state.hasScript && !TheRun.state.logStarted; }

const StartDialogSteps Steps = {Init, Install, Finish, Installing, NothingToRead};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetMessageSource(StringTableMessage);
  SetFrontEnd(WindowsFrontEnd());
  PrepareRun(&TheRun);
  // A translated module's texts, before the first of them is shown.
  LoadDialogLocalization(TheRun.settings.moduleName);
  // Without the dialog (a report, a silent run) the lines go where the
  // parent can read them.
  bool report = TheRun.options.action != ActionInstall;
  if (report || TheRun.settings.silentFromCommandLine) {
    SetFrontEnd(report ? ReportFrontEnd(WindowsFrontEnd()) : EchoingFrontEnd(WindowsFrontEnd()));
    WrapFrontEnd(&TheRun);
  }
  StartRunOptions(&TheRun);
  if (report) RunReportAction(&TheRun, WindowsReportOutput());
  RunStartDialog(&Steps);
  return 0;  // FinishRun has ended the process
}
