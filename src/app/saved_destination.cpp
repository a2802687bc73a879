/*
 * Keeps the SavePath destination in the app layer's saved values under a name made from the
 * scripted path, where "C:\Apps\x" becomes "C%%Apps%x".
 */
#include "app/saved_destination.h"

#include "app/app_platform.h"
#include "support/string_ops.h"

void RegistryValueName(const char* scriptPath, char* out) {
  StrCopyBounded(out, scriptPath, NameSize);
  for (char* p = out; *p; p++)
    if (*p == ':' || *p == '\\' || *p == '/') *p = '%';
}

void SaveDestination(const InstallSettings& settings, const char* destination) {
  if (!settings.savePath || !settings.scriptPath[0]) return;
  char name[NameSize];
  RegistryValueName(settings.scriptPath, name);
  AppStoreSavedValue(name, destination);  // a failed write only loses the offer
}

void LoadSavedDestination(const InstallSettings& settings, char* destination) {
  if (!settings.savePath) return;
  char name[NameSize];
  // SetPath calls this while destination still equals the completed scripted path, so the name
  // matches the one SaveDestination stores under.
  RegistryValueName(destination, name);
  char stored[NameSize];
  if (AppLoadSavedValue(name, stored, sizeof stored)) StrCopyBounded(destination, stored, NameSize);
}
