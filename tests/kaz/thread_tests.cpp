// kaz a -T: files packed side by side give the archive one thread gives,
// and -m5 never packs a file larger than -m4 does.
#include <map>

#include "common/test_front_end.h"
#include "kaz/cli/cmd_add.h"
#include "kaz/cli/cmd_list.h"
#include "kaz_test_util.h"
#include "support/code_pages.h"
#include "support/crc32.h"

namespace {

// Bytes of a kind: text from a small vocabulary, noise, or x86-like code
// (call opcodes with nearby targets), each seeded.
std::string Make(char kind, size_t size, uint32_t seed) {
  static const char* const words[] = {"alpha ", "beta ", "gamma\n", "delta ", "install ", "setup ", "file ", "x "};
  std::string s;
  while (s.size() < size) {
    seed = seed * 1103515245 + 12345;
    uint32_t r = seed >> 8;
    if (kind == 't') {
      s += words[r % 8];
    } else if (kind == 'n') {
      s += (char)r;
    } else {
      const char op[] = {'\x48', '\x89', '\xC7', '\xE8'};
      s.append(op, 4);
      uint32_t target = 0x1000 + (r % 64) * 16 - (uint32_t)s.size();
      for (int k = 0; k < 4; k++) s += (char)(target >> (8 * k));
    }
  }
  s.resize(size);
  return s;
}

struct TreeCase {
  const char* name;
  char kind;
  size_t size;
};

// Many small files beside a few larger ones, so that workers finish out of
// order; the larger ones long enough for -m5 to try every coder.
const TreeCase Files[] = {
    {"a/notes.txt", 't', 40000},  {"a/code.bin", 'c', 120000}, {"a/noise.bin", 'n', 30000},
    {"b/empty", 't', 0},          {"b/one.txt", 't', 1},       {"b/mixed.bin", 'c', 50000},
    {"c/0.txt", 't', 700},        {"c/1.txt", 't', 1500},      {"c/2.bin", 'n', 900},
    {"c/3.txt", 't', 3000},       {"c/4.bin", 'c', 2500},      {"c/5.txt", 't', 90000},
};

class ThreadTest : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
    InitLeadByteTable();
    uint32_t seed = 1;
    for (const TreeCase& f : Files) {
      std::string bytes = Make(f.kind, f.size, seed++);
      // Text with code in the middle: -m5's mixed case.
      if (std::string(f.name) == "b/mixed.bin") bytes = Make('t', 30000, 5) + bytes + Make('t', 30000, 6);
      WriteFile(scratch.path() / "tree" / f.name, bytes);
    }
  }

  std::string path(const std::string& name) { return Utf8Of(scratch.path() / name); }

  int add(const std::string& archive, AddOptions options) {
    fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    options.fixedTime = true;
    options.entryTime = FileTimeOf(1600000000, 0);
    int code = CreateArchive(archive, {"tree"}, options);
    fs::current_path(previous);
    return code;
  }

  std::map<std::string, ListedEntry> list(const std::string& archive) {
    ArchiveListing listing;
    EXPECT_EQ(ListArchive(archive, &listing), 0) << archive;
    std::map<std::string, ListedEntry> byName;
    for (const ListedEntry& e : listing.entries) byName[e.name] = e;
    return byName;
  }
};

TEST_F(ThreadTest, AnyNumberOfThreadsGivesTheSameArchive) {
  struct Setting {
    const char* what;
    int method;
    bool solid;
    uint64_t volumeSize;
  };
  const Setting settings[] = {
      {"-m0", 0, false, 0}, {"-m1", 1, false, 0},    {"-m2", 2, false, 0},   {"-m3", 3, false, 0},
      {"-m4", 4, false, 0}, {"-m5", 5, false, 0},    {"-m3 -s", 3, true, 0}, {"-m5 -s", 5, true, 0},
      {"-m3 -v", 3, false, 60000}, {"-m4 -s -v", 4, true, 60000},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    std::string first;
    for (unsigned threads : {1u, 2u, 4u}) {
      SCOPED_TRACE("-T" + std::to_string(threads));
      AddOptions options;
      options.method = s.method;
      options.solid = s.solid;
      options.volumeSize = s.volumeSize;
      options.threads = threads;
      std::string archive = path("t" + std::to_string(threads) + ".kaz");
      ASSERT_EQ(add(archive, options), 0) << TestUi.allText();
      // A set of volumes: the first is compared whole, the rest through
      // the listing that reads them all.
      std::string bytes = ScratchFolder::Read(s.volumeSize ? path("t" + std::to_string(threads) + ".part1.kaz") : archive);
      ASSERT_FALSE(bytes.empty());
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first) << "the archive differs from the one -T1 made";
      if (s.volumeSize) {
        EXPECT_EQ(ScratchFolder::Read(path("t" + std::to_string(threads) + ".part2.kaz")),
                  ScratchFolder::Read(path("t1.part2.kaz")));
      }
    }
  }
}

// Encrypted entries take a fresh salt each, so the bytes differ from run
// to run: the entries' sizes, methods and checksums may not.
TEST_F(ThreadTest, EncryptedEntriesPackTheSameOnAnyNumberOfThreads) {
  std::map<std::string, ListedEntry> first;
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE("-T" + std::to_string(threads));
    AddOptions options;
    options.method = 4;
    options.password = "secret";
    options.threads = threads;
    std::string archive = path("p" + std::to_string(threads) + ".kaz");
    ASSERT_EQ(add(archive, options), 0) << TestUi.allText();
    std::map<std::string, ListedEntry> entries = list(archive);
    ASSERT_EQ(entries.size(), sizeof Files / sizeof *Files + 4);
    if (first.empty()) first = entries;
    for (const auto& pair : entries) {
      const ListedEntry& a = pair.second;
      const ListedEntry& b = first[pair.first];
      EXPECT_EQ(a.packed, b.packed) << pair.first;
      EXPECT_EQ(a.method, b.method) << pair.first;
      EXPECT_EQ(a.crc, b.crc) << pair.first;
      EXPECT_EQ((a.flags & 0x0004) != 0, !a.folder) << pair.first;  // Encrypted
    }
  }
}

// -m5 tries more coders than -m4, but what it writes for a file is never
// larger than -m4's entry for it.
TEST_F(ThreadTest, M5NeverPacksAFileLargerThanM4) {
  AddOptions options;
  options.method = 4;
  ASSERT_EQ(add(path("m4.kaz"), options), 0) << TestUi.allText();
  options.method = 5;
  ASSERT_EQ(add(path("m5.kaz"), options), 0) << TestUi.allText();
  std::map<std::string, ListedEntry> m4 = list(path("m4.kaz")), m5 = list(path("m5.kaz"));
  ASSERT_EQ(m4.size(), m5.size());
  for (const auto& pair : m5) {
    SCOPED_TRACE(pair.first);
    EXPECT_LE(pair.second.packed, m4[pair.first].packed);
    EXPECT_EQ(pair.second.crc, m4[pair.first].crc);
  }
}

}  // namespace
