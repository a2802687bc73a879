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

// Everything a pipe is set to for one run of packed data (an entry's or a
// service block's): where the packed bytes come from and how many there
// are, how they are decrypted, where the unpacked bytes go.
struct PipeRun {
  ArchiveReader* source = nullptr;  // read from its current position
  int64_t packedSize = 0;           // packed bytes in the current volume
  bool continuesInNext = false;     // the packed data goes on in the next volume
  // The header whose ContinuesInNext flag asks for the packed data's CRC;
  // null for the source's current entry.
  const EntryHeader* crcHeader = nullptr;
  DiskFile* destination = nullptr;
  uint8_t* memoryOut = nullptr;  // set: unpacked bytes go here instead, at most memoryRoom
  uint32_t memoryRoom = 0;
  bool noWrite = false;       // unpacked bytes are only counted and checked
  bool skipCrc = false;       // ... and not even checked
  bool showProgress = true;
  // The entry's version for decryption, or 0 for none; the password and
  // salt (or null) the key comes from.
  int32_t decryptVersion = 0;
  const char* password = nullptr;
  const uint8_t* salt = nullptr;
  bool protectInput = false;
  // Unpacked bytes the run may write; past them it fails as broken off
  // (the fuzz targets bound their work with it).
  int64_t outputLimit = INT64_MAX;
};

class DataPipe final : public DecodeIo {
 public:
  // The run's settings (start() takes them from a PipeRun).
  ArchiveReader* source = nullptr;
  DiskFile* destination = nullptr;
  const EntryHeader* crcHeader = nullptr;
  bool toMemory = false;        // unpacked bytes go to memoryOut, not the destination
  uint8_t* memoryOut = nullptr;
  uint32_t memoryRoom = 0;
  bool noWrite = false;
  bool skipCrc = false;
  bool showProgress = true;
  int32_t decryptVersion = 0;   // 0: the packed data is not encrypted
  int64_t outputLimit = INT64_MAX;
  EntryCipher cipher;
  const uint8_t* memoryIn = nullptr;  // packed bytes from memory instead of a source
  int64_t memoryInSize = 0;

  // What the run keeps while it goes; the volume logic moves the first five
  // on to the next part of a continued entry.
  int64_t packedRemaining = 0;  // packed bytes still to read in the current volume
  bool continuesInNext = false;
  int64_t volumeLength = 0;     // the current volume's length, for progress
  int64_t packedRead = 0;       // packed bytes read from the current volume
  uint32_t packedCrc = 0xFFFFFFFF;  // of the packed bytes of a part that continues
  bool volumeMissing = false;   // a next volume could not be had: the walk ends
  int64_t unpackedWritten = 0;  // bytes passed to write() since the run started
  uint32_t dataCrc = 0xFFFFFFFF;  // of the unpacked bytes (not complemented)

  DataPipe();
  ~DataPipe();  // wipes the key and the chain
  void reset();
  // Starts a run: counters and CRCs from the start, every setting from
  // `run`. Only the volume length stays, which the walk keeps for the volume
  // it reads.
  void start(const PipeRun& run);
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
