// Shared pieces of the archive reader tests: archives are built at run time
// with the archiver's writer, saved into a scratch folder and opened with
// the reader under the test front end.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "support/reporting.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/io/kaz_text.h"
#include "support/code_pages.h"
#include "support/crc32.h"

typedef std::vector<uint8_t> Bytes;

// 2021-06-15 10:20:30 in DOS form.
const uint32_t SomeDosTime = ((2021 - 1980) << 25) | (6 << 21) | (15 << 16) | (10 << 11) | (20 << 5) | (30 / 2);

inline EntryOptions FileEntry(const std::string& name) {
  EntryOptions e;
  e.name = name;
  e.dosTime = SomeDosTime;
  return e;
}

// Signature and a plain archive header: the start of most fixtures.
inline void StartArchive(ArchiveWriter& w, const ArchiveOptions& options = ArchiveOptions()) {
  w.writeSignature();
  w.writeArchiveHeader(options);
}

// Sets a 1-, 2- or 4-byte field of the block header at blockOffset and
// makes its checksum right again (over the first checkedBytes, or all).
inline void SetHeaderField(Bytes& bytes, size_t blockOffset, size_t field, uint32_t value, int width,
                           size_t checkedBytes = 0) {
  for (int i = 0; i < width; i++) bytes[blockOffset + field + i] = (uint8_t)(value >> (8 * i));
  size_t headSize = bytes[blockOffset + 5] | (bytes[blockOffset + 6] << 8);
  size_t n = checkedBytes ? checkedBytes : headSize;
  uint16_t crc = KazHeaderCrc(bytes.data() + blockOffset, n);
  bytes[blockOffset] = (uint8_t)crc;
  bytes[blockOffset + 1] = (uint8_t)(crc >> 8);
}

class ReaderTest : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;
  ArchiveReader reader;
  std::string path;

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
    InitLeadByteTable();
  }
  void TearDown() override {
    reader.close();
    WithTestFrontEnd::TearDown();
  }

  std::string save(const Bytes& bytes, const std::string& name = "test.kaz") {
    path = scratch.file(name);
    ScratchFolder::Write(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  // The way the installer's comment reader opens an archive.
  bool openArchive(const Bytes& bytes) { return reader.open(save(bytes).c_str(), nullptr); }
  // The way the extraction driver opens one: a bad archive header is tolerated.
  bool openTolerant(const Bytes& bytes) {
    if (!reader.openReporting(save(bytes).c_str(), nullptr)) return false;
    return reader.checkArchive(true);
  }
  std::vector<std::string> errors() const { return TestUi.texts(LogErrorStyle); }
  int exitCode() const { return Errors.exitCode; }
  // Reads headers until the next entry; false at the end.
  bool nextEntry() {
    for (;;) {
      if (reader.readNextHeader() == 0) return false;
      if (reader.currentType == BlockEntry) {
        reader.skipBlock();
        return true;
      }
      reader.skipBlock();
    }
  }
  std::string comment() {
    GrowableArray<uint8_t> text;
    if (!reader.fetchComment(&text)) return "<none>";
    return std::string((const char*)text.data, (size_t)text.size);
  }
};

inline std::string HeaderCorrupt(const std::string& name) { return "The file \"" + name + "\" header is corrupt"; }
const char UnknownFormat[] = "The archive is either in unknown format or damaged";
const char ArchiveHeaderCorrupt[] = "The archive header is corrupt";
const char UnexpectedEnd[] = "Unexpected end of archive";

// UTF-16 text as the reader keeps it, from UTF-8.
inline std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8); }
inline std::u16string Wide(const WChar* w) { return std::u16string((const char16_t*)w); }
