/*
 * One call that records a memory failure with the error reporter.
 */
#include "support/growable_array.h"

#include "extract/error_reporter.h"

void ReportGrowFailure() { Errors.reportMemoryError(); }
