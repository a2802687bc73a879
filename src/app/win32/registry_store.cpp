// The registry values of the installer: the Program Files folder, and the
// saved destinations of SavePath under HKEY_CURRENT_USER.
#include <windows.h>

#include "app/app_platform.h"
#include "support/string_ops.h"

namespace {

const char SavedKey[] = "Software\\Tandor SFX";

// A string value into out (size bytes). A value that does not fit, or that
// is no string, is not taken; the result is always terminated, also when
// the stored text lacks its NUL.
bool ReadString(HKEY root, const char* key, const char* name, char* out, size_t size) {
  HKEY handle;
  if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  char value[NameSize + 1];
  DWORD type = 0, bytes = NameSize;
  LONG result = RegQueryValueExA(handle, name, nullptr, &type, (BYTE*)value, &bytes);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  DWORD limit = NameSize;
  value[bytes < limit ? bytes : limit] = 0;
  if (StrLength(value) >= size) return false;
  StrCopyBounded(out, value, size);
  return true;
}

}  // namespace

bool AppProgramFilesDir(char* out, size_t size) {
  return ReadString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                    "ProgramFilesDir", out, size);
}

bool AppLoadSavedValue(const char* valueName, char* out, size_t size) {
  return ReadString(HKEY_CURRENT_USER, SavedKey, valueName, out, size);
}

bool AppStoreSavedValue(const char* valueName, const char* value) {
  HKEY handle;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SavedKey, 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG result = RegSetValueExA(handle, valueName, 0, REG_SZ, (const BYTE*)value,
                               (DWORD)StrLength(value) + 1);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}
