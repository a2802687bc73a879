// Seams for the tests of the NTFS extras: the request for privileges and
// the call that applies a security descriptor. The real calls need Windows,
// and a process asks for privileges only once, so a test counts and answers
// them itself. Null (the default) means the platform.
#pragma once
#include "support/types.h"

// Returns whether the security privilege is held.
typedef bool (*EnablePrivilegesFunction)();
extern EnablePrivilegesFunction EnablePrivilegesHook;

// Applies `parts` of the descriptor to the file; wideName is null when the
// narrow name is to be used. Set, it is called on every system, also where
// files carry no descriptors.
typedef bool (*SetSecurityFunction)(const char* name, const WChar* wideName, uint32_t parts,
                                    const uint8_t* descriptor, uint32_t size);
extern SetSecurityFunction SetSecurityHook;

// The process as new: privileges not asked for yet.
void ForgetSecurityPrivileges();
