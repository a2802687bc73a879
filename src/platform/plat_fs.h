// File-system calls by name: folders, attributes, deletion, searches, times.
// Same A/W convention as plat_files.h.
#pragma once
#include "support/types.h"

// Windows attribute bits the system acts on. On POSIX: ReadOnly maps to the
// absence of write permission for the owner (setting it removes every write
// permission, clearing it gives the owner write permission), Directory to a
// folder, and every file reports Archive; the other bits read as absent and
// are ignored when set.
enum : uint32_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrVolumeLabel = 0x08,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
  AttrNormal = 0x80,
  AttrInvalid = 0xFFFFFFFF,
};

// CreateDirectory result: 0 made; 2 a parent folder is missing
// (file-not-found or path-not-found); 1 any other failure.
int PlatCreateDirectoryA(const char* name);
int PlatCreateDirectoryW(const WChar* name);

uint32_t PlatGetAttributesA(const char* name);  // AttrInvalid on failure
uint32_t PlatGetAttributesW(const WChar* name);
bool PlatSetAttributesA(const char* name, uint32_t attributes);
// Whether the name itself is a link (a symbolic link; on Windows any
// reparse point: a junction, a symbolic link), not what it points to.
bool PlatIsLinkA(const char* name);
bool PlatIsLinkW(const WChar* name);
bool PlatSetAttributesW(const WChar* name, uint32_t attributes);

bool PlatDeleteFileA(const char* name);  // files only, not folders
bool PlatDeleteFileW(const WChar* name);
// Renames; fails when `to` exists (never replaces it).
bool PlatMoveFileA(const char* from, const char* to);
// Deletes a folder with everything in it, silently, read-only items too
// (a name that is not a folder is deleted as a file). Links inside the tree
// are removed as links, never followed. A file-system root is refused.
bool PlatDeleteTreeA(const char* name);

// GetFullPathNameA: the length written (without NUL), 0 on failure or when
// the result does not fit. Worked out on the text ("." and ".." steps
// resolved); the item need not exist. On POSIX a name starting with a
// separator is absolute and the result uses '/' throughout.
uint32_t PlatGetFullPathA(const char* name, char* out, uint32_t size);

// Sets the times of a folder (FILETIME values as in plat_files.h, null =
// unchanged). Windows opens it with backup semantics; POSIX ignores the
// creation time.
bool PlatSetFolderTimesA(const char* name, const uint64_t* created, const uint64_t* accessed,
                         const uint64_t* modified);

// One search result in the A and the W form.
struct PlatFindDataA {
  char name[NameSize];   // found name, without folder
  char shortName[14];    // 8.3 alias, empty when none (always empty on POSIX)
  uint64_t size;
  uint32_t attributes;
  // FILETIME values. On POSIX `created` is the birth time where the file
  // system records one, else the modification time.
  uint64_t created, accessed, modified;
};
struct PlatFindDataW {
  WChar name[NameSize];
  WChar shortName[14];
  uint64_t size;
  uint32_t attributes;
  uint64_t created, accessed, modified;
};
typedef intptr_t PlatFindHandle;
const PlatFindHandle PlatInvalidFind = -1;
// FindFirstFile/FindNextFile/FindClose. The mask's name part may hold the
// wildcards * and ?; its folder part is taken literally. "." and ".." may be
// returned (callers skip them). On POSIX: '*' matches any run of characters,
// '?' one character, a mask ending in ".*" also matches names without a dot
// ("*.*" matches every name), and case matters.
PlatFindHandle PlatFindFirstA(const char* mask, PlatFindDataA* out);
PlatFindHandle PlatFindFirstW(const WChar* mask, PlatFindDataW* out);
bool PlatFindNextA(PlatFindHandle h, PlatFindDataA* out);
bool PlatFindNextW(PlatFindHandle h, PlatFindDataW* out);
void PlatFindClose(PlatFindHandle h);

// Local time <-> UTC for FILETIME values, and FILETIME <-> calendar fields
// (SYSTEMTIME without the weekday). False when the value cannot be converted.
struct PlatSystemTime {
  int year, month, day, hour, minute, second, milliseconds;
};
bool PlatFileTimeToLocal(uint64_t utc, uint64_t* local);
bool PlatLocalToFileTime(uint64_t local, uint64_t* utc);
bool PlatFileTimeToSystemTime(uint64_t time, PlatSystemTime* out);
bool PlatSystemTimeToFileTime(const PlatSystemTime* in, uint64_t* time);
