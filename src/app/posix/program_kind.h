// What a file names as something to start, by the one rule the Linux
// module uses for Setup, Presetup and shortcuts alike.
#pragma once
#include "platform/posix/posix_internal.h"

enum ProgramKind { NoProgram, Executable, Script, Document };

struct Program {
  ProgramKind kind;
  char path[PosixPathSize];
  // For a script: the interpreter of its "#!" line and the one argument
  // that line may give it.
  char interpreter[PosixPathSize];
  char interpreterArgument[PosixPathSize];
};

// An executable file (by its path, or a bare name found in PATH); a script
// with a "#!" line, which runs through its interpreter also when its
// executable mark was lost; or any other existing file or folder, a
// document (opened with xdg-open). NoProgram: nothing there.
ProgramKind ResolveProgram(const char* file, Program* program);
