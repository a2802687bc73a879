// Open files: the calls DiskFile is built on. Narrow ("A") and UTF-16 ("W")
// variants exist wherever Win32 has both; on POSIX the W variants convert the
// name to UTF-8 and call the narrow ones. On POSIX every name is taken as a
// Windows path: backslashes are separators like slashes (PlatIsPathSeparator).
//
// "U" variants take UTF-8 names, for tools that keep every name in UTF-8: on
// POSIX they are the narrow calls (UTF-8 is the narrow code page there, and
// bytes that are no UTF-8 reach the system as they are); on Windows the name
// is converted to UTF-16 for the wide call.
#pragma once
#include "support/types.h"

typedef intptr_t PlatHandle;
const PlatHandle PlatInvalidHandle = -1;

enum PlatSeekOrigin { PlatSeekStart = 0, PlatSeekCurrent = 1, PlatSeekEnd = 2 };

// Opens an existing file for reading (and writing with forUpdate), sharing
// reads (and writes with shareWrite), with the sequential-scan hint. A folder
// cannot be opened. POSIX has no sharing modes and ignores shareWrite.
PlatHandle PlatOpenFileA(const char* name, bool forUpdate, bool shareWrite);
PlatHandle PlatOpenFileW(const WChar* name, bool forUpdate, bool shareWrite);
// The same with a UTF-8 name (the archiver's names).
PlatHandle PlatOpenFileU(const char* name, bool forUpdate, bool shareWrite);
// Creates a file for reading and writing, shared for reading. A file or link
// already standing there is removed first and a new one made (its other
// hard links and a link's target are never written to); a name that cannot
// be removed, or a link that cannot be seen (dangling, on Windows), fails.
PlatHandle PlatCreateFileA(const char* name);
PlatHandle PlatCreateFileW(const WChar* name);
// A tool's output: on Windows also shared for deletion, so that a console
// control handler can remove it while it is being written.
PlatHandle PlatCreateFileU(const char* name);

// Read returns false on failure; *done is 0 at the end of the file.
bool PlatRead(PlatHandle h, void* buffer, uint32_t size, uint32_t* done);
// Write reports the count written also on failure.
bool PlatWrite(PlatHandle h, const void* buffer, uint32_t size, uint32_t* done);
bool PlatSeek(PlatHandle h, int64_t offset, PlatSeekOrigin origin, int64_t* newPos);
bool PlatTruncate(PlatHandle h);  // ends the file at the current position
// The Unix mode (permission bits and set-ID and sticky bits) of an open
// file; false where the system has no modes.
bool PlatSetModeByHandle(PlatHandle h, uint32_t mode);
// File times are Windows FILETIME values: UTC, 100 ns units since 1601-01-01.
// A null pointer leaves that time unchanged. POSIX cannot set a creation
// time and ignores it.
bool PlatSetFileTimes(PlatHandle h, const uint64_t* created, const uint64_t* accessed,
                      const uint64_t* modified);
bool PlatClose(PlatHandle h);
bool PlatIsDevice(PlatHandle h);  // character device or pipe
// The length of an open regular file in one call; false for anything else
// (the caller seeks to the end instead).
bool PlatFileLength(PlatHandle h, int64_t* length);
