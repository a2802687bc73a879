// Security descriptors and privileges for the installer, on the Win32
// security calls.
#include <windows.h>
#include "platform/plat_security.h"

const bool PlatHasFileSecurity = true;
const bool PlatStreamsAreNamed = true;
const uint32_t PlatAttributeTooLarge = ERROR_NOT_SUPPORTED;

// Enables one privilege alone. AdjustTokenPrivileges reports success also
// when the token lacks the privilege; only its last error tells.
static bool EnablePrivilege(HANDLE token, const char* name) {
  TOKEN_PRIVILEGES p;
  p.PrivilegeCount = 1;
  p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, name, &p.Privileges[0].Luid)) return false;
  if (!AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr)) return false;
  return GetLastError() == ERROR_SUCCESS;
}

bool PlatEnableSecurityPrivileges() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  bool held = EnablePrivilege(token, "SeSecurityPrivilege");
  // Lets an owner other than the user be set; the run goes on without it.
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
  return held;
}

bool PlatSetFileSecurityA(const char* name, uint32_t parts, const void* descriptor) {
  return SetFileSecurityA(name, parts, (PSECURITY_DESCRIPTOR)descriptor) != FALSE;
}

bool PlatSetFileSecurityW(const WChar* name, uint32_t parts, const void* descriptor) {
  return SetFileSecurityW(reinterpret_cast<const wchar_t*>(name), parts, (PSECURITY_DESCRIPTOR)descriptor) !=
         FALSE;
}

PlatAttributeResult PlatSetUserAttributeA(const char*, const char*, const void*, uint32_t) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return PlatAttributeUnsupported;
}

PlatAttributeResult PlatSetUserAttributeW(const WChar*, const char*, const void*, uint32_t) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return PlatAttributeUnsupported;
}
