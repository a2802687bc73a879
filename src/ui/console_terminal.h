// The little the console front end needs from the terminal, one
// implementation per platform (ui/posix, ui/win32).
#pragma once
#include <stdio.h>

// The stream is an interactive terminal (not a file or a pipe).
bool TerminalIsInteractive(FILE* stream);
// Turns the echo of typed characters off or back on; false when the stream
// is no terminal or its mode cannot be changed.
bool TerminalSetEcho(FILE* input, bool on);
// The stream is a terminal that understands colour escape sequences.
bool TerminalHasColour(FILE* output);
// Reads and drops the rest of the current line (its line end too) after a
// reader took as much of it as any answer can hold; see ui/posix for how a
// stream without a buffer is spared a system call per byte.
void TerminalSkipLine(FILE* input);
