// File-system operations by name. Each takes a narrow name and an optional
// UTF-16 name and follows the wide-call rule: the UTF-16 name is used when
// NtMajorVersion() is not 0 and it is given and not empty.
#pragma once
#include "support/file_times.h"

uint32_t NtMajorVersion();
bool UseWide(const WChar* wideName);  // the wide-call rule

int CreateFolder(const char* name, const WChar* wideName, uint32_t attributes);  // 0, 1, 2
void CreateFolderPath(const char* name, const WChar* wideName, bool skipLast);
void SetFolderTimes(const char* name, const TimeFields* created, const TimeFields* modified,
                    const TimeFields* accessed);
bool PathExists(const char* name, const WChar* wideName);
uint32_t GetAttributes(const char* name, const WChar* wideName);
bool SetAttributes(const char* name, const WChar* wideName, uint32_t attributes);
bool ClearAttributes(const char* name, const WChar* wideName);
bool IsFolderAttribute(uint32_t attributes);
bool DeletePath(const char* name, const WChar* wideName);
// Whether a folder on the way to the relative `name` is a link (a symbolic
// link, a junction): each component before the last, and the last too with
// includeLast. Writing there would leave the folder the name is relative to.
bool LinkOnPath(const char* name, const WChar* wideName, bool includeLast);
// Unix modes and symbolic links (systems with PlatUnixModes; elsewhere they
// fail): the permission bits of `mode`, never through a link; a link to
// `target` (its bytes as they are); the link's own modification time.
bool SetUnixMode(const char* name, const WChar* wideName, uint32_t mode);
bool CreateLink(const char* target, const char* name, const WChar* wideName);
bool SetLinkTime(const char* name, const WChar* wideName, const TimeFields* modified);
void GetFullPath(const char* name, char* out);  // out holds NameSize bytes
