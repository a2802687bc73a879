// Packed data in, unpacked data out: reads an entry's packed bytes from the
// archive (across volumes, decrypting them), and writes unpacked bytes to
// the output file or to memory while keeping their CRC-32. It is the
// decoder's input and output (DecodeIo).
#pragma once
#include "crypt/entry_cipher.h"
#include "decode/decode_io.h"
#include "support/types.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

enum : uint32_t { StoredCopyBuffer = 65536 };

class DataPipe final : public DecodeIo {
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
  int64_t unpackedWritten = 0;  // bytes passed to write() since the last reset of the count
  uint32_t dataCrc = 0xFFFFFFFF;
  uint32_t packedCrc = 0xFFFFFFFF;
  int32_t decryptVersion = 0;
  EntryCipher cipher;
  const uint8_t* memoryIn = nullptr;
  int64_t memoryInSize = 0;

  DataPipe();
  ~DataPipe();  // wipes the key and the chain
  void reset();
  void setFiles(ArchiveReader* source, DiskFile* destination);
  void setMemoryOutput(uint8_t* buffer, uint32_t size);
  // Packed input from memory instead of an archive, decrypted like an
  // entry's: the archiver's and the tests' way to run the pipe on a buffer.
  void setMemoryInput(const uint8_t* data, int64_t size);
  void setDecryption(int32_t version, const char* password, const uint8_t* salt, bool protectInput);
  // 0 at the end, -1 on failure: a missing volume, or the run's fatal
  // failure (a read error, a stop request).
  int32_t read(uint8_t* dest, int32_t maxBytes);
  // False when the bytes could not be written: the run's fatal failure.
  bool write(const uint8_t* data, size_t size);
  // False on the run's fatal failure (no memory for the buffer included).
  bool copyStored(int64_t size);

  int32_t readPacked(uint8_t* buffer, int32_t size) override { return read(buffer, size); }
  bool writeUnpacked(const uint8_t* data, size_t size) override { return write(data, size); }
};
