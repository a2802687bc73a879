/*
 * Parses a whole archive into its blocks and rebuilds it as a list of volumes. SplitIntoVolumes
 * walks the blocks in order. It copies non-entry blocks whole, copies each entry whole or as
 * parts, and calls SetBuilder's endVolume at each requested cut. SetBuilder always appends to its
 * last volume, and each new volume opens with the signature and a copy of the archive header
 * carrying volume flags. Fields are little-endian, and every header that is changed gets its
 * checksum recomputed by FixHeaderCrc after the edit.
 */
#include "common/volume_set.h"

#include <algorithm>
#include <cstring>

#include "format/archive_blocks.h"
#include "support/crc32.h"

namespace {

// The end block of a volume here: the common fields and volumeNumber.
const size_t VolumeEndSize = BlockHeaderSize + 2;

// Little-endian read of up to 4 bytes; for example, 0x34 0x12 with width 2 gives 0x1234.
uint32_t Get(const VolumeBytes& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; i++) v |= (uint32_t)b[at + i] << (8 * i);
  return v;
}

void Put(VolumeBytes& b, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

uint32_t DataCrc(const uint8_t* data, size_t size) {
  return ~Crc32Update(0xFFFFFFFF, data, (uint32_t)size);
}

// Must run after every other field of the header is final, because the checksum covers bytes
// BlockTypeAt up to headSize. Only the low 16 bits are stored.
void FixHeaderCrc(VolumeBytes& bytes, size_t at) {
  size_t headSize = Get(bytes, at + HeadSizeAt, 2);
  // Everything after headCrc itself.
  uint32_t crc = ~Crc32Update(0xFFFFFFFF, bytes.data() + at + BlockTypeAt, (uint32_t)(headSize - BlockTypeAt));
  Put(bytes, at + HeadCrcAt, crc & 0xFFFF, 2);
}

// One block of the source archive.
struct Block {
  size_t offset;
  uint8_t type;
  uint16_t flags;
  size_t headSize;
  uint64_t dataSize;  // packed or added bytes after the header
};

// Returns false on a short archive, a wrong signature, a first block that is not the archive
// header, encrypted headers or old-style comments, a headSize below BlockHeaderSize, or any block
// running past the end. Parsing stops at the end block, which is left out of blocks, or at
// trailing bytes too short for a header.
bool ParseBlocks(const VolumeBytes& archive, size_t* archiveHeaderAt, std::vector<Block>* blocks) {
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  if (archive.size() < SignatureSize + ArchiveHeaderSize || std::memcmp(archive.data(), signature, SignatureSize) != 0) return false;
  *archiveHeaderAt = SignatureSize;
  uint16_t archiveFlags = (uint16_t)Get(archive, SignatureSize + FlagsAt, 2);
  if (archive[SignatureSize + BlockTypeAt] != BlockArchive || (archiveFlags & (OldStyleComment | EncryptedHeaders)))
    return false;
  size_t pos = SignatureSize + Get(archive, SignatureSize + HeadSizeAt, 2);
  while (pos + BlockHeaderSize <= archive.size()) {
    Block b;
    b.offset = pos;
    b.type = archive[pos + BlockTypeAt];
    b.flags = (uint16_t)Get(archive, pos + FlagsAt, 2);
    b.headSize = Get(archive, pos + HeadSizeAt, 2);
    b.dataSize = 0;
    if (b.headSize < BlockHeaderSize || pos + b.headSize > archive.size()) return false;
    if (b.type == BlockEntry || b.type == BlockService) {
      // Entry and service blocks carry a packed size, with its high word only under LargeSizes;
      // other blocks have data only with HasAddSize.
      b.dataSize = Get(archive, pos + PackSizeAt, 4);
      if (b.flags & LargeSizes) b.dataSize |= (uint64_t)Get(archive, pos + PackSizeHighAt, 4) << 32;
    } else if (b.flags & HasAddSize) {
      b.dataSize = Get(archive, pos + AddSizeAt, 4);
    }
    if (pos + b.headSize + b.dataSize > archive.size()) return false;
    if (b.type == BlockEnd) break;
    blocks->push_back(b);
    pos += b.headSize + (size_t)b.dataSize;
  }
  return true;
}

class SetBuilder {
 public:
  // Opens the first volume at once, so current() always has a volume to append to.
  SetBuilder(const VolumeBytes& archive, size_t archiveHeaderAt, const VolumeSetOptions& options)
      : archive_(archive), headerAt_(archiveHeaderAt), newNaming_(options.newNaming), endBlocks_(options.endBlocks) {
    startVolume();
  }

  void copyBlock(const Block& b) {
    const uint8_t* from = archive_.data() + b.offset;
    current().insert(current().end(), from, from + b.headSize + b.dataSize);
  }

  // One part of an entry: packed bytes [from, to) of the block's data.
  void addPart(const Block& b, uint64_t from, uint64_t to, bool first, bool last) {
    VolumeBytes& v = current();
    size_t at = v.size();
    v.insert(v.end(), archive_.begin() + (long)b.offset, archive_.begin() + (long)(b.offset + b.headSize));
    const uint8_t* data = archive_.data() + b.offset + b.headSize + from;
    size_t size = (size_t)(to - from);
    uint16_t flags = (uint16_t)(b.flags & ~(ContinuedFromPrevious | ContinuesInNext));
    if (!first) flags |= ContinuedFromPrevious;
    if (!last) flags |= ContinuesInNext;
    Put(v, at + FlagsAt, flags, 2);
    Put(v, at + PackSizeAt, (uint32_t)size, 4);
    // The high word is written only where the source header had LargeSizes, because only then is
    // the field there.
    if (b.flags & LargeSizes) Put(v, at + PackSizeHighAt, (uint32_t)((uint64_t)size >> 32), 4);
    if (!last) Put(v, at + FileCrcAt, DataCrc(data, size), 4);
    FixHeaderCrc(v, at);
    v.insert(v.end(), data, data + size);
  }

  // Without end blocks, a volume simply stops and the next one is opened unless this was the last.
  void endVolume(bool last) {
    if (!endBlocks_) {
      if (!last) startVolume();
      return;
    }
    VolumeBytes& v = current();
    size_t at = v.size();
    v.resize(at + VolumeEndSize);
    v[at + BlockTypeAt] = BlockEnd;
    Put(v, at + FlagsAt, (uint32_t)(HasVolumeNumber | (last ? 0 : NextVolume)), 2);
    Put(v, at + HeadSizeAt, VolumeEndSize, 2);
    // volumes_.size() - 1 numbers volumes from 0, so the first volume's end block says 0.
    Put(v, at + BlockHeaderSize, (uint32_t)(volumes_.size() - 1), 2);  // volumeNumber, without a dataCrc
    FixHeaderCrc(v, at);
    if (!last) startVolume();
  }

  std::vector<VolumeBytes> take() { return std::move(volumes_); }

 private:
  VolumeBytes& current() { return volumes_.back(); }

  void startVolume() {
    volumes_.emplace_back();
    VolumeBytes& v = current();
    uint8_t signature[SignatureSize];
    GetSignature(signature);
    v.assign(signature, signature + SignatureSize);
    size_t headSize = Get(archive_, headerAt_ + HeadSizeAt, 2);
    v.insert(v.end(), archive_.begin() + (long)headerAt_, archive_.begin() + (long)(headerAt_ + headSize));
    uint16_t flags = (uint16_t)Get(v, SignatureSize + FlagsAt, 2) | VolumeArchive;
    // FirstVolume goes only on the first volume; VolumeArchive goes on every volume.
    if (volumes_.size() == 1) flags |= FirstVolume;
    if (newNaming_) flags |= NewVolumeNaming;
    Put(v, SignatureSize + FlagsAt, flags, 2);
    FixHeaderCrc(v, SignatureSize);
  }

  // A reference: the source archive must outlive the builder.
  const VolumeBytes& archive_;
  size_t headerAt_;
  bool newNaming_;
  bool endBlocks_;
  std::vector<VolumeBytes> volumes_;
};

}  // namespace

// Cuts are matched with one running index, so they must be ordered by entry, then by offset.
std::vector<VolumeBytes> SplitIntoVolumes(const VolumeBytes& archive, const VolumeSetOptions& options) {
  size_t headerAt = 0;
  std::vector<Block> blocks;
  if (!ParseBlocks(archive, &headerAt, &blocks)) return {};
  SetBuilder set(archive, headerAt, options);
  size_t cut = 0;
  size_t entryIndex = 0;
  for (const Block& b : blocks) {
    if (b.type != BlockEntry) {
      set.copyBlock(b);
      continue;
    }
    // Cuts before this entry's header.
    while (cut < options.cuts.size() && options.cuts[cut].entry == entryIndex && options.cuts[cut].offset == 0) {
      set.endVolume(false);
      cut++;
    }
    uint64_t from = 0;
    bool first = true;
    while (cut < options.cuts.size() && options.cuts[cut].entry == entryIndex) {
      const VolumeCut& c = options.cuts[cut];
      // Offsets are clamped to the packed size. For example, with 100 bytes and cuts at 30 and 70,
      // the parts are [0,30), [30,70) and [70,100) in three volumes.
      uint64_t to = std::min<uint64_t>(c.offset, b.dataSize);
      // With emptyTail, a cut at the end writes all the data as a non-last part, and the last part
      // added below has zero bytes.
      if (to < b.dataSize || c.emptyTail) {
        set.addPart(b, from, to, first, false);
        set.endVolume(false);
        from = to;
        first = false;
        cut++;
        continue;
      }
      break;  // a cut after the whole entry: taken below
    }
    // No part was cut off, so the entry is copied unchanged with its own flags.
    if (first)
      set.copyBlock(b);
    else
      set.addPart(b, from, b.dataSize, false, true);
    while (cut < options.cuts.size() && options.cuts[cut].entry == entryIndex) {
      set.endVolume(false);
      cut++;
    }
    entryIndex++;
  }
  // The last volume gets an end block without NextVolume, or nothing when endBlocks is off.
  set.endVolume(true);
  return set.take();
}

std::vector<size_t> EntryHeadersIn(const VolumeBytes& volume) {
  size_t headerAt = 0;
  std::vector<Block> blocks;
  std::vector<size_t> out;
  if (!ParseBlocks(volume, &headerAt, &blocks)) return out;
  for (const Block& b : blocks)
    if (b.type == BlockEntry) out.push_back(b.offset);
  return out;
}

uint32_t HeaderField(const VolumeBytes& bytes, size_t at, size_t field, int width) {
  return Get(bytes, at + field, width);
}

// The field is written before the checksum is recomputed, because the checksum covers it.
void SetHeaderFieldAndCrc(VolumeBytes& bytes, size_t at, size_t field, uint32_t value, int width) {
  Put(bytes, at + field, value, width);
  FixHeaderCrc(bytes, at);
}
