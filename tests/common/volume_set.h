// Multi-volume sets for tests, made by cutting a complete archive (from the
// archiver's writer) where a test wants the volume ends to be. Each volume
// is an archive of its own: signature, the archive header marked as a
// volume (the first as the first), the blocks that fall into it, and an end
// block that announces the next volume, except in the last. An entry cut
// across volumes is written as parts: each part's header a copy of the
// entry's with its own packed size, ContinuedFromPrevious and
// ContinuesInNext as they apply, and, in every part but the last, the CRC-32
// of that part's packed data in place of the file's.
//
// Archives with encrypted headers or old-style comments cannot be cut.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// A volume ends after `offset` bytes of the packed data of the entry with
// this index (0 = the first entry block of the archive). Offset 0 ends the
// volume before the entry's header; an offset of the packed size or more
// ends it after the entry, which is then not continued, unless emptyTail:
// then the entry continues into a part of no data in the next volume.
struct VolumeCut {
  size_t entry = 0;
  uint64_t offset = 0;
  bool emptyTail = false;
};

struct VolumeSetOptions {
  std::vector<VolumeCut> cuts;  // in archive order
  bool newNaming = false;       // NewVolumeNaming in every archive header
  bool endBlocks = true;        // false: volumes end after their last block, with no end block
};

typedef std::vector<uint8_t> VolumeBytes;

// The volumes, in order; an empty list when the archive cannot be parsed.
std::vector<VolumeBytes> SplitIntoVolumes(const VolumeBytes& archive, const VolumeSetOptions& options);

// Offsets of every entry block (BlockEntry) header within one volume.
std::vector<size_t> EntryHeadersIn(const VolumeBytes& volume);
// Field access on a block header at `at`, and its checksum made right again.
uint32_t HeaderField(const VolumeBytes& bytes, size_t at, size_t field, int width);
void SetHeaderFieldAndCrc(VolumeBytes& bytes, size_t at, size_t field, uint32_t value, int width);
