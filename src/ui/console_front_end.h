// The front end for a terminal (the Linux module and the kaz tool):
// messages go to the error stream, questions are answered line by line on
// the input stream, and the end of input answers every question with
// Cancel.
#pragma once
#include <stdio.h>

#include "support/reporting.h"

struct ConsoleOptions {
  bool quiet;  // no "Extracting ..." line per entry
};

// Installs the console front end on standard input and standard error.
void UseConsoleFrontEnd(const ConsoleOptions& options);
// The same on the given streams (tests, tools that talk elsewhere).
void UseConsoleFrontEndOn(FILE* input, FILE* output, const ConsoleOptions& options);
// The operation table, for callers that install it themselves.
const FrontEnd* ConsoleFrontEnd();
// Ends a progress bar still standing on the terminal, so that whatever the
// program prints next starts on a line of its own.
void ConsoleEndProgress();
// The bar, where one is drawn, at 100% and ended: the run has finished.
void ConsoleFinishProgress();
