// Parameters given as one line, split into an argument vector for a
// system that starts programs with one (never through a shell).
#pragma once
#include "support/types.h"

// Splits text at spaces and tabs; double quotes group (and are dropped),
// so "a b" is one argument and "" an empty one. The arguments are copied
// into buffer (size bytes) and pointed to by args (at most maxArgs); the
// count is returned. What does not fit is left out, never cut in the
// middle of an argument.
int SplitArguments(const char* text, char* buffer, size_t size, char** args, int maxArgs);
