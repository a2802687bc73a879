/*
 * Closes open files, finishes the front end, and returns the failure code.
 */
#include "support/fatal_finish.h"

#include "support/disk_file.h"
#include "support/reporting.h"

int32_t FinishFatalFailure() {
  CloseAllOpenFiles();
  FinishAfterFatalError();
  return Errors.fatalCode ? Errors.fatalCode : Errors.exitCode;
}
