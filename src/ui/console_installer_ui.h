// The console's stand-in for the start and license dialogs: the title as a
// heading, texts as plain text, questions answered line by line.
#pragma once
#include <stdio.h>

#include "ui/installer_ui.h"

// The console table on standard input and standard error (where the
// console front end writes its messages too).
const InstallerUi* ConsoleInstallerUi();
// Makes the console table read and write these streams instead (tests).
void UseConsoleInstallerUiOn(FILE* input, FILE* output);
// Back to the start: no title, text or destination, not hidden (tests).
void ResetConsoleInstallerUi();
