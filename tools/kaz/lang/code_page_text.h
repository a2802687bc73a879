// Text in a Windows code page, for the translation block of a module whose
// system's ANSI code page is that one (1252 Western, 1255 Hebrew, ...).
#pragma once
#include <stdint.h>

#include <string>

// UTF-8 text in code page `codePage` (65001 leaves it UTF-8). False when the
// code page is unknown here (*bad 0) or a character has no form in it (*bad
// that character): nothing is ever replaced by a stand-in.
bool Utf8ToCodePage(const std::string& text, int codePage, std::string* out, uint32_t* bad);
