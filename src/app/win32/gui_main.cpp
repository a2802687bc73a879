// The Windows installer module: an installer is this program with an
// archive appended to it. The start dialog runs the installation: its
// initialisation, its Install button and what follows its close are the
// run's steps of app/installer_main.h.
#include <windows.h>

#include <new>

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
// It is made in place and never destroyed: the process ends inside
// FinishRun, and a global's destructor would be registered in the C
// runtime's exit list, which this module's own start-up (the end of this
// file) leaves out.
alignas(InstallRun) unsigned char RunStorage[sizeof(InstallRun)];
InstallRun& TheRun = *new (RunStorage) InstallRun;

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

// The module's built-in texts are its string table, which a translated or
// branded module may change without a new build. Defined here, in the
// program's own object, this replaces the table compiled into the support
// library (support/messages.cpp): the linker then takes nothing from that
// file, and the module does not carry the same texts twice (about 2 KB).
const char* BuiltInMessage(int id) { return StringTableMessage(id); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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

// The module starts here rather than in the C runtime's start-up code, which
// would bring its argument parsing, signal and error-report machinery (about
// 10 KB) into a module that reads its command line itself and never unwinds.
// The C runtime functions the module calls work without that start-up. What
// start-up work is left: the static constructors, run last to first as the
// runtime would. On x86 the stack arrives aligned to 4 bytes only; the
// code's SSE paths expect 16.
// It never returns, so its calling convention does not matter: plain, for
// the name the linker looks for. Only the linker calls it, which the
// link-time pass cannot see: it is kept by attribute.
typedef void (*StaticConstructor)();
extern "C" StaticConstructor __CTOR_LIST__[];

extern "C" __attribute__((used, externally_visible))
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
void WinMainCRTStartup() {
  int count = 0;  // the list: -1, the constructors, 0
  while (__CTOR_LIST__[count + 1]) count++;
  for (; count > 0; count--) __CTOR_LIST__[count]();
  ExitProcess((UINT)WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT));
}
