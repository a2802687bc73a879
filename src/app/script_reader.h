// The script's text, taken apart: lines, blocks, fields and escapes.
#pragma once
#include "support/types.h"

enum : int {
  ScriptFieldSize = ScriptLineSize,
  ScriptBlockLimit = 65535,  // bytes a Text or License block keeps
};

// How %NAME% references in values are expanded (PlatExpandEnv's contract:
// out holds size bytes; false when the result was cut). The parser is given
// one, so that it reads nothing of the process itself.
typedef bool (*ScriptExpand)(const char* text, char* out, size_t size);

// One line from pos: the keyword (the whole line without a value buffer,
// else the text before the first '='), and the value after that '=', with
// its %NAME% references expanded by `expand` (as written when null). Both
// buffers hold ScriptLineSize bytes; a longer line is cut. Returns the
// position after the line, or null when the text is exhausted at pos.
const char* ReadScriptLine(const char* pos, char* keyword, char* value, bool* hasEquals,
                           ScriptExpand expand);

// The block that follows a command line (pos is just after it): the lines
// up to one that begins with '}', without a leading '{' line, each with its
// trailing spaces removed and ending in CR LF, at most `limit` bytes (and
// never more than ScriptBlockLimit). Reading stops as soon as the block is
// full, so that a block costs no more than what it keeps, however far its
// closing '}' is (or however many blocks of one script run to its end).
// Newly allocated (Release), null when memory runs out.
char* ReadScriptBlock(const char* pos, size_t limit = ScriptBlockLimit);

// The next comma-separated field of a value into field (ScriptFieldSize
// bytes), with quotes removed. Returns the position of the following field,
// or null after the last one (then every further field is empty).
const char* SplitScriptField(const char* pos, char* field);
// Splits a whole value into its six fields, numbered from 0 here.
void SplitScriptFields(const char* value, char (*fields)[ScriptFieldSize], int count);

// Backslash-n becomes a line feed and a doubled backslash one backslash.
void UnescapeText(char* text);

