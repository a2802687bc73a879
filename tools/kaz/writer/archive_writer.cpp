/*
 * Writes Kaz archives block by block through put(), which appends to the in-memory buffer, only
 * counts, or writes to the open file, while position_ tracks the offset in every case. Entry and
 * service headers go out first as placeholders (zeroed room when headers are encrypted) and are
 * overwritten by patch() once sizes and CRCs are known, so patch may only touch bytes already put.
 * Packed data flows from the LZ, PPM or region coders through compressedSink into emitPacked,
 * which encrypts it in 16-byte blocks when a password was given. Each finished block is recorded
 * in blocks_ with its offset, type, header size and data size. writeArchiveHeader must come before
 * entries, since it sets solidArchive_ and the header password later headers are sealed with.
 */
#include "kaz/writer/archive_writer.h"

#include <string.h>

#include "kaz/io/file_scan.h"
#include "kaz/io/kaz_text.h"
#include "kaz/filter/filter_transforms.h"
#include "kaz/lz/lz_encoder.h"
#include "kaz/ppm/ppm_encoder.h"
#include "kaz/choice/region_coder.h"
#include "platform/plat_fs.h"
#include "support/crc32.h"

namespace {

// Appends the low 16 bits of x little-endian; higher bits are dropped, so 0x12345 gives the bytes
// 0x45, 0x23.
void Put2(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
// Low half first, so 0x11223344 becomes 44 33 22 11.
void Put4(std::vector<uint8_t>& v, uint32_t x) {
  Put2(v, x & 0xFFFF);
  Put2(v, x >> 16);
}
// Overwrites two bytes already in v; at + 1 must lie inside the vector, since operator[] does no
// bounds check.
void Set2(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = (uint8_t)x;
  v[at + 1] = (uint8_t)(x >> 8);
}
void Set4(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Set2(v, at, x & 0xFFFF);
  Set2(v, at + 2, x >> 16);
}

// Common block header with the checksum left at 0 and headSize filled in
// by FinishHeader.
std::vector<uint8_t> StartHeader(uint8_t type, uint16_t flags) {
  // Seven bytes: checksum at 0, type at 2, flags at 3 and 4, and the headSize placeholder at 5,
  // where addService and addRawBlock also set it directly.
  std::vector<uint8_t> h;
  Put2(h, 0);
  h.push_back(type);
  Put2(h, flags);
  Put2(h, 0);
  return h;
}

// Sets headSize and the checksum (over the first crcBytes bytes, or all).
void FinishHeader(std::vector<uint8_t>& h, size_t crcBytes = 0, bool badCrc = false) {
  // headSize is set before the checksum is taken, so a covered range reaching offset 5 includes
  // it; anything appended after FinishHeader is neither counted nor checked.
  Set2(h, HeadSizeAt, (uint32_t)h.size());
  // A nonzero crcBytes narrows the checksum, as ShortHeaderSize does for a header with an embedded
  // old comment.
  size_t n = crcBytes ? crcBytes : h.size();
  uint16_t crc = KazHeaderCrc(h.data(), n);
  // Complementing makes the stored checksum wrong in every case, never matching by chance.
  if (badCrc) crc = (uint16_t)~crc;
  Set2(h, HeadCrcAt, crc);
}

// An old-style comment block: the text's size, the version and method it
// is stored with, the low half of its CRC-32, then the text. Only the first
// ShortHeaderSize bytes are checked.
std::vector<uint8_t> OldCommentBlock(const std::string& text) {
  const uint8_t OldCommentVersion = 15;
  std::vector<uint8_t> c = StartHeader(BlockOldComment, 0);
  Put2(c, (uint32_t)text.size());
  c.push_back(OldCommentVersion);
  c.push_back(MethodStored);
  // The CRC-32 is preset with 0xFFFFFFFF but not complemented here, and only its low 16 bits are
  // stored.
  Put2(c, KazCrc32(0xFFFFFFFF, text.data(), text.size()) & 0xFFFF);
  c.insert(c.end(), text.begin(), text.end());
  // Run after the text is appended, so headSize includes the text while the checksum covers only
  // the short part.
  FinishHeader(c, ShortHeaderSize);
  return c;
}

// The extended times: the flag word, then per slot its DOS time (slots
// after the first) and the fraction's significant bytes.
void PutExtendedTimes(std::vector<uint8_t>& h, const SlotTime* slots[TimeSlots]) {
  // The flag word's position is kept so it can be filled once every slot has been seen.
  size_t flagsAt = h.size();
  Put2(h, 0);
  uint32_t timeFlags = 0;
  for (int k = 0; k < (int)TimeSlots; k++) {
    const SlotTime& s = *slots[k];
    if (!s.present) continue;
    // Only 24 bits of the fraction are kept and split into three bytes, lowest first.
    uint32_t f = s.fraction & 0xFFFFFF;
    uint8_t b[3] = {(uint8_t)f, (uint8_t)(f >> 8), (uint8_t)(f >> 16)};
    // Only the upper bytes that are needed: the reader puts n bytes at the
    // top of the 24-bit value.
    int n = f == 0 ? 0 : b[0] ? 3 : b[1] ? 2 : 1;
    // A slot's group holds the present bit, the odd-second bit and the byte count n. Example:
    // fraction 0x120000 gives b = {00, 00, 12}, n = 1, and only 0x12 is written; 0x001200 gives n
    // = 2 and writes 0x12, 0x00.
    uint32_t group = TimePresent | (s.oddSecond ? (uint32_t)TimeOddSecond : 0) | (uint32_t)n;
    // Slot 0 lands in the top group and the last slot in the bottom one.
    timeFlags |= group << (TimeGroupBits * (TimeSlots - 1 - k));
    // The modification slot writes no DOS time here; the header's dosTime field holds it.
    if (k > 0) Put4(h, s.dosTime);
    for (int j = 0; j < n; j++) h.push_back(b[3 - n + j]);
  }
  Set2(h, flagsAt, timeFlags);
}

}  // namespace

uint32_t KazCrc32(uint32_t running, const void* data, size_t size) {
  // The core's routine counts in 32 bits; the archiver's buffers may not.
  const uint8_t* p = (const uint8_t*)data;
  while (size > 0) {
    // Pieces of at most 1 GiB keep each call's length in 32 bits; a 3 GiB buffer takes three
    // calls, chained through running.
    uint32_t piece = size > 0x40000000u ? 0x40000000u : (uint32_t)size;
    running = Crc32Update(running, p, piece);
    p += piece;
    size -= piece;
  }
  return running;
}

uint16_t KazHeaderCrc(const uint8_t* header, size_t size) {
  // Two bytes or fewer leave nothing past the checksum field; the result is then the 16-bit cut of
  // ~0xFFFFFFFF, which is 0.
  if (size <= 2) return (uint16_t)~0xFFFFFFFFu;
  // The checksum field at offsets 0 and 1 is skipped; the preset CRC-32 is complemented and cut to
  // its low 16 bits.
  return (uint16_t)~KazCrc32(0xFFFFFFFF, header + 2, size - 2);
}

ArchiveWriter::ArchiveWriter() {}

// The data cipher's key state is wiped so it does not stay in memory after the writer.
ArchiveWriter::~ArchiveWriter() { WipeEncryptor(&dataCipher_); }

bool ArchiveWriter::createFile(const std::string& path) { return file_.create(path); }

bool ArchiveWriter::finish() {
  file_.close();
  return ok();
}

// With a file open, bytes are dropped once an error occurred, yet position_ still advances, so
// later offsets and patches stay where the block list says; in count-only mode only position_
// moves.
void ArchiveWriter::put(const void* data, size_t size) {
  if (size == 0) return;
  if (file_.isOpen()) {
    if (ok()) file_.put(data, size);
  } else if (!countOnly_) {
    const uint8_t* p = (const uint8_t*)data;
    memory_.insert(memory_.end(), p, p + size);
  }
  position_ += size;
}

// Overwrites bytes already put; for memory, offset + size must lie inside memory_, as memcpy
// checks nothing. In count-only mode nothing happens.
void ArchiveWriter::patch(uint64_t offset, const void* data, size_t size) {
  if (file_.isOpen()) {
    if (ok()) file_.patch(offset, data, size);
  } else if (!countOnly_) {
    memcpy(memory_.data() + offset, data, size);
  }
}

void ArchiveWriter::writeRaw(const void* data, size_t size) { put(data, size); }

void ArchiveWriter::writeSignature() {
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  put(signature, sizeof signature);
}

uint64_t ArchiveWriter::writeArchiveHeader(const ArchiveOptions& options) {
  uint16_t flags = options.flags;
  if (options.oldStyleComment) flags |= OldStyleComment;
  // beginEntry marks entries solid only when this is set, and dropLastEntry and addPackedEntry
  // refuse when it is.
  solidArchive_ = (flags & SolidArchive) != 0;
  std::vector<uint8_t> h = StartHeader(BlockArchive, flags);
  Put2(h, options.reservedWord);
  Put4(h, options.reservedDword);
  // The encryption version byte exists only with HasEncryptVersion; it also picks the header input
  // mode below.
  if (flags & HasEncryptVersion) h.push_back(options.encryptVersion);
  size_t checked = 0;
  if (options.oldStyleComment) {
    // Only the first bytes are covered; the embedded comment block follows
    // inside headSize.
    checked = ShortHeaderSize;
    // The header is cut or zero-padded to ShortHeaderSize before the comment block goes behind it.
    h.resize(ShortHeaderSize);
    std::vector<uint8_t> c = OldCommentBlock(options.oldComment);
    h.insert(h.end(), c.begin(), c.end());
  }
  FinishHeader(h, checked, options.badCrc);
  // headerPassword_ is still empty here, so sealHeader lets the archive header through plain.
  uint64_t at = writeHeaderedBlock(BlockArchive, h, 0);
  // The archive header itself is never encrypted: the reader learns from it
  // that the rest is.
  if ((flags & EncryptedHeaders) && !options.headerPassword.empty()) {
    // From here on every sealHeader call encrypts; a header password without EncryptedHeaders in
    // flags is ignored.
    headerPassword_ = options.headerPassword;
    headerProtect_ = ProtectsInput(options.encryptVersion);
  }
  return at;
}

uint64_t ArchiveWriter::writeHeaderedBlock(uint8_t type, const std::vector<uint8_t>& header, uint64_t dataSize) {
  // The offset is taken before the sealed bytes are put; blocks_ records the unsealed header size,
  // not the bytes the file takes.
  uint64_t at = position_;
  std::vector<uint8_t> sealed = sealHeader(header);
  put(sealed.data(), sealed.size());
  blocks_.push_back({at, type, (uint16_t)header.size(), dataSize});
  return at;
}

size_t ArchiveWriter::sealedSize(size_t headerSize) const {
  // With encrypted headers a header takes more file space than headSize, so callers reserve room
  // of this size before patching.
  return headerPassword_.empty() ? headerSize : SealedHeaderSize(headerSize);
}

// On failure the salt is zeroed and only the first error is kept; beginEntry then leaves HasSalt
// off for the entry.
bool ArchiveWriter::takeSalt(uint8_t salt[8]) {
  if (MakeSalt(salt)) return true;
  memset(salt, 0, 8);
  if (ok()) error_ = "the system's random source gave no salt";
  return false;
}

std::vector<uint8_t> ArchiveWriter::sealHeader(const std::vector<uint8_t>& header) {
  if (headerPassword_.empty()) return header;
  // Salt, then the header padded with zeros: the reader decrypts whole
  // blocks and its checksum covers only headSize bytes.
  std::vector<uint8_t> out(sealedSize(header.size()), 0);
  // The salt fills the first HeaderSaltSize bytes and keys the cipher, so each sealed header has
  // its own key.
  takeSalt(out.data());
  memcpy(out.data() + HeaderSaltSize, header.data(), header.size());
  EntryEncryptor e;
  SetEncryptKey(&e, headerPassword_.c_str(), out.data(), headerProtect_);
  // Only the part after the salt is encrypted; its length is the header padded to whole blocks, so
  // the zero padding is encrypted too.
  EncryptBlocks(&e, out.data() + HeaderSaltSize, (int32_t)(out.size() - HeaderSaltSize));
  // The cipher for this one header is wiped at once.
  WipeEncryptor(&e);
  return out;
}

// pendingSize_ is reset for each entry or service, so no bytes from an earlier stream are put in
// front; without a password the salt is not used.
bool ArchiveWriter::startData(const std::string& password, const uint8_t* salt, bool protectInput) {
  encrypting_ = !password.empty();
  pendingSize_ = 0;
  if (encrypting_) SetEncryptKey(&dataCipher_, password.c_str(), salt, protectInput);
  return true;
}

// entryPacked_ counts bytes as they reach the output, after encryption and so in whole cipher
// blocks when encrypting.
void ArchiveWriter::emitPacked(const uint8_t* data, size_t size) {
  if (!encrypting_) {
    put(data, size);
    entryPacked_ += size;
    return;
  }
  const size_t ScratchSize = 1 << 16;
  while (size > 0) {
    // Bytes left from an earlier call, or a tail under one block, go through the 16-byte pending
    // buffer. Example: with 5 pending and 30 new bytes, 11 complete a block that is encrypted and
    // written; of the other 19, 16 take the bulk path and 3 wait in the buffer.
    if (pendingSize_ > 0 || size < 16) {
      size_t n = 16 - pendingSize_ < size ? 16 - pendingSize_ : size;
      memcpy(cipherPending_ + pendingSize_, data, n);
      pendingSize_ += n;
      data += n;
      size -= n;
      if (pendingSize_ == 16) {
        EncryptBlocks(&dataCipher_, cipherPending_, 16);
        put(cipherPending_, 16);
        entryPacked_ += 16;
        pendingSize_ = 0;
      }
      continue;
    }
    // Whole blocks only, at most 64 KiB a pass, copied into scratch_ so the caller's buffer is not
    // encrypted in place.
    size_t n = size & ~(size_t)15;
    if (n > ScratchSize) n = ScratchSize;
    scratch_.assign(data, data + n);
    // dataCipher_ is kept between calls, so these pieces and the pending blocks go on as one
    // encrypted stream.
    EncryptBlocks(&dataCipher_, scratch_.data(), (int32_t)n);
    put(scratch_.data(), n);
    entryPacked_ += n;
    data += n;
    size -= n;
  }
}

void ArchiveWriter::finishData() {
  // A partial last block is zero-padded, so an encrypted entry's packed size is a multiple of 16:
  // 35 packed bytes become 48.
  if (encrypting_ && pendingSize_ > 0) {
    memset(cipherPending_ + pendingSize_, 0, 16 - pendingSize_);
    EncryptBlocks(&dataCipher_, cipherPending_, 16);
    put(cipherPending_, 16);
    entryPacked_ += 16;
  }
  encrypting_ = false;
  pendingSize_ = 0;
  // Pending bytes and cipher state are cleared so no plain data or key material stays behind.
  memset(cipherPending_, 0, sizeof cipherPending_);
  WipeEncryptor(&dataCipher_);
}

// The encoders get this callback with the writer as context, so their output passes through
// emitPacked and its encryption.
void ArchiveWriter::compressedSink(void* context, const uint8_t* data, size_t size) {
  ArchiveWriter* self = (ArchiveWriter*)context;
  self->emitPacked(data, size);
}

// A solid entry continues the previous compressed entry's stream only when
// it is coded the same way: LZ at the same level, or PPM with the same model.
bool ArchiveWriter::sameCompressor(const EntryOptions& o) const {
  // The other coder's entries in between left bytes in the decoder's window
  // (and a reset escape byte) that this coder's history does not hold.
  if (lastPpm_ != (o.ppmOrder != 0)) return false;
  // A PPM entry continues only with the kept encoder of the same order and memory; a new one would
  // start with an empty model.
  if (o.ppmOrder) return ppmEncoder_ && ppmOrder_ == o.ppmOrder && ppmMemoryMb_ == o.ppmMemoryMb;
  // The level is method - MethodStored: method MethodStored + 3 matches only an encoder built at
  // level 3.
  return encoder_ && encoderLevel_ == o.method - MethodStored;
}

bool ArchiveWriter::usePpmEncoder(uint32_t order, uint32_t memoryMb) {
  // Kept only for an identical model, whose state still matches the decoder's.
  if (ppmEncoder_ && ppmOrder_ == order && ppmMemoryMb_ == memoryMb) return true;
  ppmEncoder_.reset();  // its memory first
  ppmEncoder_.reset(new PpmEncoder(order, memoryMb, &ArchiveWriter::compressedSink, this));
  ppmOrder_ = order;
  ppmMemoryMb_ = memoryMb;
  // Without its model memory the encoder codes nothing: the entry would
  // be empty, so the archive fails instead.
  if (!ppmEncoder_->usable() && error_.empty()) error_ = "not enough memory for the PPM model";
  // False because the encoder is new, whether or not it is usable.
  return false;
}

void ArchiveWriter::startCompressor(int level, bool solidContinue) {
  const EntryOptions& o = entryOptions_;
  if (entryPpm_) {
    // A newly made PPM encoder has no history, so the entry cannot continue the solid stream.
    if (!usePpmEncoder(o.ppmOrder, o.ppmMemoryMb)) solidContinue = false;
    ppmEncoder_->startEntry(solidContinue);
    return;
  }
  // A new LZ encoder starts with an empty window, so solidContinue is cleared to match.
  if (!solidContinue || !encoder_ || encoderLevel_ != level) {
    encoder_.reset(new LzEncoder(level, &ArchiveWriter::compressedSink, this));
    encoderLevel_ = level;
    solidContinue = false;
  }
  if (!entryRegions_) {
    encoder_->startEntry(solidContinue);
    return;
  }
  // The PPM encoder knows the decoder's PPM state only when it wrote the
  // stream's last PPM blocks and saw every byte since.
  bool kept = usePpmEncoder(o.textPpmOrder, o.textPpmMemoryMb);
  // Made anew for each entry around the LZ encoder and the text PPM encoder that usePpmEncoder has
  // just made or kept.
  regions_.reset(new RegionCoder(*encoder_, *ppmEncoder_));
  // The PPM part continues only when the stream continues, the PPM encoder was kept, and the last
  // compressed entry also used regions.
  regions_->startEntry(solidContinue, solidContinue && kept && lastRegions_);
}

uint64_t ArchiveWriter::beginEntry(const EntryOptions& options) {
  entryOptions_ = options;
  // Folders and stored entries have no compressor; their bytes go straight to emitPacked.
  entryCompressed_ = !options.folder && options.method != MethodStored;
  entryPpm_ = entryCompressed_ && options.ppmOrder != 0;
  // Regions apply only to LZ entries; ppmOrder takes precedence over textPpmOrder.
  entryRegions_ = entryCompressed_ && !entryPpm_ && options.textPpmOrder != 0;
  int level = options.method - MethodStored;
  // Only after a compressed entry in a solid archive; stored and folder entries are marked
  // continuing without a compressor check, compressed ones need the same coder.
  bool continues = solidArchive_ && anyCompressed_ && (!entryCompressed_ || sameCompressor(options));

  EncodedName name;
  // A raw name field or the raw Unicode flag bypasses name encoding.
  if (!options.rawNameField.empty() || options.rawNameUnicode) {
    name.field = options.rawNameField;
    name.unicode = options.rawNameUnicode;
  } else {
    name = EncodeEntryName(Utf8ToUtf16(options.name), options.nameForm);
  }
  const SlotTime* slots[TimeSlots] = {&options.modified, &options.created, &options.accessed, &options.archived};
  // Folders are never encrypted, even with a password.
  bool encrypted = !options.folder && !options.password.empty();
  uint8_t salt[8] = {};
  bool hasSalt = options.salt;
  // A given salt is used even without a password; otherwise a fresh one is drawn only for
  // encrypted entries, and failing to get one leaves HasSalt off.
  if (options.salt)
    memcpy(salt, options.saltBytes, 8);
  else if (encrypted)
    hasSalt = takeSalt(salt);
  bool extended = false;
  // Any present slot switches on the extended-times field, which then carries every slot.
  for (const SlotTime* s : slots) extended = extended || s->present;

  uint16_t flags = options.extraFlags;
  if (options.folder) flags |= DirectoryBits;
  if (name.unicode) flags |= UnicodeName;
  if (options.largeSizes) flags |= LargeSizes;
  if (hasSalt) flags |= HasSalt;
  if (encrypted) flags |= Encrypted;
  if (extended) flags |= ExtendedTimes;
  if (continues) flags |= SolidEntry;

  std::vector<uint8_t> h = StartHeader(BlockEntry, flags);
  Put4(h, 0);  // packSize, patched
  Put4(h, 0);  // unpSize, patched
  h.push_back(options.hostOs);
  Put4(h, 0);  // fileCrc, patched
  Put4(h, options.dosTime);
  // unpVersion -1 picks VersionCompressed for compressed or encrypted entries, VersionStored
  // otherwise.
  int version = options.unpVersion >= 0 ? options.unpVersion
                                        : (entryCompressed_ || encrypted) ? VersionCompressed : VersionStored;
  h.push_back((uint8_t)version);
  h.push_back(options.folder ? (uint8_t)MethodStored : options.method);
  Put2(h, (uint32_t)name.field.size());
  // Only the Windows layout has a folder bit; a Unix mode says it itself.
  bool folderBit = options.folder && options.hostOs <= HostWindows;
  Put4(h, options.attributes | (folderBit ? (uint32_t)AttrDirectory : 0u));
  // Zero high words for now; endEntry fills them.
  if (options.largeSizes) {
    Put4(h, 0);
    Put4(h, 0);
  }
  h.insert(h.end(), name.field.begin(), name.field.end());
  if (hasSalt) h.insert(h.end(), salt, salt + 8);
  if (extended) PutExtendedTimes(h, slots);
  // trailing goes last, inside headSize; endEntry leaves it out of a partial checksum.
  h.insert(h.end(), options.trailing.begin(), options.trailing.end());
  // Only headSize now; the checksum needs the sizes and CRC, so endEntry computes it.
  Set2(h, HeadSizeAt, (uint32_t)h.size());

  // Kept so endEntry can patch it and write it back at entryOffset_.
  entryHeader_ = h;
  entryOffset_ = position_;
  entryPacked_ = 0;
  entryUnpacked_ = 0;
  // The running CRC starts preset; endEntry stores its complement.
  entryCrc_ = 0xFFFFFFFF;
  inEntry_ = true;
  if (headerPassword_.empty()) {
    put(h.data(), h.size());
  } else {
    // Room for the sealed header, which endEntry writes with the sizes.
    std::vector<uint8_t> room(sealedSize(h.size()), 0);
    // The header cannot be sealed yet, as the sizes and CRC still change its encrypted bytes;
    // zeros reserve its space.
    put(room.data(), room.size());
  }
  // The data key uses the same salt the header stores, with the input mode the entry's version
  // selects.
  startData(encrypted ? options.password : std::string(), hasSalt ? salt : nullptr, ProtectsInput(version));
  // Prepacked entries skip the compressor: addPackedEntry emits finished packed data itself.
  if (entryCompressed_ && !prepacked_) {
    if (!continues) filterRecords_.reset();  // so does the decoder at a non-solid entry
    startCompressor(level, continues);
    anyCompressed_ = true;
    // These tell the next entry's sameCompressor and region setup what this entry used.
    lastPpm_ = entryPpm_;
    lastRegions_ = entryRegions_;
  }
  return entryOffset_;
}

void ArchiveWriter::feed(const uint8_t* data, size_t size) {
  // Data outside an entry is dropped.
  if (!inEntry_ || size == 0) return;
  // CRC and size cover the data as fed, before compression.
  entryCrc_ = KazCrc32(entryCrc_, data, size);
  entryUnpacked_ += size;
  if (entryPpm_)
    ppmEncoder_->feed(data, size);
  else if (entryRegions_)
    regions_->feed(data, size);
  else if (entryCompressed_)
    encoder_->feed(data, size);
  else
    emitPacked(data, size);
}

void ArchiveWriter::feedFiltered(const kazlz::FilterSetting& setting, const uint8_t* data, size_t size) {
  // The installer runs the routine with the block's position in the entry
  // (its low 32 bits) in R6, which the x86 transform depends on.
  uint32_t position = (uint32_t)entryUnpacked_;
  // The PPM coder takes a record only before an entry's first byte: the
  // record locates its block from where the decoder meets it, and the
  // coder may still hold bytes back for a match later on.
  if (!inEntry_ || !entryCompressed_ || (entryPpm_ && position != 0) || size == 0 ||
      size > kazlz::FilterBlockLimit(setting.type)) {
    feed(data, size);
    return;
  }
  // filtered_ is reused across blocks; the transform writes size bytes into it.
  filtered_.resize(size);
  // When the transform refuses, the block goes in untransformed and no record is made.
  if (!kazlz::EncodeBlock(setting, data, (uint32_t)size, position, filtered_.data())) {
    feed(data, size);
    return;
  }
  // feed is not called on this path, so CRC and size are taken here, on the original bytes rather
  // than the transformed ones.
  entryCrc_ = KazCrc32(entryCrc_, data, size);
  entryUnpacked_ += size;
  // The block's record counts from where LZ takes over.
  if (entryRegions_) regions_->toLz();
  // For LZ the record gets encoder_->unparsedBytes(); for PPM 0, as a PPM record is only made at
  // position 0.
  std::vector<uint8_t> record =
      filterRecords_.record(setting, (uint32_t)size, entryPpm_ ? 0 : encoder_->unparsedBytes());
  if (entryPpm_) {
    // The record goes in before the filtered bytes, so the decoder meets it first.
    ppmEncoder_->addFilterRecord(record.data(), record.size());
    ppmEncoder_->feed(filtered_.data(), size);
    return;
  }
  encoder_->addFilterRecord(record.data(), record.size());
  if (entryRegions_)
    regions_->feedLz(filtered_.data(), size);
  else
    encoder_->feed(filtered_.data(), size);
}

bool ArchiveWriter::endEntry() {
  // Without a matching beginEntry it returns false and writes nothing.
  if (!inEntry_) return false;
  inEntry_ = false;
  // The coder is flushed first: its last bytes still pass through emitPacked before finishData
  // pads the cipher.
  if (!prepacked_ && entryPpm_)
    ppmEncoder_->finishEntry();
  else if (!prepacked_ && entryRegions_)
    regions_->finishEntry();
  else if (!prepacked_ && entryCompressed_)
    encoder_->finishEntry();
  finishData();
  const EntryOptions& o = entryOptions_;
  std::vector<uint8_t>& h = entryHeader_;
  bool fits = true;
  // overrideUnpSize changes only the stated size; the CRC still covers what was fed.
  uint64_t unpacked = o.overrideUnpSize ? o.unpSize : entryUnpacked_;
  if (o.largeSizes) {
    // The 64-bit sizes are split into low and high 32-bit words, and fits stays true.
    Set4(h, PackSizeAt, (uint32_t)entryPacked_);
    Set4(h, UnpSizeAt, (uint32_t)unpacked);
    Set4(h, PackSizeHighAt, (uint32_t)(entryPacked_ >> 32));
    Set4(h, UnpSizeHighAt, (uint32_t)(unpacked >> 32));
  } else {
    // fits is false when the packed size exceeds 32 bits or the unpacked size reaches UnknownSize;
    // the low words are written anyway, or UnknownSize when unknownSize is set.
    fits = entryPacked_ <= 0xFFFFFFFFu && unpacked < UnknownSize;
    Set4(h, PackSizeAt, (uint32_t)entryPacked_);
    Set4(h, UnpSizeAt, o.unknownSize ? (uint32_t)UnknownSize : (uint32_t)unpacked);
  }
  // The running CRC is complemented to give the final CRC-32.
  Set4(h, FileCrcAt, o.overrideCrc ? o.fileCrc : ~entryCrc_);
  // With PartialCrc in the flags the checksum stops before trailing; otherwise it covers the whole
  // header.
  size_t checked = (h[FlagsAt] | (h[FlagsAt + 1] << 8)) & PartialCrc ? h.size() - o.trailing.size() : 0;
  FinishHeader(h, checked, o.badCrc);
  std::vector<uint8_t> sealed = sealHeader(h);
  // h still has its size from beginEntry, so the sealed header exactly fills the room reserved
  // there.
  patch(entryOffset_, sealed.data(), sealed.size());
  // Recorded only now, after its data, but with its start offset.
  blocks_.push_back({entryOffset_, BlockEntry, (uint16_t)h.size(), entryPacked_});
  return fits;
}

uint64_t ArchiveWriter::addEntry(const EntryOptions& options, const std::vector<uint8_t>& data) {
  // endEntry's fits result is dropped here; callers that need it use the three-step form.
  uint64_t at = beginEntry(options);
  feed(data.data(), data.size());
  endEntry();
  return at;
}

uint64_t ArchiveWriter::addEntry(const EntryOptions& options, const std::string& data) {
  return addEntry(options, std::vector<uint8_t>(data.begin(), data.end()));
}

bool ArchiveWriter::addPackedEntry(const EntryOptions& options, const uint8_t* packed, size_t size, uint32_t crc,
                                   uint64_t unpacked) {
  // Refused in a solid archive: the data was packed by another compressor, which this writer's
  // solid stream cannot continue.
  if (solidArchive_) return false;
  // Keeps beginEntry from starting a compressor and endEntry from flushing one, while
  // entryCompressed_ still follows the options, so method and version are those of a compressed
  // entry.
  prepacked_ = true;
  beginEntry(options);
  // The packed bytes pass through emitPacked, so they are encrypted here when the options carry a
  // password.
  emitPacked(packed, size);
  // beginEntry reset the CRC and size; the other writer's values replace them before endEntry uses
  // them.
  entryCrc_ = crc;
  entryUnpacked_ = unpacked;
  bool fits = endEntry();
  prepacked_ = false;
  return fits;
}

// Encoders, solid state, header password and count-only mode stay as they are; only bytes, block
// list, position and error are reset.
void ArchiveWriter::clearMemory() {
  memory_.clear();
  blocks_.clear();
  position_ = 0;
  error_.clear();
}

uint64_t ArchiveWriter::addService(const ServiceOptions& options, const std::vector<uint8_t>& data) {
  bool compressed = options.method != MethodStored;
  bool encrypted = !options.password.empty();
  uint8_t salt[8] = {};
  // A service takes no given salt; a fresh one is drawn only when encrypted, and without one
  // HasSalt is left off.
  bool hasSalt = encrypted && takeSalt(salt);
  uint16_t flags = options.extraFlags;
  if (encrypted) flags |= Encrypted;
  if (hasSalt) flags |= HasSalt;
  std::vector<uint8_t> h = StartHeader(BlockService, flags);
  // Packed size, patched below once known.
  Put4(h, 0);
  Put4(h, (uint32_t)data.size());
  h.push_back(options.hostOs);
  // The CRC covers the unpacked data and is known before any data is written.
  Put4(h, options.overrideCrc ? options.fileCrc : ~KazCrc32(0xFFFFFFFF, data.data(), data.size()));
  // The DOS time, left 0.
  Put4(h, 0);
  int version = options.unpVersion >= 0 ? options.unpVersion
                                        : (compressed || encrypted) ? VersionCompressed : VersionStored;
  h.push_back((uint8_t)version);
  h.push_back(options.method);
  Put2(h, (uint32_t)options.name.size());
  Put4(h, options.attributes);
  h.insert(h.end(), options.name.begin(), options.name.end());
  h.insert(h.end(), options.serviceData.begin(), options.serviceData.end());
  // The salt follows the service data here, whereas in an entry it comes right after the name.
  if (hasSalt) h.insert(h.end(), salt, salt + 8);
  // Offset 5 is headSize, as laid out by StartHeader.
  Set2(h, 5, (uint32_t)h.size());

  uint64_t at = position_;
  // Room first; the header is sealed and patched in once the packed size is known.
  std::vector<uint8_t> room(sealedSize(h.size()), 0);
  put(room.data(), room.size());
  // entryPacked_ is borrowed to count this block's packed bytes and restored after, so
  // lastEntryGrew and lastEntryPacked still describe the last entry.
  uint64_t saved = entryPacked_;
  entryPacked_ = 0;
  startData(options.password, hasSalt ? salt : nullptr, ProtectsInput(version));
  // A local encoder leaves the solid encoder_ and its window untouched.
  if (compressed) {
    // Service data is never part of a solid stream: a temporary compressor.
    LzEncoder encoder(options.method - MethodStored, &ArchiveWriter::compressedSink, this);
    encoder.startEntry(false);
    encoder.feed(data.data(), data.size());
    encoder.finishEntry();
  } else {
    emitPacked(data.data(), data.size());
  }
  finishData();
  uint64_t packed = entryPacked_;
  entryPacked_ = saved;
  Set4(h, PackSizeAt, (uint32_t)packed);
  FinishHeader(h, 0, options.badCrc);
  std::vector<uint8_t> sealed = sealHeader(h);
  patch(at, sealed.data(), sealed.size());
  blocks_.push_back({at, BlockService, (uint16_t)h.size(), packed});
  return at;
}

uint64_t ArchiveWriter::addComment(const std::string& text, bool utf16, uint8_t method,
                                  const std::string& password) {
  ServiceOptions options;
  options.name = CommentServiceName;
  options.method = method;
  options.password = password;
  std::vector<uint8_t> data;
  if (utf16) {
    options.attributes = CommentIsUtf16;
    // Each UTF-16 unit goes out low byte first.
    for (char16_t c : Utf8ToUtf16(text)) {
      data.push_back((uint8_t)c);
      data.push_back((uint8_t)(c >> 8));
    }
  } else {
    data.assign(text.begin(), text.end());
  }
  return addService(options, data);
}

uint64_t ArchiveWriter::addOldCommentBlock(const std::string& text) {
  // Built whole, checksum included, and passed through sealHeader like other headers.
  return writeHeaderedBlock(BlockOldComment, OldCommentBlock(text), 0);
}

uint64_t ArchiveWriter::addSkippedBlock(uint8_t type, const std::vector<uint8_t>& body,
                                        const std::vector<uint8_t>& added) {
  // HasAddSize and the 4-byte addSize come only with added data; the body follows them.
  std::vector<uint8_t> h = StartHeader(type, added.empty() ? 0 : HasAddSize);
  if (!added.empty()) Put4(h, (uint32_t)added.size());
  h.insert(h.end(), body.begin(), body.end());
  FinishHeader(h);
  // The added data counts as the block's data size and is written right behind the header.
  uint64_t at = writeHeaderedBlock(type, h, added.size());
  put(added.data(), added.size());
  return at;
}

uint64_t ArchiveWriter::addRawBlock(const RawBlock& block) {
  std::vector<uint8_t> h = StartHeader(block.type, block.flags);
  h.insert(h.end(), block.body.begin(), block.body.end());
  FinishHeader(h);
  // Applied after FinishHeader, so they replace the computed values; the checksum stays the one
  // taken over the real headSize unless headCrc is given too.
  if (block.headSize >= 0) Set2(h, 5, (uint32_t)block.headSize);
  if (block.headCrc >= 0) Set2(h, 0, (uint32_t)block.headCrc);
  uint64_t at = writeHeaderedBlock(block.type, h, block.after.size());
  put(block.after.data(), block.after.size());
  return at;
}

uint64_t ArchiveWriter::addEnd(const EndOptions& options) {
  std::vector<uint8_t> h = StartHeader(BlockEnd, options.flags);
  // Optional fields in fixed order: data CRC, volume number, then seven reserved zero bytes.
  if (options.flags & HasDataCrc) Put4(h, options.dataCrc);
  if (options.flags & HasVolumeNumber) Put2(h, options.volumeNumber);
  if (options.flags & ReservedTail) h.insert(h.end(), 7, 0);
  FinishHeader(h);
  return writeHeaderedBlock(BlockEnd, h, 0);
}

bool ArchiveWriter::dropLastEntry() {
  // Only the last block can be taken back, and only when it is the last entry's and no entry is
  // open.
  if (inEntry_ || solidArchive_ || blocks_.empty() || blocks_.back().offset != entryOffset_) return false;
  if (file_.isOpen()) {
    // Fails when the file already had an error or cannot be truncated.
    if (!ok() || !file_.cut(entryOffset_)) return false;
  } else {
    memory_.resize((size_t)entryOffset_);
  }
  position_ = entryOffset_;
  blocks_.pop_back();
  // Cleared so lastEntryGrew is false after the drop.
  entryCompressed_ = false;
  return true;
}
