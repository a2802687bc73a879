// A file's NTFS extras: its security descriptor and its alternate data
// streams. Windows keeps both. A POSIX file has no place for a Windows
// security descriptor, and keeps what streams it can as user extended
// attributes ("user." + the stream's name).
#pragma once
#include "support/types.h"

// Whether files carry Windows security descriptors (Windows only).
extern const bool PlatHasFileSecurity;
// Whether an alternate stream is a file of its own, reached by the file's
// name followed by the stream's (Windows: "name:stream:$DATA"); POSIX keeps
// streams as extended attributes instead (PlatSetUserAttributeA).
extern const bool PlatStreamsAreNamed;

// The parts of a security descriptor to set or read (SECURITY_INFORMATION).
enum : uint32_t {
  PlatSecurityOwner = 0x1,
  PlatSecurityGroup = 0x2,
  PlatSecurityDacl = 0x4,  // discretionary list: who may do what
  PlatSecuritySacl = 0x8,  // system list: auditing; needs the security privilege
};

// Enables the security privilege and the restore privilege (each alone) in
// the process token. True when the security privilege is held afterwards,
// so that the system list may be written too; false on POSIX.
bool PlatEnableSecurityPrivileges();
// SetFileSecurityA/W: applies the given parts of a self-relative security
// descriptor. The caller has checked that the descriptor's parts lie inside
// its buffer. Always false on POSIX.
bool PlatSetFileSecurityA(const char* name, uint32_t parts, const void* descriptor);
bool PlatSetFileSecurityW(const WChar* name, uint32_t parts, const void* descriptor);
// GetFileSecurityW for a UTF-8 name (the archiver): the self-relative
// descriptor's size, written into out when it fits `size` (the caller tries
// again with the size returned when it did not); -1 on failure, last error
// set (on POSIX always, ERROR_NOT_SUPPORTED's counterpart ENOTSUP).
int64_t PlatGetFileSecurityU(const char* name, uint32_t parts, void* out, uint32_t size);

// The alternate data streams of a file, for the archiver (UTF-8 names):
// each stream's name as the file system spells it (":name:$DATA") and its
// size; the file's own data ("::$DATA") is left out. FindFirstStreamW /
// FindNextStreamW on Windows, where a stream reads as a file by the file's
// name followed by the stream's; on POSIX a file has none here.
struct PlatStreamData {
  char name[NameSize * 3];  // UTF-8
  uint64_t size;
};
typedef intptr_t PlatStreamFind;
// 1 with the first stream in out and the search in *h; 0 when the file
// has no stream (or its file system keeps none); -1 on failure, last error
// set. Only after 1 is there a search to close.
int PlatFindFirstStreamU(const char* fileName, PlatStreamFind* h, PlatStreamData* out);
int PlatFindNextStreamU(PlatStreamFind h, PlatStreamData* out);  // 1, 0 at the end, -1
void PlatFindStreamClose(PlatStreamFind h);

// Extended attributes in the "user." namespace (POSIX): the largest value
// and the longest full name ("user." included) the system takes at all;
// a file system may take less.
enum : uint32_t { PlatUserAttributeValueLimit = 65536, PlatUserAttributeNameLimit = 255 };
// The last-error value of a value larger than the limit.
extern const uint32_t PlatAttributeTooLarge;
enum PlatAttributeResult : int32_t {
  PlatAttributeWritten = 0,
  PlatAttributeUnsupported,  // the file system keeps no user attributes
  PlatAttributeRefused,      // too large, no room, not allowed: the last error says why
};
// Sets the attribute "user." + attributeName (UTF-8) of the file or folder
// `name` (a Windows-form name, as the A and W calls take it) to `size`
// bytes of value, never through a link. Windows: always
// PlatAttributeUnsupported.
PlatAttributeResult PlatSetUserAttributeA(const char* name, const char* attributeName, const void* value,
                                          uint32_t size);
PlatAttributeResult PlatSetUserAttributeW(const WChar* name, const char* attributeName, const void* value,
                                          uint32_t size);
