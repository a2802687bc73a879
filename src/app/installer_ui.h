// What the installation run needs from whatever stands for the start
// dialog and the license dialog: the Windows dialogs, or the console.
// The run itself (installer_main.h, installer_run.cpp) and the script passes (script.h) only
// talk to the user through this table and the front-end operations of
// ui/frontend.h, so every front end shares their order and rules.
#pragma once
#include "support/types.h"

struct InstallerUi {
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
  // Whether the user may change the destination (silent mode 2 and
  // temporary mode lock it).
  void (*enableDestination)(bool enabled);
  // The license dialog: shows the text under the title; true for Accept.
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

// The table the run uses; null until the entry sets one (each entry names
// its own, so that the Windows module carries no console code).
void SetInstallerUi(const InstallerUi* ui);
const InstallerUi* CurrentInstallerUi();
