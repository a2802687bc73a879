// The one file a run of kaz a may leave half-written: its temporary archive.
// On POSIX, Ctrl-C, SIGTERM and SIGHUP remove it before the program ends as
// the signal says; on Windows the console's control events (Ctrl-C,
// Ctrl-Break, the console closed) do, so that an interrupted run leaves the
// folder as it found it.
#pragma once
#include <string>

// From now on an interrupt removes `path` (UTF-8). A second call names
// another file; ForgetTemporaryOnInterrupt ends the duty.
void RemoveTemporaryOnInterrupt(const std::string& path);
void ForgetTemporaryOnInterrupt();

#ifdef _WIN32
// What the console control handler does, callable where no console event
// can be sent (tests under Wine): removes the armed file, open or not.
void RemovePendingTemporary();
#endif
