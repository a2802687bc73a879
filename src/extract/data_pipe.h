// Packed data in, unpacked data out: reads an entry's packed bytes from the
// archive (across volumes, decrypting them), and writes unpacked bytes to
// the output file or to memory while keeping their CRC-32.
#pragma once
#include "crypt/entry_cipher.h"
#include "support/types.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

enum : uint32_t { StoredCopyBuffer = 65536 };

class DataPipe {
 public:
  int64_t packedRemaining = 0;
  ArchiveReader* source = nullptr;
  DiskFile* destination = nullptr;
  const EntryHeader* crcHeader = nullptr;
  bool toMemory = false;
  uint8_t* memoryOut = nullptr;
  uint32_t memoryRoom = 0;
  bool noWrite = false;
  bool skipCrc = false;
  bool showProgress = true;
  bool continuesInNext = false;
  bool volumeMissing = false;
  int64_t volumeLength = 0;
  int64_t packedRead = 0;
  uint32_t dataCrc = 0xFFFFFFFF;
  uint32_t packedCrc = 0xFFFFFFFF;
  int32_t decryptVersion = 0;
  EntryCipher cipher;

  // Packed input from memory instead of an archive: used by the tools,
  // the benchmarks and the fuzz targets to run the decoder on a buffer.
  const uint8_t* memoryIn = nullptr;
  int64_t memoryInSize = 0;

  DataPipe();
  void reset();
  void setFiles(ArchiveReader* source, DiskFile* destination);
  void setMemoryOutput(uint8_t* buffer, uint32_t size);
  void setMemoryInput(const uint8_t* data, int64_t size);
  void setDecryption(int32_t version, const char* password, const uint8_t* salt, bool protectInput);
  int32_t read(uint8_t* dest, int32_t maxBytes);  // 0 at the end, -1 on failure
  void write(const uint8_t* data, size_t size);
  void copyStored(int64_t size);
};
