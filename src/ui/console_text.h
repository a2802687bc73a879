// Terminal text shared by the console front end and the console installer
// dialogs.
#pragma once
#include <stddef.h>
#include <stdio.h>

// Text from an archive (entry names, script texts) must not steer the
// terminal. One rule for every console output: C0 controls (line feed and
// tab kept where lines are kept), DEL, C1 controls (U+0080..U+009F as
// UTF-8, and bytes 0x80..0x9F that stand outside a UTF-8 sequence, which an
// 8-bit terminal takes as controls too) and the bidirectional embeddings,
// overrides and isolates (U+202A..U+202E, U+2066..U+2069), which reorder
// what follows them on the line, each become one '?'. Everything else is
// copied as it is.
//
// Takes the character at p (one byte, or one whole UTF-8 sequence), puts
// its safe form (1 to 4 bytes) into out and returns the bytes taken.
size_t TerminalSafeStep(const char* p, bool keepLines, char out[4], size_t* outLength);
// The whole text through TerminalSafeStep, to a stream or into a buffer of
// `size` bytes (cut at a character boundary).
void PutTerminalText(FILE* stream, const char* text, bool keepLines);
void TerminalSafeCopy(char* out, size_t size, const char* text, bool keepLines);

// One line of input without its line end (CR LF counts as one). A line
// longer than the buffer is cut and the rest of it skipped without being
// looked at (TerminalSkipLine). False at the end of input. *length, when asked for, counts the bytes kept (a NUL typed
// into the line among them).
bool ReadConsoleLine(FILE* in, char* out, size_t size, size_t* length = nullptr);
