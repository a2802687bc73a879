// Helpers the POSIX platform files share: names given in Windows form become
// system paths, and FILETIME values meet struct timespec. (UTF-8, the narrow
// code page here, is platform/plat_utf8.h.)
#pragma once
#include <time.h>
#include "platform/plat_utf8.h"
#include "support/types.h"

// Longest system path built from a name: a UTF-16 name of NameSize units may
// take three bytes per unit in UTF-8.
enum : int { PosixPathSize = NameSize * 3 + 1 };

// Copies name with every separator (PlatIsPathSeparator) made the slash.
// False, with errno ENAMETOOLONG, when it does not fit.
bool ToSystemPath(const char* name, char* out, size_t size);
// The same for a UTF-16 name, converted to UTF-8 first.
bool WideToSystemPath(const WChar* name, char* out, size_t size);

// WideCharToMultiByte's contract (see PlatWideToAnsi) over UTF-16 text,
// each character written by `encode` (at most 4 bytes, the count returned).
int ConvertFromWide(const WChar* src, int srcLength, char* dst, int capacity,
                    int (*encode)(uint32_t cp, uint8_t* out));

// Code page 437 for 0x80..0xFF, as Unicode code points.
extern const uint16_t Oem437High[128];

// FILETIME (UTC, 100 ns since 1601) <-> timespec. Values out of range are
// clamped to the nearest representable one.
uint64_t TimespecToFileTime(const struct timespec& ts);
struct timespec FileTimeToTimespec(uint64_t fileTime);
