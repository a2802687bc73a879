// The extra data that service blocks carry for the file or folder extracted
// just before them: its security descriptor ("ACL") and its alternate
// streams ("STM", one block per stream). Windows takes both; on POSIX a
// file has no place for a Windows security descriptor, so those blocks are
// passed over quietly, and streams become user extended attributes named
// "user." + the stream's name without its colon and ":$DATA" type.
#pragma once
#include "extract/extract_options.h"

class ArchiveReader;

// Applies the service block the reader has just read to the output named
// destName / destNameW (null or empty when the entry had no Unicode name):
// a security descriptor when options.restoreSecurity is set, a stream
// always; other names are left alone. Nothing is shown: a descriptor the
// system refuses raises the exit code to 1; a stream whose name is unsafe
// (IsSafeStreamName) or too long for the path raises it to 3 and is
// skipped. On POSIX a stream no attribute can take is skipped with one
// plain message line.
void ApplyServiceBlock(const ExtractOptions& options, const char* destName, ArchiveReader* reader,
                       const WChar* destNameW);

// Whether the parts of a self-relative security descriptor (its owner and
// group identifiers, its two lists) lie inside its `size` bytes. The
// system reads a descriptor by the offsets and sizes written in it, so one
// from an archive is handed over only when they stay inside the buffer.
bool SecurityDescriptorFits(const uint8_t* descriptor, uint32_t size);
