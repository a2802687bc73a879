// Damage done to an archive a test wrote in memory (ArchiveWriter's bytes),
// for the tests of what the reader and the installer make of it. The writer
// itself only writes archives; what breaks them lives here.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

// Flips bits of the stored checksum of the block header at blockOffset, so
// that it no longer matches the header. Nothing happens past the end.
inline void CorruptHeaderCrc(std::vector<uint8_t>& archive, uint64_t blockOffset) {
  if (blockOffset + 2 > archive.size()) return;
  archive[(size_t)blockOffset] ^= 0xFF;
  archive[(size_t)blockOffset + 1] ^= 0x5A;
}
