// SavePath: the destination the user chose is kept per scripted path and
// offered again by the next installation of the same script.
#pragma once
#include "app/install_state.h"

// scriptPath with every ':', '\' and '/' replaced by '%' (NameSize bytes).
void RegistryValueName(const char* scriptPath, char* out);
// Only when SavePath was seen and there is a scripted path.
void SaveDestination(const InstallSettings& settings, const char* destination);
// When SavePath was seen: replaces destination (NameSize bytes) by the one
// stored under its name, if any.
void LoadSavedDestination(const InstallSettings& settings, char* destination);
