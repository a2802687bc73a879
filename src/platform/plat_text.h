// Code pages and locale text services. On Windows: the ANSI code page and
// the OEM code page the system reports. On POSIX the narrow ("ANSI") code
// page is UTF-8 and the OEM code page is 437, converted by a table of our own.
#pragma once
#include "support/types.h"

// MultiByteToWideChar / WideCharToMultiByte with the ANSI code page, flags 0.
// srcLength -1 means up to and including the terminator. Return the units
// (bytes) written, 0 on failure (also when the output does not fit); a
// capacity of 0 returns the size needed instead. Input that is not valid in
// the code page is converted, not refused (on POSIX: U+FFFD for bad UTF-8
// and for unpaired surrogates).
int PlatAnsiToWide(const char* src, int srcLength, WChar* dst, int capacity);
int PlatWideToAnsi(const WChar* src, int srcLength, char* dst, int capacity);

// Whether the narrow (ANSI) code page is UTF-8: always on POSIX; on Windows
// when the system's ANSI code page is 65001. Then every name has a narrow
// form and UTF-8 text is narrow text as it is.
bool PlatAnsiIsUtf8();
// Text written in the user's locale's ANSI code page (a script made with an
// ANSI editor) into UTF-16, for a process whose own narrow code page is
// UTF-8 although the locale's is not: the same contract as PlatAnsiToWide.
// 0 when there is no such other code page (the process's narrow code page
// is the locale's; always on POSIX): the text is narrow text as it is.
int PlatLocaleAnsiToWide(const char* src, int srcLength, WChar* dst, int capacity);

// WideCharToMultiByte with the OEM code page, flags 0: the same contract as
// PlatWideToAnsi. On POSIX a character code page 437 lacks becomes '?'.
int PlatWideToOem(const WChar* src, int srcLength, char* dst, int capacity);

// OemToCharBuffA / CharToOemBuffA over the NUL-terminated src, writing at
// most dstSize bytes (NUL included) and always terminating (a dstSize of 0
// writes nothing). Output that does not fit is cut at a whole character.
// src and dst may be the same buffer. Returns the bytes written without NUL.
// Where the narrow code page is UTF-8 OEM -> ANSI may grow (one OEM byte
// becomes up to three UTF-8 bytes). On POSIX characters that code page 437
// lacks become '?'; on Windows with a UTF-8 process code page the OEM code
// page is the user's locale's.
int PlatOemToAnsi(const char* src, char* dst, int dstSize);
int PlatAnsiToOem(const char* src, char* dst, int dstSize);

// IsDBCSLeadByte for the ANSI code page, and its maximum character size
// (1 on POSIX: UTF-8 never puts an ASCII byte inside a character, so
// stepping byte by byte is safe for every scan the system makes).
bool PlatIsLeadByte(uint8_t b);
int PlatAnsiMaxCharSize();

// CompareStringA with the user's default locale, NORM_IGNORECASE |
// SORT_STRINGSORT: -1, 0 or 1. Lengths of -1 mean NUL-terminated; a length
// given counts bytes of a string without a terminator inside them. On POSIX
// letters are folded (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic)
// and ordered by code point.
int PlatCompareNoCase(const char* a, int aLength, const char* b, int bLength);
// CharUpperA on one character value.
uint8_t PlatUpperChar(uint8_t c);

// Lets a console on standard output show UTF-8 text: on Windows its output
// code page becomes UTF-8 when standard output is a console (a file or pipe
// gets the bytes as they are anyway); POSIX terminals take them as they come.
void PlatUtf8ConsoleOutput();
