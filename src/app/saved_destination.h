// SavePath: the destination the user chose is kept per scripted path and
// offered again by the next installation of the same script.
#pragma once
#include "support/types.h"

// scriptPath with every ':', '\' and '/' replaced by '%' (NameSize bytes).
void RegistryValueName(const char* scriptPath, char* out);
// Only when SavePath was seen and there is a scripted path.
void SaveDestination(const char* destination);
// Replaces destination (NameSize bytes) by the stored one, if any.
void LoadSavedDestination(char* destination);
