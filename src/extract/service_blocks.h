// Extra data that service blocks carry for the entry extracted just before
// them (security descriptors, alternate streams). Not restored yet: this is
// the place the driver hands every such block to, and for now it does
// nothing with it.
#pragma once
#include "support/types.h"

class ArchiveReader;

// Does nothing yet. Meant to apply the service block the reader has just
// read to the output named destName / destNameW (destNameW null or empty
// when the entry had no Unicode name).
void ApplyServiceBlock(const char* destName, ArchiveReader* reader, const WChar* destNameW);
