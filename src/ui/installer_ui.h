// What the installation run needs from whatever stands for the start
// dialog and the license dialog: the Windows dialogs, or the console. The
// run (app/installer_run.cpp) and the script passes (app/script.cpp) talk to
// the user only through this table and the front-end operations of
// support/reporting.h, so every front end shares their order and rules; the
// program's entry hands its table to the run.
#pragma once
#include "support/types.h"

struct InstallerUi {
  // The run's silent mode whenever it may have changed (command line,
  // Silent, TempMode): 0 shown, 1 hidden (the dialog never appears unless
  // errors hold it open), 2 and more the installation starts by itself.
  void (*setSilentMode)(int32_t mode);
  // The start dialog's title (the Title command; "" gives an empty title).
  void (*setTitle)(const char* title);
  // The text pane: the default help text or the script's Text, HTML or
  // plain (ui/html_text.h converts between them).
  void (*showText)(const char* text);
  // The destination field's text, and one more entry of its drop-down list.
  void (*setDestination)(const char* folder);
  void (*addDestinationChoice)(const char* folder);
  // The destination field's text as it stands (NameSize bytes).
  void (*getDestination)(char* out);
  // Whether the user may change the destination field (silent mode 2 and
  // temporary mode lock it) and choose a folder with the browser
  // (temporary mode locks it; true leaves the browser as it is).
  void (*enableDestination)(bool field, bool browse);
  // The license dialog: shows the text under the title (the License
  // command's; "" for the dialog's own, "License" or its translation);
  // true for Accept.
  bool (*askLicense)(const char* title, const char* text);
  // A Yes/No question box with a question icon; true for Yes.
  bool (*askYesNo)(const char* title, const char* question);
  // Waits until the user presses Install (true) or Cancel (false). Only
  // used when nothing starts the installation by itself (silent mode 0).
  bool (*waitForInstall)();
  // A message box with the caption message 126 ("Error") and an
  // exclamation icon; text may hold line feeds.
  void (*showError)(const char* text);
  // Install was pressed: the installation into `destination` begins.
  void (*installStarting)(const char* destination);
  // The installation has ended. With a summary (message 127, 131 or 132)
  // errors were reported: the summary is shown and the dialog stays on the
  // message list; without one the dialog closes.
  void (*installEnded)(const char* summary);
  // While a started program is awaited the dialog is hidden; hide returns
  // whether it was visible, so that only then is it shown again.
  bool (*hide)();
  void (*show)();
};

// Where the text of --help, --list, --info and --check goes.
struct ReportOutput {
  // Appends text (any number of lines, each ended by '\n').
  void (*write)(const char* text);
  // All text has been written: show it where it was kept until now.
  void (*finish)();
};
