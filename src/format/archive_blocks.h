// The blocks of a Kaz archive as the reader, the archiver's writer and its
// volume splitter all see them: the signature, block types, flags, where
// each header field lies, and the sizes and versions the headers state.
// Integers are little-endian; positions count from the start of the file,
// field offsets from the start of the block.
#pragma once
#include <stddef.h>
#include <stdint.h>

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
enum : int {
  SignatureSize = 7,
  BlockHeaderSize = 7,
  ArchiveHeaderSize = 13,  // without encryptVersion
  EntryFixedSize = 32,     // up to the name (or the high size words)
};

enum BlockType : uint8_t {
  BlockArchive = 0x73,
  BlockEntry = 0x74,
  BlockOldComment = 0x75,
  BlockAuthenticity = 0x76,
  BlockSignature = 0x79,
  BlockService = 0x7A,
  BlockEnd = 0x7B,
};

// Fields of every block header.
enum : size_t {
  HeadCrcAt = 0,    // 2 bytes: low 16 bits of the checksum (below)
  BlockTypeAt = 2,  // 1 byte
  FlagsAt = 3,      // 2 bytes
  HeadSizeAt = 5,   // 2 bytes: the whole header, these 7 bytes included
  AddSizeAt = 7,    // 4 bytes, other blocks with HasAddSize only
};

// Fields of the archive header.
enum : size_t {
  ReservedWordAt = 7,     // 2 bytes
  ReservedDwordAt = 9,    // 4 bytes
  EncryptVersionAt = 13,  // 1 byte, with HasEncryptVersion only
};

// Fields of entry and service headers, then the name (nameSize bytes) at
// EntryFixedSize, or at HighSizesEnd with LargeSizes.
enum : size_t {
  PackSizeAt = 7,       // 4 bytes: low half of the packed size
  UnpSizeAt = 11,       // 4 bytes: low half of the unpacked size
  HostOsAt = 15,        // 1 byte
  FileCrcAt = 16,       // 4 bytes
  FileTimeAt = 20,      // 4 bytes: DOS date and time
  UnpVersionAt = 24,    // 1 byte
  MethodAt = 25,        // 1 byte
  NameSizeAt = 26,      // 2 bytes
  AttributesAt = 28,    // 4 bytes: Windows attributes (platform/plat_fs.h names them)
  PackSizeHighAt = 32,  // 4 bytes, with LargeSizes only
  UnpSizeHighAt = 36,   // 4 bytes, with LargeSizes only
  HighSizesEnd = 40,
};
static_assert(AttributesAt + 4 == (size_t)EntryFixedSize && PackSizeHighAt == (size_t)EntryFixedSize,
              "the fixed entry fields");

// Fields of the end block: dataCrc with HasDataCrc, then volumeNumber with
// HasVolumeNumber. The archiver writes both (EndBlockSize bytes in all).
enum : size_t {
  DataCrcAt = 7,        // 4 bytes
  VolumeNumberAt = 11,  // 2 bytes (at DataCrcAt without HasDataCrc)
  EndBlockSize = 13,
};

// The archive header with OldStyleComment and the old-style comment block
// are read, and checksummed, up to here only.
enum : size_t { ShortHeaderSize = 13 };

// Archive header flags.
enum : uint16_t {
  VolumeArchive = 0x0001,  // part of a volume set (the reader does not act on it)
  OldStyleComment = 0x0002,
  SolidArchive = 0x0008,
  NewVolumeNaming = 0x0010,
  EncryptedHeaders = 0x0080,
  FirstVolume = 0x0100,  // the set's first volume (the reader does not act on it)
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

// The packed Unicode name: the entry's name field holds the OEM name, a zero
// byte, the high byte, then flag bytes, each with four 2-bit operations
// (the first in the top bits), every operation followed by its bytes.
enum : int {
  PackedLowUnit = 0,   // one byte: a unit below 0x100
  PackedHighUnit = 1,  // one byte: a unit under the high byte
  PackedFullUnit = 2,  // two bytes: a unit, little-endian
  // A length byte L: L + PackedRunBias units taken from the OEM name's
  // bytes at the same places; with PackedRunDelta set in L (and not counted
  // in the length), a delta byte follows and each unit is the OEM byte plus
  // the delta under the high byte.
  PackedNarrowRun = 3,
  PackedRunDelta = 0x80,
  PackedRunBias = 2,
};

// Extended times (ExtendedTimes), after the salt: a 2-byte word of
// TimeSlots groups of TimeGroupBits bits (modification, creation, last
// access, archiving; the first in the top bits), then for each slot whose
// group has TimePresent its DOS time (not for the modification slot, which
// is fileTime) and (group & TimeFractionMask) bytes: the upper bytes of the
// 24-bit fraction below the second, lowest first.
enum : uint32_t {
  TimeSlots = 4,
  TimeGroupBits = 4,
  TimePresent = 8,
  TimeOddSecond = 4,  // one second more than the DOS time holds
  TimeFractionMask = 3,
};

// Service block names, compared byte for byte: the archive comment, the
// security descriptor and an alternate stream of the entry before the block
// (its name in the header data), and authenticity data, which ends the
// entries that are extracted.
const char CommentServiceName[] = "CMT";
const char SecurityServiceName[] = "ACL";
const char StreamServiceName[] = "STM";
const char AuthenticityServiceName[] = "AV";

// Service block attributes of "CMT": the text is UTF-16 little-endian.
enum : uint32_t { CommentIsUtf16 = 0x01 };

// An "STM" block's stream name: UTF-16 little-endian units in the header
// data, appended as they are to the path of the file the stream belongs to.
// Only ":name" and ":name:$DATA" name a stream of that file and nothing
// else: a separator would lead to another file (":..\..\x" would open the
// path "file:..\..\x"), a further colon to another stream type. The name
// holds no control character, and the type is compared without regard to
// ASCII case as the file system does.
inline bool IsSafeStreamName(const char16_t* s, size_t units) {
  if (units < 2 || s[0] != ':') return false;
  size_t end = 1;
  while (end < units && s[end] != ':') {
    char16_t c = s[end];
    if (c < 0x20 || c == '\\' || c == '/') return false;
    end++;
  }
  if (end == 1) return false;  // "::$DATA" is the file's own data
  if (end == units) return true;
  static const char Type[] = ":$DATA";
  if (units - end != sizeof Type - 1) return false;
  for (size_t i = 0; i < sizeof Type - 1; i++) {
    char16_t c = s[end + i];
    if (c >= 'a' && c <= 'z') c = (char16_t)(c - 'a' + 'A');
    if (c != (char16_t)Type[i]) return false;
  }
  return true;
}

enum : uint8_t { MethodStored = 0x30, MethodBest = 0x35 };
enum : uint8_t { HostMsDos = 0, HostOs2 = 1, HostWindows = 2, HostUnix = 3 };

// unpVersion (and the archive header's encryptVersion): what the archiver
// writes for stored entries, and the two versions of the compressed method,
// which decode alike. From VersionProtected on, keys are derived with
// protected input.
enum : uint8_t { VersionStored = 20, VersionCompressed = 29, VersionProtected = 36 };
inline bool ProtectsInput(uint32_t version) { return version >= VersionProtected; }

// An unpSize of UnknownSize without LargeSizes: the size was not known when
// the entry was archived. The reader takes it as UnknownSizeHigh * 2^32.
enum : uint32_t { UnknownSize = 0xFFFFFFFF, UnknownSizeHigh = 0x7FFFFFFF };

// With EncryptedHeaders every block from EncryptedBlocksFrom bytes after the
// archive's start (past the signature and the plain archive header) is
// stored as a HeaderSaltSize-byte salt and the header encrypted in whole
// SealBlockSize-byte blocks.
enum : size_t { HeaderSaltSize = 8, SealBlockSize = 16, EncryptedBlocksFrom = SignatureSize + ArchiveHeaderSize };
inline size_t SealedHeaderSize(size_t headSize) {
  return HeaderSaltSize + (headSize + SealBlockSize - 1) / SealBlockSize * SealBlockSize;
}
