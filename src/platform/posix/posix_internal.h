// Helpers the POSIX platform files share: names given in Windows form become
// system paths, UTF-8 is decoded one character at a time, and FILETIME values
// meet struct timespec.
#pragma once
#include <time.h>
#include "support/types.h"

// Longest system path built from a name: a UTF-16 name of NameSize units may
// take three bytes per unit in UTF-8.
enum : int { PosixPathSize = NameSize * 3 + 1 };

// Copies name with every backslash turned into a slash. False, with errno
// ENAMETOOLONG, when it does not fit.
bool ToSystemPath(const char* name, char* out, size_t size);
// The same for a UTF-16 name, converted to UTF-8 first.
bool WideToSystemPath(const WChar* name, char* out, size_t size);

// One UTF-8 character from at most `avail` bytes. *used receives the bytes it
// took (at least 1 when avail > 0). Invalid input yields ~0u and consumes the
// longest prefix that could have begun a valid character, so every run of bad
// bytes maps to replacement characters the way the Windows converter does.
const uint32_t Utf8Invalid = 0xFFFFFFFFu;
uint32_t DecodeUtf8(const uint8_t* p, size_t avail, size_t* used);
// Encodes a code point (up to 0x10FFFF) into out (4 bytes of room); returns
// the byte count.
int EncodeUtf8(uint32_t cp, uint8_t* out);
int Utf8Length(uint32_t cp);

// Code page 437 for 0x80..0xFF, as Unicode code points.
extern const uint16_t Oem437High[128];

// FILETIME (UTC, 100 ns since 1601) <-> timespec. Values out of range are
// clamped to the nearest representable one.
uint64_t TimespecToFileTime(const struct timespec& ts);
struct timespec FileTimeToTimespec(uint64_t fileTime);
