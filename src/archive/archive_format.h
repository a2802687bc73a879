// On-disk layout of a Kaz archive: block types, flags, header records.
// Integers are little-endian; positions count from the start of the file.
#pragma once
#include "support/file_times.h"
#include "support/growable_array.h"

// The 7-byte signature "Kaz!" 1A 07 00 that starts an archive. The module
// searches its own file for it, so the module must never hold these bytes in
// a row itself: they are kept masked and put together only on the stack.
enum : uint8_t { SignatureMask = 0xA5 };
const uint8_t MaskedSignature[7] = {'K' ^ SignatureMask, 'a' ^ SignatureMask, 'z' ^ SignatureMask,
                                    '!' ^ SignatureMask, 0x1A ^ SignatureMask, 0x07 ^ SignatureMask,
                                    0x00 ^ SignatureMask};
inline void GetSignature(uint8_t out[7]) {
  // volatile keeps the compiler from folding the unmasked bytes back into data
  for (int i = 0; i < 7; i++) {
    volatile uint8_t b = MaskedSignature[i];
    out[i] = (uint8_t)(b ^ SignatureMask);
  }
}
enum : int { SignatureSize = 7, BlockHeaderSize = 7, ArchiveHeaderSize = 13, EntryFixedSize = 32 };

enum BlockType : uint8_t {
  BlockArchive = 0x73,
  BlockEntry = 0x74,
  BlockOldComment = 0x75,
  BlockAuthenticity = 0x76,
  BlockSignature = 0x79,
  BlockService = 0x7A,
  BlockEnd = 0x7B,
};

// Archive header flags.
enum : uint16_t {
  OldStyleComment = 0x0002,
  SolidArchive = 0x0008,
  NewVolumeNaming = 0x0010,
  EncryptedHeaders = 0x0080,
  HasEncryptVersion = 0x0200,
};

// Entry and service header flags.
enum : uint16_t {
  ContinuedFromPrevious = 0x0001,
  ContinuesInNext = 0x0002,
  Encrypted = 0x0004,
  PartialCrc = 0x0008,
  SolidEntry = 0x0010,
  DirectoryBits = 0x00E0,
  LargeSizes = 0x0100,
  UnicodeName = 0x0200,
  HasSalt = 0x0400,
  VersionedName = 0x0800,
  ExtendedTimes = 0x1000,
};

// End-of-archive flags.
enum : uint16_t {
  NextVolume = 0x0001,
  HasDataCrc = 0x0002,
  ReservedTail = 0x0004,
  HasVolumeNumber = 0x0008,
};

// Other blocks: a 4-byte addSize follows the common header.
enum : uint16_t { HasAddSize = 0x8000 };

// Service block attributes of "CMT": the text is UTF-16 little-endian.
enum : uint32_t { CommentIsUtf16 = 0x01 };

enum : uint8_t { MethodStored = 0x30, MethodBest = 0x35 };
enum : uint8_t { HostMsDos = 0, HostOs2 = 1, HostWindows = 2, HostUnix = 3 };

struct BlockHeader {
  uint16_t headCrc = 0;
  uint8_t blockType = 0;
  uint16_t flags = 0;
  uint16_t headSize = 0;
};

struct ArchiveHeader : BlockHeader {
  uint16_t reservedWord = 0;
  uint32_t reservedDword = 0;
  uint8_t encryptVersion = 0;
};

// An entry (0x74) or service (0x7A) header as read, with what the reader
// derives from it.
struct EntryHeader : BlockHeader {
  uint32_t packSize = 0;
  uint32_t unpSize = 0;
  uint8_t hostOs = 0;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;
  uint8_t unpVersion = 0;
  uint8_t method = 0;
  uint16_t nameSize = 0;
  uint32_t attributes = 0;
  uint32_t packSizeHigh = 0;
  uint32_t unpSizeHigh = 0;
  uint64_t fullPackSize = 0;
  uint64_t fullUnpSize = 0;
  char name[NameSize] = {};          // OEM code page (the driver converts it to ANSI)
  WChar wideName[NameSize] = {};     // empty when there is no Unicode name
  GrowableArray<uint8_t> serviceData;
  uint8_t salt[8] = {};
  TimeFields modified = {}, created = {}, accessed = {}, archived = {};
};
typedef EntryHeader ServiceHeader;

struct EndHeader : BlockHeader {
  uint32_t dataCrc = 0;
  uint16_t volumeNumber = 0;
};

// Decodes the packed Unicode form (name field N of nameSize bytes whose
// first zero byte is at zeroPos) into out (NameSize units, terminated).
void DecodePackedUnicodeName(const uint8_t* field, int nameSize, int zeroPos, WChar* out);
