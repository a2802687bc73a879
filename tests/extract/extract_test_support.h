// Shared by the extraction tests: archives built at run time with the
// archiver's writer, extracted into a fresh folder with the test front end.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "kaz/writer/archive_writer.h"

namespace fs = std::filesystem;

// 2021-03-04 05:06:06, a DOS date and time.
const uint32_t SampleDosTime = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11) | (6u << 5) | 3u;

// Entry flags and block types, as the archive stores them.
enum : uint16_t {
  FlagEncrypted = 0x0004,
  FlagVersionedName = 0x0800,
  FlagSolidArchive = 0x0008,
};

inline std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    s[i] = (char)('a' + (seed >> 24) % 7);  // compressible, not trivial
  }
  return s;
}

inline EntryOptions FileEntry(const std::string& name, uint8_t method = 0x30,
                              uint32_t attributes = 0x20) {
  EntryOptions e;
  e.name = name;
  e.method = method;
  e.attributes = attributes;
  e.dosTime = SampleDosTime;
  return e;
}

inline EntryOptions FolderEntry(const std::string& name, uint32_t attributes = 0x10) {
  EntryOptions e = FileEntry(name, 0x30, attributes);
  e.folder = true;
  return e;
}

inline void StartArchive(ArchiveWriter& w, uint16_t flags = 0) {
  w.writeSignature();
  ArchiveOptions options;
  options.flags = flags;
  w.writeArchiveHeader(options);
}

// A whole archive of one entry.
template <typename Data>
void OneEntryArchive(ArchiveWriter& w, const EntryOptions& entry, const Data& data) {
  StartArchive(w);
  w.addEntry(entry, data);
  w.addEnd();
}

inline std::string ReadPath(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WritePath(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every path below root, relative and with '/' separators, in UTF-8.
inline std::set<std::string> TreeOf(const fs::path& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root).generic_u8string();
    out.insert(it->is_directory() ? rel + "/" : rel);
  }
  return out;
}

// The writer's bytes in a file, extracted with the installer's driver into
// the folder dest below the scratch folder.
class ExtractFixture : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;
  fs::path dest;
  std::string archivePath;
  bool restoreSecurity = false;  // as the installer: security descriptors are applied

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    dest = scratch.path() / "dest";
    fs::create_directories(dest);
    archivePath = scratch.file("test.kaz");
  }

  // The next case of a table starts as a test does: the test front end
  // as new, an empty destination.
  void freshCase() {
    TestUi.reset();
    TestUi.install();
    // A case may leave read-only files, which Windows does not remove.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dest, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(dest);
    fs::create_directories(dest);
  }

  void save(const std::vector<uint8_t>& bytes) {
    std::ofstream out(archivePath, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }

  // Runs the extraction (or the test run) in dest; returns the exit code.
  int extract(bool testOnly = false);
  int extract(const ArchiveWriter& w, bool testOnly = false) {
    save(w.bytes());
    return extract(testOnly);
  }

  fs::path at(const std::string& utf8) const { return dest / fs::u8path(utf8); }
  bool exists(const std::string& utf8) const {
    std::error_code ec;
    return fs::exists(at(utf8), ec);
  }
  std::string contents(const std::string& utf8) const { return ReadPath(at(utf8)); }
  bool logged(const std::string& text) const {
    for (const LoggedLine& l : TestUi.lines)
      if (l.text == text) return true;
    return false;
  }
};
