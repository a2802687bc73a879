// File-system calls by name: folders, attributes, deletion, searches, times.
// Same A/W/U convention as plat_files.h.
#pragma once
#include "support/types.h"

// The one rule for folder separators in names handed to the platform:
// backslash and slash, on every platform (Windows takes both; on POSIX a
// name is a Windows path and a backslash becomes the system's slash).
inline bool PlatIsPathSeparator(uint32_t c) { return c == '\\' || c == '/'; }
// The separator the system itself writes (in the current folder, the
// temporary folder, full paths): '\\' on Windows, '/' on POSIX.
extern const char PlatNativeSeparator;
// Whether a name that starts with a letter and a colon names a drive (true on
// Windows); on POSIX the colon is an ordinary character of a name.
extern const bool PlatDriveLetters;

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
// The bytes this user may still write on the volume that holds the
// existing folder `name` (GetDiskFreeSpaceEx, statvfs's f_bavail). False
// when the system cannot tell.
bool PlatFreeSpaceA(const char* name, uint64_t* bytes);
// Removes a folder only when it is empty (RemoveDirectory, rmdir).
bool PlatRemoveEmptyFolderA(const char* name);
bool PlatRemoveEmptyFolderW(const WChar* name);

uint32_t PlatGetAttributesA(const char* name);  // AttrInvalid on failure
uint32_t PlatGetAttributesW(const WChar* name);
bool PlatSetAttributesA(const char* name, uint32_t attributes);
// Whether the name itself is a link (a symbolic link; on Windows any
// reparse point: a junction, a symbolic link), not what it points to.
bool PlatIsLinkA(const char* name);
bool PlatIsLinkW(const WChar* name);
bool PlatSetAttributesW(const WChar* name, uint32_t attributes);

// Unix modes and symbolic links, where the system has them (POSIX;
// PlatUnixModes false on Windows, where these calls fail and
// PlatPathInfo.mode is 0). A mode is st_mode: the type bits (S_IFMT) and the
// permission bits 07777.
extern const bool PlatUnixModes;
// chmod of the permission bits; refused for a link, so that no change
// reaches what it points to.
bool PlatSetModeA(const char* name, uint32_t mode);
bool PlatSetModeW(const WChar* name, uint32_t mode);
// A symbolic link `name` whose target is `target`, taken byte for byte (the
// target's separators are the system's, not turned into slashes). Fails when
// `name` exists.
bool PlatCreateLinkA(const char* target, const char* name);
bool PlatCreateLinkW(const char* target, const WChar* name);
// The target of the link `name` (UTF-8 path), without a NUL: its length, or
// -1 when it is no link, cannot be read or does not fit `size`.
int PlatReadLinkU(const char* name, char* out, size_t size);
// The modification time of the link itself (FILETIME), not of its target.
bool PlatSetLinkTimeA(const char* name, uint64_t modified);
bool PlatSetLinkTimeW(const WChar* name, uint64_t modified);

bool PlatDeleteFileA(const char* name);  // files only, not folders
bool PlatDeleteFileW(const WChar* name);
bool PlatDeleteFileU(const char* name);
// Renames; fails when `to` exists (never replaces it).
bool PlatMoveFileA(const char* from, const char* to);
// Renames, replacing a file `to` that exists (MoveFileEx with
// MOVEFILE_REPLACE_EXISTING; rename on POSIX).
bool PlatMoveFileReplacingU(const char* from, const char* to);
// Lets everyone who may read the file also run it. Windows decides that by
// the name, so there it only reports success.
bool PlatMakeExecutableU(const char* name);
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

// What a name stands for, without following a link at its end: lstat on
// POSIX, GetFileAttributesEx on Windows (where a reparse point is the link).
struct PlatPathInfo {
  bool folder;
  bool regular;          // a plain file: neither folder, nor link, nor device
  bool link;             // a symbolic link (or any reparse point)
  uint64_t size;         // regular files; 0 for others
  uint64_t modified;     // FILETIME
  uint32_t attributes;   // ReadOnly, Hidden, System, Directory and Archive bits, as above
  uint32_t mode;         // st_mode on POSIX; 0 on Windows
  // Equal for two names of the same file (device and inode; volume serial
  // number and file index); both 0 when the system cannot tell.
  uint64_t volume, fileIndex;
};
bool PlatGetPathInfoU(const char* name, PlatPathInfo* out);

// Every name in one folder, for tools that walk trees: no mask, nothing
// looked up about the entries, "." and ".." left out. The names are UTF-8
// (on POSIX the system's bytes as they are).
typedef intptr_t PlatFolderHandle;
const PlatFolderHandle PlatInvalidFolder = -1;
PlatFolderHandle PlatOpenFolderU(const char* name);  // PlatInvalidFolder, last error set
// The next name: 1, 0 at the end, -1 on failure (last error set; also when
// the name does not fit `size`).
int PlatReadFolder(PlatFolderHandle h, char* name, size_t size);
void PlatCloseFolder(PlatFolderHandle h);

// Local time <-> UTC for FILETIME values, and FILETIME <-> calendar fields
// (SYSTEMTIME without the weekday). False when the value cannot be converted.
struct PlatSystemTime {
  int year, month, day, hour, minute, second, milliseconds;
};
bool PlatFileTimeToLocal(uint64_t utc, uint64_t* local);
bool PlatLocalToFileTime(uint64_t local, uint64_t* utc);
bool PlatFileTimeToSystemTime(uint64_t time, PlatSystemTime* out);
bool PlatSystemTimeToFileTime(const PlatSystemTime* in, uint64_t* time);
