/*
 * Cuts an already written single-file archive into volumes that each hold at most a given number
 * of bytes. Splitter::parse reads the archive header and every block header up to the end block,
 * decrypting them when headers are encrypted, and records where each block's data lies. plan then
 * packs the blocks into volumes in order, cutting entry and service data into pieces. write
 * produces every volume under a temporary name, rebuilding and resealing the headers of cut pieces
 * and closing each volume with its own end block. SplitIntoVolumes runs these steps in that order,
 * then renames the temporaries to the names VolumeNames gives.
 */
#include "kaz/volume/volume_split.h"

#include <string.h>

#include "crypt/entry_cipher.h"
#include "format/archive_blocks.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/writer/entry_encrypt.h"
#include "kaz/io/file_scan.h"
#include "kaz/volume/volume_names.h"
#include "platform/plat_files.h"
#include "platform/plat_process.h"
#include "support/byte_order.h"

namespace {

// The unit of every read and copy (1 MiB), which is also the largest single PlatRead request.
const size_t CopyChunk = 1 << 20;

// Entry and service blocks carry named data that plan may cut; every other block is placed whole.
bool IsDataBlock(uint8_t type) { return type == BlockEntry || type == BlockService; }

// A block of the source archive: its header as plain bytes and where its
// data lies in the source file.
struct SourceBlock {
  // Holds plain bytes even when headers are encrypted, trimmed to the header's stated size.
  std::vector<uint8_t> header;
  uint64_t dataAt = 0;
  uint64_t dataSize = 0;

  uint8_t type() const { return header[BlockTypeAt]; }
  uint16_t flags() const { return Load16LE(&header[FlagsAt]); }
  std::string name() const {
    if (!IsDataBlock(type())) return "a block";
    // The name follows the fixed fields, or the high size fields when LargeSizes is set.
    size_t at = (flags() & LargeSizes) ? HighSizesEnd : (size_t)EntryFixedSize;
    size_t size = Load16LE(&header[NameSizeAt]);
    // A name size that runs past the header is clamped to what remains, or to nothing at all.
    if (at + size > header.size()) size = at < header.size() ? header.size() - at : 0;
    std::string n((const char*)header.data() + at, size);
    size_t zero = n.find('\0');  // packed Unicode form: the OEM name first
    return zero == std::string::npos ? n : n.substr(0, zero);
  }
};

class SourceFile {
 public:
  ~SourceFile() {
    if (handle_ != PlatInvalidHandle) PlatClose(handle_);
  }
  // The handle is kept even when the seek fails, and the destructor still closes it.
  bool open(const std::string& path, std::string* error) {
    handle_ = PlatOpenFileU(path.c_str(), false, false);
    int64_t end = 0;
    if (handle_ == PlatInvalidHandle || !PlatSeek(handle_, 0, PlatSeekEnd, &end)) {
      *error = "cannot read " + path + ": " + LastErrorText();
      return false;
    }
    size_ = (uint64_t)end;
    return true;
  }
  uint64_t size() const { return size_; }
  // Exactly size bytes at offset, or false.
  bool readAt(uint64_t offset, void* buffer, size_t size) {
    // offset + size is compared with the size found at open, so a read past the end fails before
    // any seek.
    if (offset + size > size_ || !PlatSeek(handle_, (int64_t)offset, PlatSeekStart, nullptr)) return false;
    uint8_t* p = (uint8_t*)buffer;
    while (size > 0) {
      uint32_t want = size > CopyChunk ? (uint32_t)CopyChunk : (uint32_t)size, done = 0;
      // A read of zero bytes counts as failure, so a file that shrank cannot keep the loop
      // spinning.
      if (!PlatRead(handle_, p, want, &done) || done == 0) return false;
      p += done;
      size -= done;
    }
    return true;
  }

 private:
  PlatHandle handle_ = PlatInvalidHandle;
  uint64_t size_ = 0;
};

// The source parsed: the archive header and every block up to the end block.
struct SourceArchive {
  std::vector<uint8_t> archiveHeader;
  std::vector<SourceBlock> blocks;
  bool encryptedHeaders = false;
  bool protectInput = false;  // the headers' key derivation mode
};

size_t SealedSize(size_t headerSize, bool encrypted) {
  return encrypted ? SealedHeaderSize(headerSize) : headerSize;
}

class Splitter {
 public:
  // Holds references: the options and *error must outlive the Splitter, and fail writes its
  // reasons straight into *error.
  Splitter(const VolumeSplitOptions& options, std::string* error) : o_(options), error_(*error) {}

  bool parse(const std::string& path);
  bool plan();
  bool write(const std::vector<std::string>& names, std::vector<std::string>* temporaries);
  size_t volumeCount() const { return volumes_.size(); }

 private:
  // A slice of one source block's data placed in a volume. first and last tell whether it starts
  // or ends that data, and they decide the continuation flags partHeader sets.
  struct Piece {
    size_t block;
    uint64_t offset, length;  // within the block's data
    bool first, last;
  };
  typedef std::vector<Piece> Volume;

  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }
  bool readHeader(uint64_t* pos, SourceBlock* block);
  uint64_t volumeStart(size_t volume) const {
    // Every volume starts with the signature and a copy of the archive header; the first also
    // carries the installer module, so it has less room.
    return (volume == 0 ? o_.moduleSize : 0) + SignatureSize + a_.archiveHeader.size();
  }
  size_t sealed(size_t headerSize) const { return SealedSize(headerSize, a_.encryptedHeaders); }
  bool seal(const std::vector<uint8_t>& header, std::vector<uint8_t>* out);
  std::vector<uint8_t> partHeader(const Piece& piece, uint32_t partCrc) const;
  bool copyRange(OutputFile& out, uint64_t at, uint64_t size, uint32_t* crc);
  bool crcOfRange(uint64_t at, uint64_t size, uint32_t* crc);
  bool writeVolume(size_t v, const std::string& path);

  const VolumeSplitOptions& o_;
  std::string& error_;
  SourceFile source_;
  SourceArchive a_;
  std::vector<Volume> volumes_;
  std::vector<uint8_t> buffer_;
};

// Reads the block header at *pos and advances *pos past the header as stored: headSize bytes when
// plain, or the sealed size when encrypted.
bool Splitter::readHeader(uint64_t* pos, SourceBlock* block) {
  std::vector<uint8_t>& h = block->header;
  if (!a_.encryptedHeaders) {
    h.resize(BlockHeaderSize);
    if (!source_.readAt(*pos, h.data(), h.size())) return fail("the archive ends inside a block header");
    size_t headSize = Load16LE(&h[HeadSizeAt]);
    // headSize is the full header length and cannot be shorter than the fixed part it was read
    // from.
    if (headSize < (size_t)BlockHeaderSize) return fail("a damaged block header");
    h.resize(headSize);
    if (!source_.readAt(*pos + BlockHeaderSize, h.data() + BlockHeaderSize, headSize - BlockHeaderSize))
      return fail("the archive ends inside a block header");
    *pos += headSize;
    return true;
  }
  // Sealed layout is a salt followed by the header encrypted in whole cipher blocks. The first
  // block is decrypted alone to learn headSize, then the rest.
  uint8_t salt[HeaderSaltSize];
  uint8_t first[SealBlockSize];
  if (!source_.readAt(*pos, salt, HeaderSaltSize) || !source_.readAt(*pos + HeaderSaltSize, first, SealBlockSize))
    return fail("the archive ends inside a block header");
  EntryCipher cipher;
  SetKey(&cipher, o_.headerPassword.c_str(), salt, a_.protectInput, false);
  DecryptBlocks(&cipher, first, SealBlockSize);
  size_t headSize = Load16LE(&first[HeadSizeAt]);
  if (headSize < (size_t)BlockHeaderSize) {
    WipeCipher(&cipher);
    return fail("a block header that does not decrypt");
  }
  size_t sealed = SealedHeaderSize(headSize);
  h.assign(first, first + SealBlockSize);
  // h now holds the header padded to whole blocks past the salt; after decryption it is cut back
  // to headSize.
  h.resize(sealed - HeaderSaltSize);
  bool read = source_.readAt(*pos + HeaderSaltSize + SealBlockSize, h.data() + SealBlockSize, h.size() - SealBlockSize);
  DecryptBlocks(&cipher, h.data() + SealBlockSize, (int32_t)(h.size() - SealBlockSize));
  // The key is wiped before the read result is checked, so it is wiped on both paths.
  WipeCipher(&cipher);
  if (!read) return fail("the archive ends inside a block header");
  h.resize(headSize);
  *pos += sealed;
  return true;
}

bool Splitter::parse(const std::string& path) {
  if (!source_.open(path, &error_)) return false;
  // The archive proper starts after moduleSize bytes of installer module, which parse does not
  // examine.
  uint64_t pos = o_.moduleSize;
  uint8_t signature[SignatureSize], expected[SignatureSize];
  GetSignature(expected);
  if (!source_.readAt(pos, signature, SignatureSize) || memcmp(signature, expected, SignatureSize) != 0)
    return fail("no archive signature where the archive should start");
  pos += SignatureSize;
  SourceBlock archive;
  if (!readHeader(&pos, &archive) || archive.type() != BlockArchive) return fail("no archive header");
  a_.archiveHeader = archive.header;
  uint16_t flags = archive.flags();
  a_.encryptedHeaders = (flags & EncryptedHeaders) != 0;
  // The key derivation mode for every header comes from the archive header's encryption version,
  // read only when its flag is set and the header is long enough.
  a_.protectInput = (flags & HasEncryptVersion) && a_.archiveHeader.size() > EncryptVersionAt &&
                    ProtectsInput(a_.archiveHeader[EncryptVersionAt]);
  if (a_.encryptedHeaders && o_.headerPassword.empty()) return fail("encrypted headers without their password");
  if (a_.encryptedHeaders) InitAesTables();
  // The loop ends at the end block, which is not kept, because each volume is written with its
  // own.
  while (pos < source_.size()) {
    SourceBlock b;
    if (!readHeader(&pos, &b)) return false;
    if (b.type() == BlockEnd) break;
    if (IsDataBlock(b.type())) {
      if (b.header.size() < (size_t)EntryFixedSize) return fail("a damaged entry header");
      // The packed size is 32 bits, with a high half added under LargeSizes: a low word of 0x10
      // and a high word of 1 give 0x100000010.
      b.dataSize = Load32LE(&b.header[PackSizeAt]);
      if (b.flags() & LargeSizes) {
        if (b.header.size() < HighSizesEnd) return fail("a damaged entry header");
        b.dataSize |= (uint64_t)Load32LE(&b.header[PackSizeHighAt]) << 32;
      }
      // Cut only what kaz a wrote: whole data, checksums that hold.
      if (b.flags() & (ContinuedFromPrevious | ContinuesInNext | PartialCrc))
        return fail("the archive holds a block that cannot be cut: " + b.name());
      // Checked here because partHeader recomputes the CRC of headers it changes, which would give
      // a damaged header a valid CRC.
      if (KazHeaderCrc(b.header.data(), b.header.size()) != Load16LE(&b.header[HeadCrcAt]))
        return fail("the header of " + b.name() + " is damaged");
    } else if (b.flags() & HasAddSize) {
      // Other blocks have data only with HasAddSize, and only when the 32-bit field lies inside
      // the header.
      b.dataSize = b.header.size() >= AddSizeAt + 4 ? Load32LE(&b.header[AddSizeAt]) : 0;
    }
    b.dataAt = pos;
    pos += b.dataSize;
    if (pos > source_.size()) return fail("the archive ends inside the data of " + b.name());
    a_.blocks.push_back(b);
  }
  return true;
}

// Fills the volumes in order: each block goes where the last one ended;
// data that does not fit the volume's rest is cut there (at whole cipher
// blocks when encrypted) and goes on in the next volume. The end block's
// room is always kept free.
bool Splitter::plan() {
  const uint64_t limit = o_.volumeSize;
  // With encrypted headers the end block is sealed too, so its reserved room is the sealed size.
  const uint64_t endSize = sealed(EndBlockSize);
  volumes_.assign(1, Volume());
  uint64_t used = volumeStart(0);
  // Equality is refused as well, since it would leave no room for any block.
  if (used + endSize >= limit) {
    return fail("a volume of " + std::to_string((unsigned long long)limit) + " bytes cannot hold " +
                (o_.moduleSize ? "the installer module and " : std::string()) + "the archive headers");
  }
  for (size_t i = 0; i < a_.blocks.size(); i++) {
    const SourceBlock& b = a_.blocks[i];
    uint64_t h = sealed(b.header.size());
    // Encrypted data is cut only at multiples of 16 bytes, whole cipher blocks; plain data may be
    // cut at any byte.
    uint64_t unit = (IsDataBlock(b.type()) && (b.flags() & Encrypted)) ? 16 : 1;
    bool cuttable = IsDataBlock(b.type());
    // The installer reads the comment from the first volume alone.
    bool wholeInFirst = b.type() == BlockService && b.name() == CommentServiceName;
    uint64_t offset = 0;
    for (;;) {
      // Never negative: the first volume is checked above, later volumes start lower, and pieces
      // are sized so that used + endSize stays at or below limit.
      uint64_t room = limit - used - endSize;
      uint64_t rest = b.dataSize - offset;
      // The header and all remaining data fit, so this becomes the block's last piece, and the
      // next block continues in the same volume.
      if (h + rest <= room) {
        volumes_.back().push_back({i, offset, rest, offset == 0, true});
        used += h + rest;
        break;
      }
      // Otherwise take what fits after the header, rounded down to the unit: room 1000, header 60
      // and unit 16 give 928.
      uint64_t take = cuttable && !wholeInFirst && room > h ? (room - h) / unit * unit : 0;
      if (take > 0) {
        volumes_.back().push_back({i, offset, take, offset == 0, false});
        offset += take;
      } else if (volumes_.back().empty() || wholeInFirst) {
        if (wholeInFirst)
          return fail("the comment does not fit in the first volume of " +
                      std::to_string((unsigned long long)limit) + " bytes");
        // The bytes needed count the volume start, the header, one unit of data (or the whole rest
        // when it cannot be cut or is empty) and the end block.
        uint64_t needed = volumeStart(volumes_.size() - 1) + h + (cuttable && rest > 0 ? unit : rest) + endSize;
        return fail("a volume of " + std::to_string((unsigned long long)limit) +
                    " bytes cannot hold the headers: volume " + std::to_string(volumes_.size()) + " needs at least " +
                    std::to_string((unsigned long long)needed) + " bytes for the header of " + b.name());
      }
      // Opening the next volume resets used to its start, and the loop retries the rest of the
      // same block there.
      volumes_.push_back(Volume());
      used = volumeStart(volumes_.size() - 1);
    }
  }
  return true;
}

// Each encrypted header gets a fresh salt, stored in the clear ahead of the encrypted bytes, which
// is the layout readHeader expects.
bool Splitter::seal(const std::vector<uint8_t>& header, std::vector<uint8_t>* out) {
  if (!a_.encryptedHeaders) {
    *out = header;
    return true;
  }
  // Zero-filled to the sealed size, so any padding past the header is zero before encryption.
  out->assign(sealed(header.size()), 0);
  if (!MakeSalt(out->data())) return fail("the system's random source gave no salt");
  memcpy(out->data() + HeaderSaltSize, header.data(), header.size());
  EntryEncryptor e;
  SetEncryptKey(&e, o_.headerPassword.c_str(), out->data(), a_.protectInput);
  EncryptBlocks(&e, out->data() + HeaderSaltSize, (int32_t)(out->size() - HeaderSaltSize));
  WipeEncryptor(&e);
  return true;
}

std::vector<uint8_t> Splitter::partHeader(const Piece& piece, uint32_t partCrc) const {
  std::vector<uint8_t> h = a_.blocks[piece.block].header;
  // Non-data blocks and uncut data blocks come back exactly as read, CRC included.
  if (!IsDataBlock(h[BlockTypeAt]) || (piece.first && piece.last)) return h;
  uint16_t flags = Load16LE(&h[FlagsAt]);
  if (!piece.first) flags |= ContinuedFromPrevious;
  if (!piece.last) flags |= ContinuesInNext;
  Store16LE(&h[FlagsAt], flags);
  // The pack size fields now state this piece's length; the high half exists only under
  // LargeSizes.
  Store32LE(&h[PackSizeAt], (uint32_t)piece.length);
  if (flags & LargeSizes) Store32LE(&h[PackSizeHighAt], (uint32_t)(piece.length >> 32));
  // The last part keeps the whole entry's CRC, which the reader checks
  // after decoding; the others carry their packed data's.
  if (!piece.last) Store32LE(&h[FileCrcAt], partCrc);
  // The header CRC is recomputed last, over the changed flags, sizes and data CRC.
  Store16LE(&h[HeadCrcAt], KazHeaderCrc(h.data(), h.size()));
  return h;
}

// Used for pieces that are not last, whose header must carry their data's CRC before that data is
// written.
bool Splitter::crcOfRange(uint64_t at, uint64_t size, uint32_t* crc) {
  buffer_.resize(CopyChunk);
  while (size > 0) {
    size_t n = size > CopyChunk ? CopyChunk : (size_t)size;
    if (!source_.readAt(at, buffer_.data(), n)) return fail("read error in the archive being cut");
    *crc = KazCrc32(*crc, buffer_.data(), n);
    at += n;
    size -= n;
  }
  return true;
}

bool Splitter::copyRange(OutputFile& out, uint64_t at, uint64_t size, uint32_t* crc) {
  buffer_.resize(CopyChunk);
  while (size > 0) {
    size_t n = size > CopyChunk ? CopyChunk : (size_t)size;
    if (!source_.readAt(at, buffer_.data(), n)) return fail("read error in the archive being cut");
    // crc is optional: the module copy passes none, since the volume CRC covers packed data only.
    if (crc) *crc = KazCrc32(*crc, buffer_.data(), n);
    out.put(buffer_.data(), n);
    at += n;
    size -= n;
  }
  return true;
}

bool Splitter::writeVolume(size_t v, const std::string& path) {
  OutputFile out;
  if (!out.create(path)) return fail("cannot create " + path + ": " + out.error());
  // Only the first volume carries the installer module, copied byte for byte from the start of the
  // source.
  if (v == 0 && !copyRange(out, 0, o_.moduleSize, nullptr)) return false;
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  out.put(signature, sizeof signature);

  std::vector<uint8_t> archive = a_.archiveHeader;
  // Every volume's archive header is flagged as a volume; only the first gets FirstVolume, and
  // NewVolumeNaming marks the partN naming scheme.
  uint16_t flags = (uint16_t)(Load16LE(&archive[FlagsAt]) | VolumeArchive);
  if (v == 0) flags |= FirstVolume;
  if (!o_.numberedExtension) flags |= NewVolumeNaming;
  Store16LE(&archive[FlagsAt], flags);
  // With OldStyleComment the header CRC covers only ShortHeaderSize bytes.
  size_t checked = (flags & OldStyleComment) ? ShortHeaderSize : archive.size();
  Store16LE(&archive[HeadCrcAt], KazHeaderCrc(archive.data(), checked));
  out.put(archive);

  // What the end block's dataCrc covers: the packed data of this volume.
  uint32_t volumeCrc = 0xFFFFFFFF;
  std::vector<uint8_t> sealedHeader;
  for (const Piece& piece : volumes_[v]) {
    const SourceBlock& b = a_.blocks[piece.block];
    uint32_t partCrc = 0xFFFFFFFF;
    // Pieces that are not last are read twice, once for their CRC and once to copy; last pieces
    // keep the entry's CRC and are read once.
    if (!piece.last && !crcOfRange(b.dataAt + piece.offset, piece.length, &partCrc)) return false;
    if (!seal(partHeader(piece, ~partCrc), &sealedHeader)) return false;
    out.put(sealedHeader);
    if (!copyRange(out, b.dataAt + piece.offset, piece.length, &volumeCrc)) return false;
  }

  bool last = v + 1 == volumes_.size();
  std::vector<uint8_t> end(EndBlockSize, 0);
  end[BlockTypeAt] = BlockEnd;
  // Every volume but the last sets NextVolume, so the reader goes on to the next name.
  Store16LE(&end[FlagsAt], (uint16_t)((last ? 0 : NextVolume) | HasDataCrc | HasVolumeNumber));
  Store16LE(&end[HeadSizeAt], (uint16_t)EndBlockSize);
  Store32LE(&end[DataCrcAt], ~volumeCrc);
  // Volume numbers count from 0.
  Store16LE(&end[VolumeNumberAt], (uint16_t)v);
  Store16LE(&end[HeadCrcAt], KazHeaderCrc(end.data(), end.size()));
  if (!seal(end, &sealedHeader)) return false;
  out.put(sealedHeader);
  if (!out.close()) return fail("cannot write " + path + ": " + out.error());
  return true;
}

bool Splitter::write(const std::vector<std::string>& names, std::vector<std::string>* temporaries) {
  for (size_t v = 0; v < volumes_.size(); v++) {
    // Not the name kaz a writes the whole archive under: with numbered
    // extensions the first volume has the archive's own name.
    temporaries->push_back(names[v] + ".vol" + std::to_string((unsigned long long)PlatProcessId()));
    // The name is recorded before writing, so even the volume that failed is listed for
    // SplitIntoVolumes to remove.
    if (!writeVolume(v, temporaries->back())) return false;
  }
  return true;
}

}  // namespace

// Reads a decimal count with an optional single unit letter k, m or g in either case, meaning
// powers of 1024: 700m is 700 << 20. No digits, zero, any other trailing text or a value that
// overflows is refused.
bool ParseVolumeSize(const std::string& text, uint64_t* size) {
  uint64_t n = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
    // Past this bound n * 10 + 9 could wrap around 64 bits.
    if (n > (~0ull - 9) / 10) return false;
    n = n * 10 + (uint64_t)(text[i] - '0');
  }
  if (i == 0) return false;
  int shift = 0;
  if (i + 1 == text.size()) {
    // Setting bit 0x20 lowercases an ASCII letter, so K, M and G work too.
    char unit = (char)(text[i] | 0x20);
    shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : -1;
    if (shift < 0) return false;
  } else if (i != text.size()) {
    return false;
  }
  // n above ~0 >> shift would lose high bits when shifted.
  if (n == 0 || n > (~0ull >> shift)) return false;
  *size = n << shift;
  return true;
}

// Volumes are renamed from their temporary names only after all of them are written. written holds
// the final names on success and is emptied on failure, after the files are removed.
bool SplitIntoVolumes(const std::string& source, const std::string& archive, const VolumeSplitOptions& options,
                      std::vector<std::string>* written, std::string* error) {
  written->clear();
  Splitter splitter(options, error);
  std::vector<std::string> names, temporaries;
  // Short-circuits, so names are made only once plan knows how many volumes there are.
  bool ok = splitter.parse(source) && splitter.plan() &&
            VolumeNames(archive, options.numberedExtension, splitter.volumeCount(), &names, error) &&
            splitter.write(names, &temporaries);
  for (size_t v = 0; ok && v < temporaries.size(); v++) {
    std::string why;
    // Renames in volume order; after the first failure the remaining volumes stay temporaries and
    // are removed below.
    if (!RenameReplacing(temporaries[v], names[v], &why)) {
      *error = "cannot create " + names[v] + ": " + why;
      ok = false;
      break;
    }
    written->push_back(names[v]);
  }
  if (!ok) {
    // The loop also tries the temporaries already renamed; the loop over written then removes
    // those volumes under their final names.
    for (const std::string& t : temporaries) RemoveFile(t);
    for (const std::string& w : *written) RemoveFile(w);
    written->clear();
  }
  return ok;
}
