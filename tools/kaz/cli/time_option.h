// Times given to kaz rather than read from files: kaz a --mtime, and
// SOURCE_DATE_EPOCH for the one time kaz has written for it (the signing
// time of --sign).
#pragma once
#include <stdint.h>

#include <string>

// A Unix time ("1700000000") or a UTC date "YYYY-MM-DD" with an optional
// "THH:MM:SS" (a space in place of the T and a closing Z are taken too), as
// seconds since 1970-01-01 UTC. False for anything else, and for a time
// outside 1980-01-01 .. 2107-12-31, which the archive's times cannot hold.
bool ParseUtcTime(const std::string& text, int64_t* unixSeconds);

// Seconds since 1970 as the 100-ns units since 1601 that file times count.
uint64_t UnixToFileTime(int64_t unixSeconds);

// SOURCE_DATE_EPOCH as its decimal text, when it is set to a number of
// seconds; "" when it is unset. *malformed tells a value that is set but
// is no such number (it is then ignored).
std::string SourceDateEpoch(bool* malformed);
