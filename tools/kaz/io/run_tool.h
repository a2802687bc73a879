// Programs kaz hands work to (the code signer). They are started with an
// argument vector and no shell, so file names with spaces, quotes or other
// characters a shell would read reach the program exactly as given.
#pragma once
#include <string>
#include <vector>

// The program's full path from the PATH (on Windows with ".exe" added when
// the name has no extension), or "" when it is not there.
std::string FindProgram(const std::string& name);

// Runs program (a path from FindProgram) with args, args[0] being the name
// it is told it was started as, and waits for it. Its standard output goes
// nowhere; its standard error reaches kaz's when showErrors. Returns its
// exit status, or -1 with the reason when it could not be started or did
// not end by itself.
int RunProgram(const std::string& program, const std::vector<std::string>& args, bool showErrors,
               std::string* why);

// One argument written into a Windows command line so that the C runtime's
// parser of the program started gives it back unchanged.
std::string QuoteWindowsArgument(const std::string& arg);
