// The headers of a Kaz archive as the reader keeps them: one record per
// block kind, with what the reader derives from the fields. The layout
// itself (types, flags, field offsets) is format/archive_blocks.h, which
// the archiver writes from too.
#pragma once
#include "format/archive_blocks.h"
#include "support/file_times.h"
#include "support/growable_array.h"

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
