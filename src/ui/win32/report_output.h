// Text for a module started without its dialog: --help, --list, --info
// and --check, and the lines of a silent run. A GUI program has no console
// of its own: the text goes to the standard output the parent handed over
// (a pipe or a file), else to the parent's console, else, for the report
// actions, into a text box once all of it is there.
#pragma once
#include "ui/installer_ui.h"
#include "support/reporting.h"

// The output of RunReportAction.
const ReportOutput* WindowsReportOutput();
// The front end of a report action: lines go into the report's text
// (errors marked), questions to the dialogs of inner.
const FrontEnd* ReportFrontEnd(const FrontEnd* inner);
// The front end of a silent run: inner's, with every line but the entry
// lines also written to the parent's console or standard output when there
// is one.
const FrontEnd* EchoingFrontEnd(const FrontEnd* inner);
