// Opens a file (or takes a buffer in memory), finds the archive in it (at
// its start or behind the self-extracting module), and reads and checks one
// block header at a time.
#pragma once
#include "archive/archive_format.h"
#include "archive/byte_source.h"
#include "archive/data_pipe.h"
#include "crypt/entry_cipher.h"
#include "decode/lz_decoder.h"

// Collects the bytes of one block header, decrypting them when a cipher is
// set. Bytes the file did not deliver read as 0, so a header cut short by
// the end of the file is parsed from zeros and refused by the checks that
// follow instead of from stale memory.
struct HeaderBuffer {
  GrowableArray<uint8_t> bytes;  // header bytes; with a cipher also decrypted spare bytes
  int32_t dataSize = 0;          // header bytes made available so far
  int32_t readPos = 0;           // header bytes parsed so far
  int32_t fileBytes = 0;         // bytes taken from the file for this header
  EntryCipher* cipher = nullptr;

  void start(EntryCipher* c);
  // False only when memory runs out; a short source leaves zeros.
  bool fill(ByteSource* source, int32_t n);
  uint8_t get1();
  uint16_t get2();
  uint32_t get4();
  void getBytes(void* out, int32_t n);  // missing bytes read as 0
  uint32_t headerCrc(bool partial) const;
};

enum : int { SignatureScanWindow = 0x80000 };  // 512 KiB

// Service data unpacked into memory (the comment, security data) larger than
// this is refused: such a size only comes from a damaged header, and the
// buffer is allocated before a single byte is read.
enum : uint32_t { ServiceMemoryLimit = 0x4000000 };  // 64 MiB

class ArchiveReader {
 public:
  // The archive's bytes: the volume being read, or a buffer.
  ByteSource bytes;
  // The run's password (PasswordSize bytes): asked for when an encrypted
  // header needs one, and used for encrypted service data.
  char* password = nullptr;
  uint32_t startOffset = 0;
  int64_t currentBlockPos = 0;
  int64_t nextBlockPos = 0;
  uint32_t currentType = 0;
  uint16_t lastHeaderCrc = 0;
  bool brokenHeader = false;
  bool solid = false;
  bool hasComment = false;
  bool encryptedHeaders = false;
  // An encrypted header failed its check: the password is wrong (or the
  // header damaged, which looks the same); the reader has said so.
  bool headerPasswordRefused = false;
  ArchiveHeader archiveHeader;
  EntryHeader entry;
  ServiceHeader service;
  EndHeader end;
  EntryCipher headerCipher;
  uint8_t headerSalt[8] = {};
  DataPipe servicePipe;

  ArchiveReader();
  ~ArchiveReader();  // wipes its own password and the header key
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;
  // password: the caller's buffer of PasswordSize bytes, or null for one
  // of the reader's own that starts empty.
  void create(char* password);
  // Opens the archive and checks it (checkArchive without tolerance); what
  // is no archive is reported and closed. The bytes of an archive in memory
  // stay the caller's while the reader reads them; `name` is what messages
  // call them.
  bool open(const char* name, const WChar* wideName);
  bool open(const uint8_t* data, int64_t size, const char* name);
  // The source alone, for a check of the caller's own: the file (its
  // failure reported), the file without a word, or memory.
  bool openReporting(const char* name, const WChar* wideName) { return bytes.openReporting(name, wideName); }
  bool openFile(const char* name, const WChar* wideName) { return bytes.openFile(name, wideName); }
  void openMemory(const uint8_t* data, int64_t size, const char* name) { bytes.openMemory(data, size, name); }
  bool isOpen() const { return bytes.isOpen(); }
  bool close() { return bytes.close(); }
  bool seek(int64_t offset, PlatSeekOrigin origin) { return bytes.seek(offset, origin); }
  int64_t tell() { return bytes.tell(); }
  int64_t length() { return bytes.length(); }
  // The archive's names: those of the volume file being read.
  const char* name() const { return bytes.file.name; }
  const WChar* wideName() const { return bytes.file.wideName; }

  bool checkArchive(bool tolerateBadArchiveHeader);
  // A file that must be an archive (a next volume): when it is not, message
  // 120 and the fatal failure 2.
  bool checkArchiveOrFail();
  int32_t readNextHeader();
  void skipBlock();
  int32_t findBlock(uint8_t type);
  int32_t findService(const char* serviceName);
  bool fetchComment(GrowableArray<uint8_t>* text);
  bool readServiceData(GrowableArray<uint8_t>* out, DiskFile* file);
  bool isDirectory() const;
  bool isVolumeLabel() const;
  void normaliseAttributes();

 private:
  HeaderBuffer header;
  // Unpacks compressed service data: made by the first block that needs it
  // and kept, since an archive may hold a service block after every entry
  // and a fresh 4 MiB window for each would cost more than the data.
  LzDecoder serviceDecoder;
  char ownPassword[PasswordSize] = {};  // used when created without one

  bool checkOpened();
  bool readEntryFields(EntryHeader* h, bool isService);  // false: no memory
  void readExtendedTimes(EntryHeader* h);
  void decodeEntryName(EntryHeader* h, const uint8_t* field, int32_t fieldSize);
  void reportBrokenHeader(const char* entryName, int32_t exitCode);
  bool tailIsZero();
  // One try at the next header; RetryHeader when it is to be read again
  // (the password was refused and is asked for anew).
  enum : int32_t { RetryHeader = -1 };
  int32_t readHeaderOnce();
  // An encrypted header failed its check: RetryHeader, or the refusal
  // reported, the archive closed and 0.
  int32_t failEncryptedHeader();
};
