// The Windows start dialog (STARTDLG) with its license dialog (LICENSEDLG)
// and message boxes. The installation run drives the dialog through the
// steps it gives RunStartDialog and through the functions below, which
// stand behind its table of dialog operations.
#pragma once
#include "support/types.h"

struct StartDialogSteps {
  // The dialog's initialisation: comment, early passes, texts, license.
  void (*init)();
  // Install pressed: true when the dialog is to close, false when it stays
  // open on the error summary.
  bool (*install)();
  // After the dialog has closed: Setup, clean-up and the exit. Never
  // returns. dialogShown is false when the dialog could not be created
  // (no window station, no display): nothing was installed then.
  void (*finish)(bool dialogShown);
  // Install's work is under way (Presetup to Shortcut): the Install button
  // does nothing, and Cancel stops the work instead of closing at once.
  bool (*installing)();
  // After a fatal failure: the archive had no script and nothing was
  // written to the message list, so the dialog closes without waiting.
  bool (*nothingToRead)();
};

// Loads the module's icon and side bitmap, the rich-edit and common
// controls, shows the start dialog modally and, once it has closed,
// releases them and calls steps->finish.
void RunStartDialog(const StartDialogSteps* steps);

// The dialog's parts, as the run sees them.
void StartDialogSetSilentMode(int32_t mode);
// A silent run goes on with nobody watching it.
bool StartDialogUnattended();
void StartDialogSetTitle(const char* title);
void StartDialogShowText(const char* text);
void StartDialogSetDestination(const char* folder);
void StartDialogAddDestinationChoice(const char* folder);
void StartDialogGetDestination(char* out);  // NameSize bytes
void StartDialogEnableDestination(bool field, bool browse);
void StartDialogInstallStarting(const char* destination);
void StartDialogInstallEnded(const char* summary);
bool StartDialogHide();
void StartDialogShow();
// The message list takes its lines in batches; this puts in what waits,
// before something else (a message box) would stand in front of it.
void StartDialogFlushLog();

// The license dialog with its title and text; true for Accept.
bool LicenseDialogAsk(const char* title, const char* text);
// Message boxes owned by the start dialog.
bool DialogAskYesNo(const char* title, const char* question);
// Yes 1, No 0, Cancel (or the box closed) -1.
int DialogAskYesNoCancel(const char* title, const char* question);
void DialogShowError(const char* text);
