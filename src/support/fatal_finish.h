// The end of a run that failed fatally. It stands above the file object and
// the reporting unit, which both know nothing of it: the file layer reports
// through the reporting unit, and this step closes the files and then hands
// over to the front end.
#pragma once
#include "support/types.h"

// Closes every open file (removing the unfinished ones this process
// created), lets the user read the messages (FinishAfterFatalError) and
// returns the code the process ends with: that of the failure, not the
// ranked exit code.
int32_t FinishFatalFailure();
