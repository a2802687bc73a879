/*
 * Reads a PE file's headers into offsets and a section list, then edits the bytes in place through
 * them. parse() must succeed before any other member is used: it stores where the optional header,
 * data directories and section table lie, and checks each bound the later members rely on without
 * checking again. directory, sectionOf and imageEnd answer questions about the image.
 * removeCertificates and replaceResources change the bytes and keep the headers and sections_ in
 * step. PrepareModule calls updateChecksum after them, since the checksum covers every byte.
 */
#include "kaz/pe/pe_image.h"

#include "kaz/pe/pe_bytes.h"

namespace kazpe {

namespace {

// Where the headers keep what kaz reads or writes.
enum : size_t {
  DosHeaderSize = 64,
  PeOffsetAt = 0x3C,       // in the DOS header
  CoffHeaderSize = 20,     // after the 4-byte "PE\0\0"
  SectionCountAt = 2,      // in the COFF header
  OptionalSizeAt = 16,
  // In the optional header, at the same place in both kinds.
  InitializedDataAt = 8,
  SectionAlignmentAt = 32,
  FileAlignmentAt = 36,
  ImageSizeAt = 56,
  HeadersSizeAt = 60,
  ChecksumAt = 64,
  // Where the two kinds differ: the count of data directories, and the
  // directories after it.
  DirectoryCountAt32 = 92,
  DirectoryCountAtPlus = 108,
  SectionHeaderSize = 40,
  DirectoryEntrySize = 8,
  DebugEntrySize = 28,     // a debug directory entry
  DebugAddressAt = 20,     // its data's address and file offset
  DebugPointerAt = 24,
};
enum : uint16_t { MagicPe32 = 0x10B, MagicPePlus = 0x20B };
enum : uint32_t {
  MaxSections = 96,          // what the system loads
  MaxDirectories = 16,
  InitializedData = 0x40,    // section flag: counted in the initialized data size
  SmallestCertificateTable = 8,  // one entry's length, revision and type
};

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

bool Refuse(std::string* why, const std::string& reason) {
  *why = reason;
  return false;
}

}  // namespace

bool LooksLikePe(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < DosHeaderSize || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  uint32_t pe = Get32(&bytes[PeOffsetAt]);
  // pe <= size - 4 keeps all four signature bytes inside the file; size is at least 64 here, so
  // the subtraction cannot wrap.
  return pe <= bytes.size() - 4 && bytes[pe] == 'P' && bytes[pe + 1] == 'E' && bytes[pe + 2] == 0 && bytes[pe + 3] == 0;
}

bool PeImage::parse(std::vector<uint8_t> bytes, std::string* why) {
  // The bytes are kept even when parsing fails, so a caller can still take them back through
  // mutableBytes.
  bytes_.swap(bytes);
  sections_.clear();
  if (!LooksLikePe(bytes_)) return Refuse(why, "it is not a Windows program");
  size_t size = bytes_.size();
  // LooksLikePe bounded the 32-bit offset by the file size, so adding 4 in size_t cannot overflow.
  size_t coff = (size_t)Get32(&bytes_[PeOffsetAt]) + 4;
  if (coff + CoffHeaderSize > size) return Refuse(why, "its headers are cut short");
  uint32_t sectionCount = Get16(&bytes_[coff + SectionCountAt]);
  uint32_t optionalSize = Get16(&bytes_[coff + OptionalSizeAt]);
  optionalHeader_ = coff + CoffHeaderSize;
  sectionTable_ = optionalHeader_ + optionalSize;
  // At least the 2-byte magic must fit in the optional header.
  if (optionalSize < 2 || sectionTable_ > size) return Refuse(why, "its headers are cut short");
  uint16_t magic = Get16(&bytes_[optionalHeader_]);
  if (magic != MagicPe32 && magic != MagicPePlus) return Refuse(why, "it is neither a 32-bit nor a 64-bit program");
  plus_ = magic == MagicPePlus;
  size_t countAt = plus_ ? DirectoryCountAtPlus : DirectoryCountAt32;
  // The header must reach past the directory count itself.
  if (optionalSize < countAt + 4) return Refuse(why, "its optional header is too short");
  directoryCount_ = optional32(countAt);
  directories_ = optionalHeader_ + countAt + 4;
  // At most 16 directories, all before the section table, so directory() and setDirectory() read
  // them without further bounds checks.
  if (directoryCount_ > MaxDirectories || directories_ + (size_t)directoryCount_ * DirectoryEntrySize > sectionTable_)
    return Refuse(why, "its data directories do not fit its optional header");
  fileAlignment_ = optional32(FileAlignmentAt);
  sectionAlignment_ = optional32(SectionAlignmentAt);
  headersSize_ = optional32(HeadersSizeAt);
  // AlignUp relies on powers of two; a section alignment below the file alignment is refused with
  // the same reason.
  if (!IsPowerOfTwo(fileAlignment_) || !IsPowerOfTwo(sectionAlignment_) || sectionAlignment_ < fileAlignment_)
    return Refuse(why, "its alignments are not powers of two");
  // The section table must end within headersSize, and headersSize within the file, so the loop
  // below reads every header without further checks.
  if (sectionCount == 0 || sectionCount > MaxSections ||
      sectionTable_ + (size_t)sectionCount * SectionHeaderSize > headersSize_ || headersSize_ > size)
    return Refuse(why, "its section table does not fit its headers");
  for (uint32_t i = 0; i < sectionCount; i++) {
    const uint8_t* h = &bytes_[sectionTable_ + i * SectionHeaderSize];
    Section s;
    for (int c = 0; c < 8 && h[c]; c++) s.name += (char)h[c];
    s.virtualSize = Get32(h + 8);
    s.virtualAddress = Get32(h + 12);
    s.rawSize = Get32(h + 16);
    s.rawPointer = Get32(h + 20);
    s.characteristics = Get32(h + 36);
    // A section with no file data may have any rawPointer; one with data must end inside the file.
    if (s.rawSize && (uint64_t)s.rawPointer + s.rawSize > size)
      return Refuse(why, "its section " + s.name + " runs past the end of the file");
    // Strictly rising addresses let replaceResources treat the sections after index r as the ones
    // behind the resources.
    if (!sections_.empty() && s.virtualAddress <= sections_.back().virtualAddress)
      return Refuse(why, "its sections are not in address order");
    sections_.push_back(s);
  }
  return true;
}

uint32_t PeImage::optional32(size_t at) const { return Get32(&bytes_[optionalHeader_ + at]); }
void PeImage::setOptional32(size_t at, uint32_t value) { Set32(&bytes_[optionalHeader_ + at], value); }

Directory PeImage::directory(uint32_t index) const {
  Directory d;
  if (index >= directoryCount_) return d;
  d.address = Get32(&bytes_[directories_ + index * DirectoryEntrySize]);
  d.size = Get32(&bytes_[directories_ + index * DirectoryEntrySize + 4]);
  return d;
}

void PeImage::setDirectory(uint32_t index, Directory value) {
  if (index >= directoryCount_) return;  // only ever cleared or moved, and then it exists
  Set32(&bytes_[directories_ + index * DirectoryEntrySize], value.address);
  Set32(&bytes_[directories_ + index * DirectoryEntrySize + 4], value.size);
}

void PeImage::storeSection(size_t index) {
  uint8_t* h = &bytes_[sectionTable_ + index * SectionHeaderSize];
  const Section& s = sections_[index];
  Set32(h + 8, s.virtualSize);
  Set32(h + 12, s.virtualAddress);
  Set32(h + 16, s.rawSize);
  Set32(h + 20, s.rawPointer);
}

int PeImage::sectionOf(uint32_t address) const {
  for (size_t i = 0; i < sections_.size(); i++) {
    const Section& s = sections_[i];
    // A section whose virtualSize is 0 is measured by its raw size. The subtraction comes after
    // the lower bound is checked, so it cannot wrap.
    uint32_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
    if (address >= s.virtualAddress && address - s.virtualAddress < extent) return (int)i;
  }
  return -1;
}

uint64_t PeImage::imageEnd() const {
  // Starting at the headers' size means a file whose sections hold no file data still ends after
  // its headers.
  uint64_t end = headersSize_;
  for (const Section& s : sections_)
    if (s.rawSize && (uint64_t)s.rawPointer + s.rawSize > end) end = (uint64_t)s.rawPointer + s.rawSize;
  return end;
}

uint32_t PeChecksum(const uint8_t* data, size_t size, size_t checksumAt) {
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    // For i below checksumAt, i - checksumAt wraps to a huge value, so only the four bytes from
    // checksumAt on read as zero: with checksumAt 0xD8, bytes 0xD8 to 0xDB. An odd last byte is
    // summed with a zero high byte.
    uint32_t lo = i - checksumAt < 4 ? 0 : data[i];
    uint32_t hi = i + 1 >= size || i + 1 - checksumAt < 4 ? 0 : data[i + 1];
    sum += lo | hi << 8;
    // Folding the carry after each word keeps sum below 0x20000, so it never overflows.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The final fold leaves a 16-bit sum, to which the file's length is added.
  return (uint32_t)(sum + size);
}

uint32_t PeImage::checksum() const { return optional32(ChecksumAt); }

void PeImage::updateChecksum() {
  setOptional32(ChecksumAt, PeChecksum(bytes_.data(), bytes_.size(), optionalHeader_ + ChecksumAt));
}

bool PeImage::removeCertificates(bool* removed, std::string* why) {
  *removed = false;
  Directory table = directory(DirSecurity);
  // An all-zero directory means the file is unsigned and nothing changes.
  if (table.address == 0 && table.size == 0) return true;
  // The table must lie wholly behind the sections' data, where erasing it moves nothing any header
  // refers to; bytes after it move down to close the gap.
  if (table.size < SmallestCertificateTable || table.address < imageEnd() ||
      (uint64_t)table.address + table.size > bytes_.size())
    return Refuse(why, "its certificate table lies outside the file");
  bytes_.erase(bytes_.begin() + table.address, bytes_.begin() + table.address + table.size);
  setDirectory(DirSecurity, Directory());
  *removed = true;
  return true;
}

bool PeImage::replaceResources(const std::vector<uint8_t>& data, std::string* why) {
  Directory resources = directory(DirResources);
  int found = resources.size ? sectionOf(resources.address) : -1;
  if (found < 0) return Refuse(why, "it has no resources");
  size_t r = (size_t)found;
  Section old = sections_[r];
  // The tree must start its section and the section must have file data, so that the section can
  // be swapped as a whole.
  if (resources.address != old.virtualAddress || old.rawSize == 0)
    return Refuse(why, "its resources do not fill a section of their own");
  // Certificates must already be gone, because their table is a file offset that moving bytes
  // would break.
  if (directory(DirSecurity).size) return Refuse(why, "it is signed");
  // What lies behind the resources must be movable: base relocations
  // describe places in other sections and nothing points into them but
  // their directory. Any other section there, or another directory that
  // points into the resources or behind them, keeps kaz from moving it.
  for (size_t j = r + 1; j < sections_.size(); j++) {
    // Base relocations lie in a single section, so this passes for at most one section after the
    // resources, and only if that section holds them; its file data must also start after the
    // resource data.
    Directory relocations = directory(DirBaseRelocations);
    if (relocations.size == 0 || sectionOf(relocations.address) != (int)j)
      return Refuse(why, "its resource section is followed by section " + sections_[j].name +
                             ", which kaz cannot move");
    if (sections_[j].rawSize && sections_[j].rawPointer < (uint64_t)old.rawPointer + old.rawSize)
      return Refuse(why, "its sections are not in file order");
  }
  // Every other directory must point before the resource section, since nothing here would rewrite
  // it; one outside all sections (-1) is let through.
  for (uint32_t d = 0; d < directoryCount_; d++) {
    Directory other = directory(d);
    if (d == DirResources || d == DirSecurity || d == DirBaseRelocations || other.size == 0) continue;
    int in = sectionOf(other.address);
    if (in >= (int)r) return Refuse(why, "its data directory " + std::to_string(d) + " points into the resources or behind them");
  }
  Directory debug = directory(DirDebug);
  if (debug.size) {
    // Debug data is found by file offset as well as by address.
    int in = sectionOf(debug.address);
    if (in < 0) return Refuse(why, "its debug directory lies outside its sections");
    const Section& s = sections_[in];
    // The debug directory's file offset within its section, which must hold it whole.
    uint64_t at = (uint64_t)s.rawPointer + (debug.address - s.virtualAddress);
    if (at + debug.size > (uint64_t)s.rawPointer + s.rawSize) return Refuse(why, "its debug directory is cut short");
    // Each whole 28-byte entry is checked and a trailing partial entry is ignored. Data with no
    // address counts only by its file pointer, and that pointer must lie before the resource
    // section's file data.
    for (uint64_t e = 0; e + DebugEntrySize <= debug.size; e += DebugEntrySize) {
      const uint8_t* entry = &bytes_[at + e];
      uint32_t address = Get32(entry + DebugAddressAt), pointer = Get32(entry + DebugPointerAt);
      if ((address && sectionOf(address) >= (int)r) || pointer >= old.rawPointer)
        return Refuse(why, "its debug data lies in the resources or behind them");
    }
  }

  // Example: 0x1234 bytes with file alignment 0x200 give newRawSize 0x1400; over an old rawSize of
  // 0x1000, rawDelta is 0x400.
  uint64_t newRawSize = AlignUp(data.size(), fileAlignment_);
  // The resource section's new end in memory: with address 0x5000, 0x1234 bytes and alignment
  // 0x1000 it is 0x7000.
  uint64_t newVirtualEnd = AlignUp((uint64_t)old.virtualAddress + data.size(), sectionAlignment_);
  if (newVirtualEnd > 0x7FFFFFFF || newRawSize > 0x7FFFFFFF)
    return Refuse(why, "its resources would be too large");
  int64_t rawDelta = (int64_t)newRawSize - old.rawSize;
  // How far the following section moves in memory: with it at 0x6000 and newVirtualEnd 0x7000 it
  // moves 0x1000. It is negative when the resources shrink.
  int64_t virtualDelta = r + 1 < sections_.size() ? (int64_t)newVirtualEnd - sections_[r + 1].virtualAddress : 0;

  std::vector<uint8_t> out;
  out.reserve(bytes_.size() + (size_t)(rawDelta > 0 ? rawDelta : 0));
  // The new file is built from the bytes before the resources, then the new data padded with zeros
  // to newRawSize, then everything after the old section's file data, overlay included, shifted by
  // rawDelta.
  out.insert(out.end(), bytes_.begin(), bytes_.begin() + old.rawPointer);
  out.insert(out.end(), data.begin(), data.end());
  out.resize((size_t)(old.rawPointer + newRawSize), 0);
  out.insert(out.end(), bytes_.begin() + old.rawPointer + old.rawSize, bytes_.end());
  bytes_.swap(out);

  // virtualSize records the exact data size; rawSize stays aligned.
  sections_[r].virtualSize = (uint32_t)data.size();
  sections_[r].rawSize = (uint32_t)newRawSize;
  storeSection(r);
  for (size_t j = r + 1; j < sections_.size(); j++) {
    sections_[j].virtualAddress = (uint32_t)(sections_[j].virtualAddress + virtualDelta);
    // Sections without file data keep their rawPointer.
    if (sections_[j].rawSize) sections_[j].rawPointer = (uint32_t)(sections_[j].rawPointer + rawDelta);
    storeSection(j);
  }
  if (r + 1 < sections_.size()) {
    Directory relocations = directory(DirBaseRelocations);
    // The relocation directory moves with the section that holds it.
    relocations.address = (uint32_t)(relocations.address + virtualDelta);
    setDirectory(DirBaseRelocations, relocations);
  }
  setDirectory(DirResources, Directory{old.virtualAddress, (uint32_t)data.size()});
  const Section& last = sections_.back();
  // The image size is recomputed from the last section's end, rounded up to the section alignment.
  setOptional32(ImageSizeAt, (uint32_t)AlignUp((uint64_t)last.virtualAddress +
                                                   (last.virtualSize ? last.virtualSize : last.rawSize),
                                               sectionAlignment_));
  // The initialized data size changes by the raw growth only when the resource section counts in
  // it.
  if (old.characteristics & InitializedData)
    setOptional32(InitializedDataAt, (uint32_t)(optional32(InitializedDataAt) + rawDelta));
  return true;
}

}  // namespace kazpe
