// Builds Kaz archives, in memory or into a file. Besides what the archiver
// needs (entries stored or compressed, solid streams, comments, a module in
// front), it gives tests fine control over every field, so that damaged and
// unusual archives can be made at run time.
#pragma once
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "kaz/writer/entry_encrypt.h"
#include "kaz/filter/filter_records.h"
#include "kaz/writer/name_encoding.h"
#include "format/archive_blocks.h"
#include "kaz/io/output_file.h"
#include "platform/plat_files.h"
#include "platform/plat_fs.h"

class LzEncoder;
class PpmEncoder;
class RegionCoder;

// Header checksum: low 16 bits of the complemented CRC-32 from offset 2.
uint32_t KazCrc32(uint32_t running, const void* data, size_t size);  // no preset, no complement
uint16_t KazHeaderCrc(const uint8_t* header, size_t size);

// One time slot of the extended times.
struct SlotTime {
  bool present = false;
  uint32_t dosTime = 0;   // ignored for the modification slot (fileTime is used)
  bool oddSecond = false; // one second more than the DOS time holds
  uint32_t fraction = 0;  // below the second, 100 ns units (< 10 000 000)
};

struct ArchiveOptions {
  uint16_t flags = 0;            // SolidArchive, NewVolumeNaming, ...
  uint16_t reservedWord = 0;
  uint32_t reservedDword = 0;
  uint8_t encryptVersion = 0;    // written with HasEncryptVersion in flags
  // Not empty, with EncryptedHeaders in flags: every block header after
  // this one is encrypted under it, each behind its own fresh salt, in the
  // input mode encryptVersion selects (36 and above: protected input).
  std::string headerPassword;
  bool badCrc = false;           // store a wrong checksum
  bool oldStyleComment = false;  // embed an old-style comment block (sets OldStyleComment)
  std::string oldComment;        // its text
};

struct EntryOptions {
  std::string name;              // UTF-8, separators as they should be stored
  NameForm nameForm = NameForm::Auto;
  // A name field written as given instead of the encoded name (tests);
  // rawNameUnicode sets the UnicodeName flag with it.
  std::vector<uint8_t> rawNameField;
  bool rawNameUnicode = false;
  bool folder = false;           // the directory bits; no data
  // Windows attributes (AttrDirectory is added for folders), or with
  // hostOs HostUnix the Unix mode (st_mode, its type bits included)
  uint32_t attributes = AttrArchive;
  uint8_t hostOs = HostWindows;  // the attributes are used as stored
  uint32_t dosTime = 0;          // modification time
  SlotTime modified;             // its odd second and fraction (extended times)
  SlotTime created, accessed, archived;
  uint8_t method = MethodStored;  // stored, or + 1..5: compressed at levels 1..5
  // Compressed entries as one PPM block of this order (2..64) and model
  // memory instead of LZ items; 0: LZ.
  uint32_t ppmOrder = 0;
  uint32_t ppmMemoryMb = 16;
  // LZ entries: the regions that look like text go through PPM with this
  // order and model memory instead, in the same stream; 0: all LZ.
  uint32_t textPpmOrder = 0;
  uint32_t textPpmMemoryMb = 0;
  int unpVersion = -1;           // -1: VersionStored stored, VersionCompressed compressed
  bool largeSizes = false;       // write the high size words
  bool unknownSize = false;      // store unpSize 0xFFFFFFFF (without largeSizes)
  uint16_t extraFlags = 0;       // or'ed into the flags (tests)
  bool salt = false;             // HasSalt with saltBytes
  uint8_t saltBytes[8] = {};
  // Not empty: the packed data is encrypted under it (Encrypted, and
  // HasSalt with a fresh salt unless salt is set), padded to whole cipher
  // blocks; unpVersion -1 means 29, and 36 or more takes protected input.
  // Ignored for folders.
  std::string password;
  std::vector<uint8_t> trailing; // bytes inside headSize after the parsed fields
  bool badCrc = false;
  // Overrides for tests; applied after the data is written.
  bool overrideCrc = false;
  uint32_t fileCrc = 0;
  // The unpacked size the header states instead of the real one (tests).
  bool overrideUnpSize = false;
  uint64_t unpSize = 0;
};

struct ServiceOptions {
  std::string name = CommentServiceName;
  uint32_t attributes = 0;
  uint8_t method = MethodStored;
  int unpVersion = -1;
  uint8_t hostOs = HostWindows;
  uint16_t extraFlags = 0;
  std::vector<uint8_t> serviceData;  // header data after the name
  std::string password;              // as for an entry
  bool badCrc = false;
  bool overrideCrc = false;
  uint32_t fileCrc = 0;
};

struct EndOptions {
  uint16_t flags = 0;  // NextVolume, HasDataCrc, ReservedTail, HasVolumeNumber
  uint32_t dataCrc = 0;
  uint16_t volumeNumber = 0;
};

// A block written exactly as given (tests).
struct RawBlock {
  uint8_t type = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> body;  // bytes after the common 7
  int headSize = -1;          // -1: 7 + body size
  int headCrc = -1;           // -1: the correct checksum over 7 + body
  std::vector<uint8_t> after; // bytes following the header (added or packed data)
};

struct BlockInfo {
  uint64_t offset;      // start of the block
  uint8_t type;
  uint16_t headSize;
  uint64_t dataSize;    // bytes following the header
};

class ArchiveWriter {
 public:
  ArchiveWriter();  // in memory
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // Writes into a new file instead (UTF-8 name); false when it cannot be created.
  bool createFile(const std::string& path);
  // False once a write or seek of the file failed; error() says why.
  bool ok() const { return error_.empty() && file_.ok(); }
  const std::string& error() const { return error_.empty() ? file_.error() : error_; }
  // Closes the file; false when anything failed.
  bool finish();

  const std::vector<uint8_t>& bytes() const { return memory_; }
  std::vector<uint8_t>& mutableBytes() { return memory_; }
  uint64_t position() const { return position_; }
  const std::vector<BlockInfo>& blocks() const { return blocks_; }

  void writeRaw(const void* data, size_t size);  // a module, garbage, anything
  void writeSignature();
  uint64_t writeArchiveHeader(const ArchiveOptions& options = ArchiveOptions());

  // An entry in three steps, so that data of any size can be streamed.
  uint64_t beginEntry(const EntryOptions& options);
  void feed(const uint8_t* data, size_t size);
  // One block of a compressed LZ entry's data, transformed for setting's
  // standard routine behind a record that has the installer undo it; plain
  // feed() when the entry is stored or PPM-coded, or the transform refuses
  // the block (kazlz::EncodeBlock).
  void feedFiltered(const kazlz::FilterSetting& setting, const uint8_t* data, size_t size);
  // Patches sizes, CRC and checksum into the header; false when the sizes
  // do not fit the header (an entry of 4 GiB or more without largeSizes).
  bool endEntry();
  uint64_t addEntry(const EntryOptions& options, const std::vector<uint8_t>& data);
  uint64_t addEntry(const EntryOptions& options, const std::string& data);
  // After endEntry: the entry was compressed and came out no smaller than
  // its data (already compressed files, random data).
  bool lastEntryGrew() const { return entryCompressed_ && entryPacked_ >= entryUnpacked_; }
  // Takes back the entry just ended, so that it can be written again in
  // another form. Not in a solid archive, whose compressor has taken the
  // entry's bytes into its window; false then, or when the file cannot be cut.
  bool dropLastEntry();

  // Packed data that another writer (a worker's, in memory, without a
  // password) made for a non-solid entry: the entry is written with these
  // options as if its data had been fed, encrypted here when they say so.
  // crc: the running CRC-32 of the data as entryRunningCrc() gave it.
  bool addPackedEntry(const EntryOptions& options, const uint8_t* packed, size_t size, uint32_t crc,
                      uint64_t unpacked);
  // The entry just ended, for addPackedEntry: its packed data (a memory
  // writer without a header password only), running CRC and size.
  const uint8_t* lastEntryData() const { return memory_.data() + entryOffset_ + entryHeader_.size(); }
  uint64_t lastEntryPacked() const { return entryPacked_; }
  uint64_t lastEntryUnpacked() const { return entryUnpacked_; }
  uint32_t entryRunningCrc() const { return entryCrc_; }
  // A memory writer starts over with no bytes (its encoders are kept).
  void clearMemory();
  // A memory writer that keeps no bytes, only counts them (trials).
  void countOnly() { countOnly_ = true; }

  uint64_t addService(const ServiceOptions& options, const std::vector<uint8_t>& data);
  // The archive comment as a "CMT" service block: narrow text as given, or
  // (utf16) the UTF-8 text converted to UTF-16 little-endian.
  // With a password the data is encrypted (the header only with headers
  // encrypted as well).
  uint64_t addComment(const std::string& text, bool utf16 = false, uint8_t method = MethodStored,
                      const std::string& password = std::string());
  // A stand-alone old-style comment block (type 0x75).
  uint64_t addOldCommentBlock(const std::string& text);
  // Blocks the reader skips: authenticity (0x76), signature (0x79) or any
  // other type; with added data the block carries flag 0x8000 and addSize.
  uint64_t addSkippedBlock(uint8_t type, const std::vector<uint8_t>& body,
                           const std::vector<uint8_t>& added = {});
  uint64_t addRawBlock(const RawBlock& block);
  uint64_t addEnd(const EndOptions& options = EndOptions());

 private:
  void put(const void* data, size_t size);
  void patch(uint64_t offset, const void* data, size_t size);
  void startCompressor(int level, bool solidContinue);
  // The PPM encoder for this model, made anew when it has another; true
  // when it was kept.
  bool usePpmEncoder(uint32_t order, uint32_t memoryMb);
  bool sameCompressor(const EntryOptions& options) const;
  static void compressedSink(void* context, const uint8_t* data, size_t size);
  uint64_t writeHeaderedBlock(uint8_t type, const std::vector<uint8_t>& header, uint64_t dataSize);
  // The header as it goes into the file: as it is, or behind a fresh salt
  // and encrypted, padded to whole cipher blocks.
  std::vector<uint8_t> sealHeader(const std::vector<uint8_t>& header);
  // Bytes the file takes for a header of this size.
  size_t sealedSize(size_t headerSize) const;
  // Packed data out, encrypted when startData was given a password; false
  // when no salt could be had.
  bool startData(const std::string& password, const uint8_t* salt, bool protectInput);
  void emitPacked(const uint8_t* data, size_t size);
  void finishData();  // pads and writes the last cipher block
  bool takeSalt(uint8_t salt[8]);

  std::vector<uint8_t> memory_;
  bool countOnly_ = false;  // memory writer: put() only counts
  bool prepacked_ = false;  // addPackedEntry is writing the entry
  OutputFile file_;   // when writing into a file
  std::string error_;  // a failure other than the file's
  uint64_t position_ = 0;
  std::vector<BlockInfo> blocks_;
  bool solidArchive_ = false;
  std::string headerPassword_;  // empty: headers are written plain
  bool headerProtect_ = false;

  // The packed data being encrypted: the cipher and the bytes that wait
  // for a whole block.
  bool encrypting_ = false;
  EntryEncryptor dataCipher_ = {};
  uint8_t cipherPending_[16] = {};
  size_t pendingSize_ = 0;
  std::vector<uint8_t> scratch_;

  // The entry being written.
  bool inEntry_ = false;
  uint64_t entryOffset_ = 0;
  std::vector<uint8_t> entryHeader_;
  EntryOptions entryOptions_;
  uint64_t entryPacked_ = 0;
  uint64_t entryUnpacked_ = 0;
  uint32_t entryCrc_ = 0xFFFFFFFF;
  bool entryCompressed_ = false;

  // The compressor; in a solid archive it continues across entries.
  std::unique_ptr<LzEncoder> encoder_;
  int encoderLevel_ = 0;
  std::unique_ptr<PpmEncoder> ppmEncoder_;
  uint32_t ppmOrder_ = 0, ppmMemoryMb_ = 0;
  bool entryPpm_ = false;  // the entry's data goes through ppmEncoder_
  // The entry's text regions go through ppmEncoder_, the rest through encoder_.
  bool entryRegions_ = false;
  std::unique_ptr<RegionCoder> regions_;
  bool lastRegions_ = false;  // the last compressed entry was such an entry
  // The filters the decoder holds for the LZ stream, and a block's bytes
  // as transformed for one.
  kazlz::FilterRecordWriter filterRecords_;
  std::vector<uint8_t> filtered_;
  bool anyCompressed_ = false;
  bool lastPpm_ = false;  // the last compressed entry went through ppmEncoder_
};
