// Small path helpers the installation actions share.
#pragma once
#include "support/file_system.h"
#include "support/types.h"

// The separator the system writes: '\' on Windows, '/' on Linux.
char SystemSeparator();
// Appends a separator (unless path is empty or ends with one) and then
// part. False, with path unchanged, when the result would not fit size.
bool AppendPathPart(char* path, const char* part, size_t size);
// CreateFolderPath for a name written with either separator.
void MakeFolderPath(const char* name, bool skipLast, MadeFolders* made = nullptr);
// Takes away, while they are empty, the folders MakeFolderPath made for the
// same name; the current folder leaves them first (Windows keeps a current
// folder from going).
void RemoveMadeFolderPath(const char* name, bool skipLast, const MadeFolders& made);
