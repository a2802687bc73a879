// Extra data that service blocks carry for the entry extracted just before
// them (security descriptors, alternate streams).
#pragma once
#include "support/types.h"

class ArchiveReader;

// Applies the service block the reader has just read to the output named
// destName / destNameW (destNameW null or empty when the entry had no
// Unicode name).
void ApplyServiceBlock(const char* destName, ArchiveReader* reader, const WChar* destNameW);
