// The one file a run of kaz a may leave half-written: its temporary archive.
// On POSIX, Ctrl-C, SIGTERM and SIGHUP remove it before the program ends as
// the signal says, so that an interrupted run leaves the folder as it found
// it. (On Windows the file stays: see the source.)
#pragma once
#include <string>

// From now on an interrupt removes `path` (UTF-8). A second call names
// another file; ForgetTemporaryOnInterrupt ends the duty.
void RemoveTemporaryOnInterrupt(const std::string& path);
void ForgetTemporaryOnInterrupt();
