// The front-end device of the Windows module: the start dialog's message
// list and progress bar, the prompt dialogs and the message pump.
#pragma once
#include "support/reporting.h"

const FrontEnd* WindowsFrontEnd();

// A message's text from the module's string table ("" for an id without
// one), for SetMessageSource.
const char* StringTableMessage(int id);
