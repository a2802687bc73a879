// A Windows program's file (PE32 for x86, PE32+ for x64) as kaz edits a
// module before an archive is appended to it: the headers located, the
// sections and data directories read and written, the checksum, the
// certificate table of a signed file, and the resource section replaced by
// one of another size.
//
// Every position taken from the file is checked against the file's size
// before it is used: a damaged module is refused with a reason, never read
// past. The bytes after the last section (the overlay: a localization block,
// an earlier signature) are kept where they belong when the image changes
// size.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace kazpe {

// Data directories kaz reads or changes.
enum : uint32_t {
  DirResources = 2,
  DirSecurity = 4,  // the certificate table: a file offset, not an address
  DirBaseRelocations = 5,
  DirDebug = 6,
};

struct Section {
  std::string name;  // up to 8 characters
  uint32_t virtualSize = 0, virtualAddress = 0;
  uint32_t rawSize = 0, rawPointer = 0;
  uint32_t characteristics = 0;
};

struct Directory {
  uint32_t address = 0, size = 0;
};

class PeImage {
 public:
  // Takes the file's bytes; false, with the reason, when they are no
  // program kaz can edit safely.
  bool parse(std::vector<uint8_t> bytes, std::string* why);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& mutableBytes() { return bytes_; }
  bool isPlus() const { return plus_; }
  const std::vector<Section>& sections() const { return sections_; }
  uint32_t fileAlignment() const { return fileAlignment_; }
  uint32_t sectionAlignment() const { return sectionAlignment_; }

  Directory directory(uint32_t index) const;
  void setDirectory(uint32_t index, Directory value);
  // The section an address lies in, or -1.
  int sectionOf(uint32_t address) const;
  // Where the sections' data ends in the file: appended bytes start here.
  uint64_t imageEnd() const;

  // The checksum field recomputed over the whole file.
  void updateChecksum();
  uint32_t checksum() const;

  // Removes the certificate table of a signed file and clears its
  // directory; *removed says whether there was one. False when the
  // directory points outside the file.
  bool removeCertificates(bool* removed, std::string* why);

  // Puts data (built for the section's address) in place of the resource
  // section's contents. The section grows or shrinks; sections behind it
  // move when kaz knows every reference into them (the base relocations,
  // which nothing else points at); anything else behind it is refused.
  bool replaceResources(const std::vector<uint8_t>& data, std::string* why);

 private:
  uint32_t optional32(size_t at) const;
  void setOptional32(size_t at, uint32_t value);
  void storeSection(size_t index);

  std::vector<uint8_t> bytes_;
  bool plus_ = false;
  size_t optionalHeader_ = 0;   // offset of the optional header
  size_t sectionTable_ = 0;
  size_t directories_ = 0;      // offset of the data directories
  uint32_t directoryCount_ = 0;
  uint32_t fileAlignment_ = 0, sectionAlignment_ = 0;
  uint32_t headersSize_ = 0;
  std::vector<Section> sections_;
};

// The checksum of a program's file: 16-bit words summed with their carries
// folded back, the checksum field itself counted as zero, plus the length.
uint32_t PeChecksum(const uint8_t* data, size_t size, size_t checksumAt);

// "MZ" and a "PE" header where the DOS header says: the file is a Windows
// program (parse() then says whether kaz can edit it).
bool LooksLikePe(const std::vector<uint8_t>& bytes);

}  // namespace kazpe
