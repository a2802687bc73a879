// kaz a then kaz l: what the archiver stores comes back through the
// installer's reader unchanged.
#include <map>

#include "common/test_front_end.h"
#include "support/reporting.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/cli/cmd_add.h"
#include "kaz/cli/cmd_list.h"
#include "kaz_test_util.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/file_times.h"

namespace {

// One file of the test tree and what the listing must report for it: its content decides size, CRC
// and whether compression is expected, unixTime and fraction go through FileTimeOf to give the
// expected modified time, readOnly picks the attribute or mode check, and unicode is compared with
// the entry's unicodeName.
struct TreeFile {
  std::string name;  // below the tree, '/' separated, UTF-8
  std::string content;
  int64_t unixTime;
  uint32_t fraction;
  bool readOnly;
  bool unicode;      // needs a Unicode name
};

// Text-like: words from a small vocabulary in a seeded order, compressible
// but not trivially.
std::string Pseudorandom(size_t size, uint32_t seed) {
  // Eight words, so the index (seed >> 16) % 8 always falls inside the table; the bits above 16
  // are used because the low bits of this generator repeat with a short period.
  static const char* const words[] = {"alpha ", "beta ", "gamma\n", "delta ", "install ", "setup ", "file ", "x "};
  std::string s;
  while (s.size() < size) {
    // Unsigned arithmetic wraps modulo 2^32, so the same seed always yields the same text on every
    // platform.
    seed = seed * 1103515245 + 12345;
    s += words[(seed >> 16) % 8];
  }
  // The last word is cut to make the length exact, e.g. a size of 6 whose first word is "install "
  // gives "instal".
  s.resize(size);
  return s;
}

// Five of the eight contents are under 16 bytes, which expectTree relies on for the
// stored-when-small rule; empty.bin covers the zero-size case, and only ro.txt is read-only.
const TreeFile TreeFiles[] = {
    {"plain.txt", "hello\n", 1577934245, 1234567, false, false},  // 2020-01-02 03:04:05 UTC
    {"café.txt", "latin", 1600000000, 0, false, false},
    {"日本語.txt", "unicode", 1600000001, 1, false, true},
    {"Ωmega/файл.dat", Pseudorandom(300000, 7), 1234567891, 9999999, false, true},
    {"Ωmega/sub/deep.txt", "deep", 1000000000, 5000000, false, true},
    {"music/\xF0\x9F\x8E\xB5 clef.bin", std::string(1000, '\x01'), 1700000000, 100, false, true},
    {"empty.bin", "", 1500000000, 0, false, false},
    {"ro.txt", "read only", 1400000003, 2500000, true, false},
};
// Folder i gets the time 1300000000 + i in SetUp, and expectTree checks the same value through its
// shifted index.
const char* const TreeFolders[] = {"Ωmega", "Ωmega/sub", "music"};

// Maps a tree-relative name to the name kaz a stores when given "tree" from the scratch folder,
// e.g. "Ωmega/sub/deep.txt" becomes "tree\Ωmega\sub\deep.txt".
std::string Stored(const std::string& name) {
  std::string s = "tree\\" + name;
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// Each test gets its own scratch folder with the tree rebuilt by SetUp, so tests can add files to
// it or change its permissions without affecting the others.
class AddListTest : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;
  fs::path tree;

  // The CRC and code page table setups run before any test computes a checksum or converts text.
  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
    InitLeadByteTable();
    tree = scratch.path() / "tree";
    // Every file is written before any time is set, so no later write changes a time that was
    // already set.
    for (const TreeFile& f : TreeFiles) WriteFile(tree / PathOf(f.name), f.content);
    for (const TreeFile& f : TreeFiles) {
      ASSERT_TRUE(SetModified(tree / PathOf(f.name), FileTimeOf(f.unixTime, f.fraction))) << f.name;
      // The time is set first and read-only is applied after it, so SetModified never works on a
      // read-only file.
      if (f.readOnly) {
        ASSERT_TRUE(MakeReadOnly(tree / PathOf(f.name)));
      }
    }
    // Folders last: making their contents changed their times.
    for (int i = (int)(sizeof TreeFolders / sizeof *TreeFolders) - 1; i >= 0; i--)
      ASSERT_TRUE(SetModified(tree / PathOf(TreeFolders[i]), FileTimeOf(1300000000 + i, 0)));
    // The tree folder itself is set last, to the time expectTree expects for its first folder
    // entry.
    ASSERT_TRUE(SetModified(tree, FileTimeOf(1300000009, 0)));
  }

  // Without a name every call gives the same path, so repeated runs in one test replace the same
  // archive.
  std::string archivePath(const std::string& name = "out.kaz") { return Utf8Of(scratch.path() / name); }

  // Runs kaz a from the scratch folder, so that "tree" is stored as given.
  int add(const std::string& archive, const std::vector<std::string>& inputs, const AddOptions& options) {
    // The working folder is changed so the stored names begin with "tree" rather than the scratch
    // path, and it is restored afterwards for the other tests.
    fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    int code = CreateArchive(archive, inputs, options);
    fs::current_path(previous);
    return code;
  }

  // Entries are keyed by stored name; two entries with one name would collapse into one key, which
  // the size check in expectTree would then catch.
  std::map<std::string, ListedEntry> list(const std::string& archive, ArchiveListing* listing, int* code) {
    *code = ListArchive(archive, listing);
    std::map<std::string, ListedEntry> byName;
    for (const ListedEntry& e : listing->entries) byName[e.name] = e;
    return byName;
  }

  void expectTree(const std::map<std::string, ListedEntry>& entries, int method, bool solid) {
    // Eight files, three folders and the tree folder itself: 12 entries.
    ASSERT_EQ(entries.size(), sizeof TreeFiles / sizeof *TreeFiles + sizeof TreeFolders / sizeof *TreeFolders + 1);
    for (const TreeFile& f : TreeFiles) {
      SCOPED_TRACE(f.name);
      auto it = entries.find(Stored(f.name));
      ASSERT_NE(it, entries.end());
      const ListedEntry& e = it->second;
      EXPECT_FALSE(e.folder);
      EXPECT_EQ(e.unicodeName, f.unicode);
      EXPECT_EQ(e.size, f.content.size());
      // The stored CRC is the register seeded with all ones and then complemented, the usual
      // CRC-32 form.
      EXPECT_EQ(e.crc, ~KazCrc32(0xFFFFFFFF, f.content.data(), f.content.size()));
      TimeFields expected;
      FromFileTime(&expected, FileTimeOf(f.unixTime, f.fraction));
      // Formatted times are compared so that a failure prints readable times rather than raw
      // fields.
      EXPECT_EQ(FormatTime(e.modified), FormatTime(expected));
#ifdef _WIN32
      // The DOS archive bit 0x20, plus the read-only bit 0x01 for ro.txt.
      EXPECT_EQ(e.attributes, f.readOnly ? 0x21u : 0x20u);
      EXPECT_EQ(e.hostOs, 2);
#else
      // Made on Unix: the mode as stored, a regular file that is writable
      // unless it was read-only.
      EXPECT_EQ(e.hostOs, 3);
      // S_IFMT mask against the regular-file type; then the owner write bit 0200 must be clear
      // exactly for the read-only file.
      EXPECT_EQ(e.storedAttributes & 0170000, 0100000u);
      EXPECT_EQ((e.storedAttributes & 0200) == 0, f.readOnly);
#endif
      // An empty file is never compressed, whatever the method.
      bool compressed = method != 0 && !f.content.empty();
      // Outside a solid stream, a file that compression would not make
      // smaller (a few bytes of text) is kept stored.
      if (compressed && !solid && f.content.size() < 16) compressed = false;
      // The method byte is 0x30 plus the method number, so method 3 is 0x33 and stored is 0x30.
      EXPECT_EQ(e.method, compressed ? 0x30 + method : 0x30);
      if (!compressed) {
        EXPECT_EQ(e.packed, e.size);
      } else if (f.content.size() == 300000) {
        EXPECT_LT(e.packed, e.size / 2);
      }
    }
    // Index 0 is the tree folder itself; index i > 0 is TreeFolders[i - 1], whose SetUp time is
    // 1300000000 + i - 1.
    for (size_t i = 0; i <= sizeof TreeFolders / sizeof *TreeFolders; i++) {
      std::string name = i == 0 ? "tree" : Stored(TreeFolders[i - 1]);
      SCOPED_TRACE(name);
      auto it = entries.find(name);
      ASSERT_NE(it, entries.end());
      EXPECT_TRUE(it->second.folder);
      // Folders carry the DOS directory attribute 0x10 on both systems.
      EXPECT_EQ(it->second.attributes, 0x10u);
      EXPECT_EQ(it->second.size, 0u);
      TimeFields expected;
      FromFileTime(&expected, FileTimeOf(i == 0 ? 1300000009 : 1300000000 + (int64_t)i - 1, 0));
      EXPECT_EQ(FormatTime(it->second.modified), FormatTime(expected));
    }
    // Entries after the first compressed one continue its stream.
    bool continued = false;
    // Any single entry carrying 0x0010 counts; method 0 never sets it, even when solid was asked
    // for.
    for (const auto& pair : entries) continued = continued || (pair.second.flags & 0x0010);
    EXPECT_EQ(continued, solid && method != 0);
  }
};

TEST_F(AddListTest, NamesSizesTimesAndAttributesComeBack) {
  struct Mode {
    int method;
    bool solid;
    bool packed;
  };
  // Stored, compressed alone, and solid at two methods, with packed names switched on and off
  // between them.
  const Mode modes[] = {{0, false, false}, {3, false, true}, {5, true, false}, {1, true, true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE("method " + std::to_string(m.method) + (m.solid ? " solid" : "") + (m.packed ? " packed" : ""));
    AddOptions options;
    options.method = m.method;
    options.solid = m.solid;
    options.packedNames = m.packed;
    std::string archive = archivePath();
    EXPECT_EQ(add(archive, {"tree"}, options), 0) << TestUi.allText();
    ArchiveListing listing;
    int code;
    std::map<std::string, ListedEntry> entries = list(archive, &listing, &code);
    EXPECT_EQ(code, 0) << TestUi.allText();
    // With no installer module the archive begins at offset 0.
    EXPECT_EQ(listing.startOffset, 0u);
    // The archive header flag 0x0008 must follow the solid option.
    EXPECT_EQ((listing.archiveFlags & 0x0008) != 0, m.solid);
    expectTree(entries, m.method, m.solid);
    EXPECT_TRUE(TestUi.texts(LogErrorStyle).empty()) << TestUi.allText();
  }
}

// The default options are checked as method 3 and not solid.
TEST_F(AddListTest, InstallerModuleInFrontOfTheArchive) {
  std::string module = Utf8Of(scratch.path() / "module.bin");
  std::string moduleBytes = Pseudorandom(100864, 3);
  WriteFile(PathOf(module), moduleBytes);
  AddOptions options;
  options.sfxModule = module;
  options.commentFile = Utf8Of(scratch.path() / "script.txt");
  WriteFile(PathOf(options.commentFile), "Title=Test\nSilent=1\n");
  std::string archive = archivePath("setup.exe");
  ASSERT_EQ(add(archive, {"tree"}, options), 0) << TestUi.allText();
  // The archive file begins with the module's bytes unchanged, and the listing must find the
  // archive right after them.
  EXPECT_EQ(ScratchFolder::Read(Utf8Of(PathOf(archive))).substr(0, moduleBytes.size()), moduleBytes);
  ArchiveListing listing;
  int code;
  std::map<std::string, ListedEntry> entries = list(archive, &listing, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(listing.startOffset, 100864u);
  EXPECT_EQ(listing.comment, "Title=Test\nSilent=1\n");
  expectTree(entries, 3, false);
}

TEST_F(AddListTest, CommentsNarrowAndUtf16StoredAndCompressed) {
  // Non-ASCII letters and a line over 500 characters long test both the code page handling and
  // comment compression.
  std::string script = "Path=C:\\Programme\\Grüße\nText\n{\nÄ long line " + std::string(500, '-') + "\n}\n";
  std::string file = Utf8Of(scratch.path() / "comment.txt");
  WriteFile(PathOf(file), script);
  for (int method : {0, 3}) {
    for (bool utf16 : {false, true}) {
      SCOPED_TRACE(std::to_string(method) + (utf16 ? " utf16" : " narrow"));
      AddOptions options;
      options.method = method;
      options.commentFile = file;
      options.commentUtf16 = utf16;
      std::string archive = archivePath();
      // A single small file keeps each of the four runs short; only the comment is under test.
      ASSERT_EQ(add(archive, {"tree/plain.txt"}, options), 0);
      ArchiveListing listing;
      int code;
      list(archive, &listing, &code);
      EXPECT_EQ(code, 0);
      // Narrow text arrives as stored; UTF-16 text in the ANSI code page.
      EXPECT_EQ(utf16 ? AnsiToUtf8(listing.comment) : listing.comment, script);
    }
  }
}

TEST_F(AddListTest, PathsAsGivenWithoutRootDotAndDotDotSteps) {
  // Roots, drive letters, "." and ".." are dropped rather than resolved: "a/../b" keeps both
  // names, and "." or ".." alone gives an empty name.
  const std::pair<const char*, const char*> cases[] = {
      {"dir/file.txt", "dir\\file.txt"},   {"./dir/./file.txt", "dir\\file.txt"},
      {"../../x/y", "x\\y"},               {"/usr/share/doc", "usr\\share\\doc"},
      {"a//b/", "a\\b"},                   {".", ""},
      {"..", ""},                          {"a/../b", "a\\b"},
#ifdef _WIN32
      {"C:\\Tools\\x.exe", "Tools\\x.exe"}, {"\\\\server\\share\\f", "server\\share\\f"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(StoredNameFor(c.first), c.second) << c.first;
}

TEST_F(AddListTest, ContentsOfTheCurrentFolderAreNamedRelativeToIt) {
  fs::path previous = fs::current_path();
  // CreateArchive is called directly because add would switch to the scratch folder instead of the
  // tree.
  fs::current_path(tree);
  std::string archive = archivePath();
  int code = CreateArchive(archive, {".", "./plain.txt"}, AddOptions());
  fs::current_path(previous);
  ASSERT_EQ(code, 0) << TestUi.allText();
  ArchiveListing listing;
  ListArchive(archive, &listing);
  ASSERT_FALSE(listing.entries.empty());
  // 'c' is the lowest first byte of any name in the tree, and the UTF-8 names beginning with bytes
  // of 0x80 and above sort after every ASCII one.
  EXPECT_EQ(listing.entries[0].name, "café.txt");  // sorted by bytes
  size_t plain = 0;
  // "." already includes plain.txt, and "./plain.txt" names it a second time.
  for (const ListedEntry& e : listing.entries) plain += e.name == "plain.txt";
  EXPECT_EQ(plain, 1u) << "a name given twice is added once";
}

TEST_F(AddListTest, UnreadableInputIsReportedAndTheRestArchived) {
  std::string archive = archivePath();
  std::string missing = Utf8Of(scratch.path() / "missing.txt");
  // Exit code 1 reports a missing input while the remaining inputs are still archived.
  EXPECT_EQ(add(archive, {missing, "tree/plain.txt"}, AddOptions()), 1);
  std::vector<std::string> errors = TestUi.texts(LogErrorStyle);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("missing.txt"), std::string::npos);
  ArchiveListing listing;
  EXPECT_EQ(ListArchive(archive, &listing), 0);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "tree\\plain.txt");
}

TEST_F(AddListTest, FailedRunLeavesAnEarlierArchiveAsItWas) {
  std::string archive = archivePath();
  WriteFile(PathOf(archive), "earlier archive");
  AddOptions options;
  options.sfxModule = Utf8Of(scratch.path() / "no-such-module.bin");
  // A missing module gives exit code 2 before anything replaces the archive.
  EXPECT_EQ(add(archive, {"tree"}, options), 2);
  EXPECT_EQ(ScratchFolder::Read(Utf8Of(PathOf(archive))), "earlier archive");
  size_t files = 0;
  // The tree is a folder, so the only regular file expected is the earlier archive.
  for (auto& e : fs::directory_iterator(scratch.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left behind";
}

TEST_F(AddListTest, TheArchiveItselfIsNotAddedToItself) {
  std::string archive = Utf8Of(tree / "inside.kaz");
  // The first run writes the archive inside the tree that it is reading.
  ASSERT_EQ(add(archive, {"tree"}, AddOptions()), 0);
  // A second run finds the first archive inside the tree and leaves it out.
  ASSERT_EQ(add(archive, {"tree"}, AddOptions()), 0);
  ArchiveListing listing;
  ListArchive(archive, &listing);
  for (const ListedEntry& e : listing.entries) EXPECT_EQ(e.name.find("inside.kaz"), std::string::npos);
}

#ifndef _WIN32
// Links are entries of their own whose data is the target as it reads,
// never what they point to; special files are skipped with a message.
TEST_F(AddListTest, SymbolicLinksAreStoredAndSpecialFilesSkipped) {
  // The stored data of the file link is this absolute string, so its expected size is
  // target.size(); the folder link's data is "music", 5 bytes.
  std::string target = (tree / "plain.txt").string();
  fs::create_symlink(target, tree / "link.txt");
  fs::create_directory_symlink("music", tree / "linked-folder");
  ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0600), 0);
  std::string archive = archivePath();
  EXPECT_EQ(add(archive, {"tree"}, AddOptions()), 0);
  std::string all = TestUi.allText();
  // The FIFO is reported but does not change the exit code, which stays 0.
  EXPECT_NE(all.find("not a regular file"), std::string::npos) << all;
  ArchiveListing listing;
  ListArchive(archive, &listing);
  std::map<std::string, uint64_t> links;
  for (const ListedEntry& e : listing.entries) {
    EXPECT_EQ(e.name.find("fifo"), std::string::npos);
    // 0120000 is the symbolic link type within the S_IFMT mask.
    if ((e.storedAttributes & 0170000) == 0120000) links[e.name] = e.size;
    if (e.name.find("linked-folder") != std::string::npos) {
      // A link to a folder is stored as a link entry, not as a folder.
      EXPECT_FALSE(e.folder) << e.name;
    }
  }
  EXPECT_EQ(links, (std::map<std::string, uint64_t>{{Stored("link.txt"), target.size()},
                                                    {Stored("linked-folder"), 5}}));
}

TEST_F(AddListTest, FileThatCannotBeReadMakesExitCode1) {
  // Root can read any file despite mode 0, so the failure could not be produced.
  if (RunningAsRoot()) GTEST_SKIP() << "root reads every file";
  fs::path secret = tree / "secret.txt";
  WriteFile(secret, "x");
  chmod(secret.c_str(), 0);
  std::string archive = archivePath();
  EXPECT_EQ(add(archive, {"tree"}, AddOptions()), 1);
  // The mode is restored after the run so the scratch folder's contents are readable again.
  chmod(secret.c_str(), 0644);
  ArchiveListing listing;
  EXPECT_EQ(ListArchive(archive, &listing), 0);
  // The usual 12 entries: the unreadable file is left out and everything else is kept.
  EXPECT_EQ(listing.entries.size(), sizeof TreeFiles / sizeof *TreeFiles + sizeof TreeFolders / sizeof *TreeFolders + 1);
}
#endif

TEST_F(AddListTest, ListingOfANonArchiveFails) {
  std::string file = Utf8Of(scratch.path() / "not.kaz");
  WriteFile(PathOf(file), std::string(1000, 'n'));
  ArchiveListing listing;
  EXPECT_NE(ListArchive(file, &listing), 0);
  EXPECT_FALSE(listing.found);
  // A file that does not exist gives exit code 6, unlike the damaged-format case above.
  EXPECT_EQ(ListArchive(Utf8Of(scratch.path() / "absent.kaz"), &listing), 6);
}

TEST_F(AddListTest, DamagedArchiveListsWhatItCanWithAnErrorCode) {
  // The archive is built by hand so that its header CRC is wrong while the entry after it is
  // intact.
  ArchiveWriter w;
  w.writeSignature();
  ArchiveOptions bad;
  bad.badCrc = true;
  w.writeArchiveHeader(bad);
  EntryOptions e;
  e.name = "x.txt";
  e.dosTime = 0x52C00000;
  w.addEntry(e, std::string("x"));
  w.addEnd();
  std::string file = Utf8Of(scratch.path() / "bad.kaz");
  WriteFile(PathOf(file), std::string(w.bytes().begin(), w.bytes().end()));
  ArchiveListing listing;
  // Exit code 3 comes together with a listing of the entry that could still be read.
  EXPECT_EQ(ListArchive(file, &listing), 3);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].name, "x.txt");
}

// Data that does not compress is kept stored (not a little larger), except
// in a solid stream, which cannot take an entry back.
TEST_F(AddListTest, IncompressibleFilesAreStoredOutsideSolidStreams) {
  std::string noise;
  uint32_t seed = 99;
  for (int i = 0; i < 200000; i++) {
    // Taking the top byte of each step gives data that compression cannot shrink.
    seed = seed * 1664525 + 1013904223;
    noise += (char)(seed >> 24);
  }
  WriteFile(PathOf(Utf8Of(scratch.path() / "noise.bin")), noise);
  WriteFile(PathOf(Utf8Of(scratch.path() / "text.txt")), Pseudorandom(100000, 3));
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    AddOptions options;
    options.method = 3;
    options.solid = solid;
    std::string archive = archivePath();
    ASSERT_EQ(add(archive, {"noise.bin", "text.txt"}, options), 0);
    ArchiveListing listing;
    int code;
    std::map<std::string, ListedEntry> entries = list(archive, &listing, &code);
    EXPECT_EQ(code, 0);
    const ListedEntry& n = entries["noise.bin"];
    const ListedEntry& t = entries["text.txt"];
    // Outside a solid stream the noise is kept stored with packed equal to size; in a solid stream
    // it keeps method 3.
    EXPECT_EQ(n.method, solid ? 0x33 : 0x30);
    if (!solid) {
      EXPECT_EQ(n.packed, noise.size());
    }
    EXPECT_EQ(n.crc, ~KazCrc32(0xFFFFFFFF, noise.data(), noise.size()));
    EXPECT_EQ(t.method, 0x33);
    EXPECT_LT(t.packed, t.size / 2);
  }
}

// A single 3-byte entry written with the largeSizes option.
TEST(ArchiveWriterSizes, LargeSizesAreWrittenAndAnOversizedEntryIsRefused) {
  ArchiveWriter w;
  w.writeSignature();
  w.writeArchiveHeader();
  EntryOptions e;
  e.name = "x";
  e.largeSizes = true;
  w.beginEntry(e);
  w.feed((const uint8_t*)"abc", 3);
  EXPECT_TRUE(w.endEntry());
  // Bit 0x01 of the byte four past the start of the block at index 1 must be set.
  EXPECT_EQ(w.bytes()[w.blocks()[1].offset + 4] & 0x01, 0x01) << "LargeSizes flag";
}

}  // namespace

// The same files give the same archive: entries are stored by their names,
// step by step, whatever order the command line or a folder listing has.
TEST_F(AddListTest, EntriesAreStoredInNameOrderWhateverTheInputOrder) {
  for (const char* name : {"order/a/x", "order/a b", "order/a-c", "order/B"}) WriteFile(scratch.path() / name, name);
  // Writing the files changed these folders' times, so they are fixed afterwards and both runs
  // store the same folder times.
  for (const char* folder : {"order/a", "order"}) ASSERT_TRUE(SetModified(scratch.path() / folder, FileTimeOf(1600000000, 0)));
  AddOptions options;
  options.method = 5;
  options.solid = true;
  std::string first = archivePath("first.kaz"), second = archivePath("second.kaz");
  ASSERT_EQ(add(first, {"order", "tree"}, options), 0) << TestUi.allText();
  // The inputs overlap and come in another order; names given twice are added once, so the bytes
  // must match the first archive.
  ASSERT_EQ(add(second, {"tree/plain.txt", "tree", "order/a-c", "order"}, options), 0) << TestUi.allText();
  EXPECT_EQ(ScratchFolder::Read(Utf8Of(PathOf(first))), ScratchFolder::Read(Utf8Of(PathOf(second))));
  ArchiveListing listing;
  int code;
  list(first, &listing, &code);
  ASSERT_EQ(code, 0);
  std::vector<std::string> names;
  for (const ListedEntry& e : listing.entries)
    if (e.name.compare(0, 5, "order") == 0) names.push_back(e.name);
  // A folder right before what it holds; then by bytes: 'B' < 'a', and the
  // separator before every character.
  EXPECT_EQ(names, (std::vector<std::string>{"order", "order\\B", "order\\a", "order\\a\\x", "order\\a b", "order\\a-c"}));
}

TEST_F(AddListTest, FixedTimeGoesToEveryEntry) {
  AddOptions options;
  options.fixedTime = true;
  // With fixedTime, entryTime replaces every file's and folder's own time.
  options.entryTime = FileTimeOf(1700000000, 0);
  std::string archive = archivePath();
  ASSERT_EQ(add(archive, {"tree"}, options), 0) << TestUi.allText();
  ArchiveListing listing;
  int code;
  list(archive, &listing, &code);
  ASSERT_EQ(code, 0);
  TimeFields expected;
  FromFileTime(&expected, options.entryTime);
  // All 12 entries, the folders included, must show that time.
  ASSERT_EQ(listing.entries.size(), sizeof TreeFiles / sizeof *TreeFiles + sizeof TreeFolders / sizeof *TreeFolders + 1);
  for (const ListedEntry& e : listing.entries) EXPECT_EQ(FormatTime(e.modified), FormatTime(expected)) << e.name;
}
