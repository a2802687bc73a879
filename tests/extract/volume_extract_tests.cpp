// Multi-volume sets, extracted by the driver: archives from the writer cut
// into volumes where each case wants the volume ends (tests/common's
// volume_set), saved under the names of either naming scheme, and some of
// them taken away, renamed, damaged or swapped for something else.
#include "extract_test_support.h"

#include "archive/volumes.h"
#include "common/volume_set.h"
#include "extract/extract_session.h"
#include "support/crc32.h"
#include "support/reporting.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char Password[] = "volume password";
const std::string Big = Pattern(200000, 21);
const std::string Small = Pattern(3000, 22);
const std::string Tail = Pattern(777, 23);

class VolumeExtractTest : public ExtractFixture {
 protected:
  std::vector<std::string> names;  // the volume files, in order

  void SetUp() override {
    ExtractFixture::SetUp();
    Crc32InitTable();
  }

  // Saves the volumes under the given names (no more of them than there
  // are names); the first is what gets extracted.
  void saveSet(const std::vector<VolumeBytes>& volumes, const std::vector<std::string>& fileNames) {
    names.clear();
    for (size_t i = 0; i < volumes.size() && i < fileNames.size(); i++) {
      names.push_back(scratch.file(fileNames[i]));
      WritePath(names.back(), std::string(volumes[i].begin(), volumes[i].end()));
    }
    archivePath = names.front();
  }
  void removeSet() {
    for (const std::string& n : names) fs::remove(n);
  }

  std::vector<std::string> errorLines() const { return TestUi.texts(LogErrorStyle); }
  std::vector<std::string> volumeLines() const {
    std::vector<std::string> out;
    for (const LoggedLine& l : TestUi.lines)
      if (l.text.rfind("Extracting from ", 0) == 0) out.push_back(l.text);
    return out;
  }
};

// Three entries: a large one that the cuts spread over volumes, a small
// one and a tail one.
VolumeBytes ThreeEntries(uint8_t method, const std::string& password = "", bool solid = false) {
  ArchiveWriter w;
  StartArchive(w, solid ? FlagSolidArchive : 0);
  for (const auto& [name, data] : {std::pair<std::string, std::string>{"big.bin", Big},
                                   std::pair<std::string, std::string>{"dir\\small.txt", Small},
                                   std::pair<std::string, std::string>{"tail.txt", Tail}}) {
    EntryOptions e = FileEntry(name, method);
    e.password = password;
    w.addEntry(e, data);
  }
  w.addEnd();
  return w.bytes();
}

uint64_t PackedSizeOfEntry(const VolumeBytes& archive, size_t index) {
  size_t at = EntryHeadersIn(archive).at(index);
  return HeaderField(archive, at, 7, 4);
}

// ---------------------------------------------------------------------------
// The main road: an entry over three volumes, every way its data can be.

TEST_F(VolumeExtractTest, EntrySpreadOverThreeVolumesArrivesWhole) {
  struct Case {
    const char* what;
    uint8_t method;
    const char* password;
    bool solid;
  } cases[] = {
      {"stored", 0x30, "", false},
      {"compressed", 0x33, "", false},
      {"compressed solid", 0x33, "", true},
      // The cuts fall inside cipher blocks: the chain runs on across them.
      {"stored, encrypted", 0x30, Password, false},
      {"compressed, encrypted", 0x33, Password, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    VolumeBytes archive = ThreeEntries(c.method, c.password, c.solid);
    uint64_t packed = PackedSizeOfEntry(archive, 0);
    VolumeSetOptions set;
    set.cuts = {{0, packed / 3 + 5}, {0, 2 * packed / 3 + 3}};
    std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);
    ASSERT_EQ(volumes.size(), 3u);
    saveSet(volumes, {"set.kaz", "set.k00", "set.k01"});
    if (c.password[0]) TestUi.passwords.push_back(std::string(c.password));
    EXPECT_EQ(extract(), 0) << TestUi.allText();
    EXPECT_EQ(contents("big.bin"), Big);
    EXPECT_EQ(contents("dir/small.txt"), Small);
    EXPECT_EQ(contents("tail.txt"), Tail);
    EXPECT_EQ(volumeLines(), (std::vector<std::string>{"Extracting from set.k00", "Extracting from set.k01"}));
    EXPECT_TRUE(TestUi.volumeQuestions.empty());
    EXPECT_EQ(TestUi.errorCount(), 0);
  }
}

// The numbered names of a set: set.kaz, set.k00, set.k01, ...
std::vector<std::string> NumberedNames(size_t count, const std::string& stem = "set") {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; i++) {
    char name[64];
    if (i == 0)
      snprintf(name, sizeof name, "%s.kaz", stem.c_str());
    else
      snprintf(name, sizeof name, "%s.k%02u", stem.c_str(), (unsigned)(i - 1));
    out.push_back(name);
  }
  return out;
}

TEST_F(VolumeExtractTest, VolumeMayEndAnywhereInTheData) {
  struct Layout {
    const char* what;
    std::vector<VolumeCut> (*cuts)(uint64_t p0, uint64_t p1);
  };
  const Layout layouts[] = {
      {"between two entries", [](uint64_t, uint64_t) { return std::vector<VolumeCut>{{1, 0}}; }},
      {"at the end of an entry's data", [](uint64_t p0, uint64_t) { return std::vector<VolumeCut>{{0, p0}}; }},
      {"at the end, continued into an empty part",
       [](uint64_t p0, uint64_t) { return std::vector<VolumeCut>{{0, p0, true}}; }},
      {"after one byte", [](uint64_t, uint64_t) { return std::vector<VolumeCut>{{0, 1}}; }},
      {"before the last byte", [](uint64_t p0, uint64_t) { return std::vector<VolumeCut>{{0, p0 - 1}}; }},
      // Where one read of the stored copy ends: the switch comes at the
      // very end of a read.
      {"at a read's end", [](uint64_t, uint64_t) { return std::vector<VolumeCut>{{0, 65536}}; }},
      {"at a cipher block's end", [](uint64_t, uint64_t) { return std::vector<VolumeCut>{{0, 4096}}; }},
      {"in two entries", [](uint64_t p0, uint64_t p1) { return std::vector<VolumeCut>{{0, p0 / 2}, {1, p1 / 2}}; }},
      // Past .k09 the extension's number carries into the tens.
      {"every 5000 bytes", [](uint64_t p0, uint64_t p1) {
         std::vector<VolumeCut> cuts;
         for (uint64_t at = 5000; at < p0; at += 5000) cuts.push_back({0, at});
         for (uint64_t at = 1000; at < p1; at += 1000) cuts.push_back({1, at});
         return cuts;
       }},
  };
  struct Kind {
    const char* what;
    uint8_t method;
    const char* password;
  } kinds[] = {{"stored", 0x30, ""}, {"compressed, encrypted", 0x33, Password}};
  for (const Kind& k : kinds) {
    VolumeBytes archive = ThreeEntries(k.method, k.password);
    uint64_t p0 = PackedSizeOfEntry(archive, 0), p1 = PackedSizeOfEntry(archive, 1);
    ASSERT_GT(p0, 65536u + 1) << k.what;
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::string(k.what) + ", " + l.what);
      freshCase();
      VolumeSetOptions set;
      set.cuts = l.cuts(p0, p1);
      std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);
      ASSERT_EQ(volumes.size(), set.cuts.size() + 1);
      saveSet(volumes, NumberedNames(volumes.size()));
      if (k.password[0]) TestUi.passwords.push_back(std::string(k.password));
      EXPECT_EQ(extract(), 0) << TestUi.allText();
      EXPECT_EQ(contents("big.bin"), Big);
      EXPECT_EQ(contents("dir/small.txt"), Small);
      EXPECT_EQ(contents("tail.txt"), Tail);
      EXPECT_EQ(volumeLines().size(), volumes.size() - 1);
      EXPECT_TRUE(TestUi.volumeQuestions.empty());
      EXPECT_EQ(TestUi.errorCount(), 0);
      removeSet();
    }
  }
}

// ---------------------------------------------------------------------------
// Names: the two schemes, the other scheme tried once without asking, and
// the user's answers when neither finds the volume.

TEST_F(VolumeExtractTest, NextVolumeIsFoundUnderEitherNamingScheme) {
  struct Case {
    const char* what;
    bool newNaming;
    bool module;  // the first volume is an installer: a module in front of its archive
    std::vector<std::string> files;
    std::vector<std::string> asked;    // names the prompt offered (relative to the folder)
    std::vector<std::string> answers;  // what the user typed (relative to the folder)
  } cases[] = {
      {"numbered extensions", false, false, {"set.kaz", "set.k00", "set.k01"}, {}, {}},
      {"numbered extensions after an installer", false, true, {"setup.exe", "setup.k00", "setup.k01"}, {}, {}},
      {"numbers in the name", true, false, {"name.part1.kaz", "name.part2.kaz", "name.part3.kaz"}, {}, {}},
      {"numbers in the name after an installer", true, true,
       {"name.part1.exe", "name.part2.kaz", "name.part3.kaz"}, {}, {}},
      // A set renamed to the other scheme is still found, without a question.
      {"numbers in the name, files numbered by extension", true, false, {"set.kaz", "set.k00", "set.k01"}, {}, {}},
      // The other way round the names cannot be guessed: the user is asked,
      // and from each answer the next name is formed.
      {"numbered extensions, files numbered in the name", false, false,
       {"name.part1.kaz", "name.part2.kaz", "name.part3.kaz"},
       {"name.part1.k00", "name.part2.k00"},
       {"name.part2.kaz", "name.part3.kaz"}},
  };
  VolumeBytes archive = ThreeEntries(0x33);
  uint64_t p0 = PackedSizeOfEntry(archive, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    VolumeSetOptions set;
    set.cuts = {{0, p0 / 3}, {0, 2 * p0 / 3}};
    set.newNaming = c.newNaming;
    std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);
    if (c.module) volumes[0].insert(volumes[0].begin(), 5000, 0xE8);
    saveSet(volumes, c.files);
    for (const std::string& a : c.answers) TestUi.nextVolumes.push_back(scratch.file(a));
    EXPECT_EQ(extract(), 0) << TestUi.allText();
    EXPECT_EQ(contents("big.bin"), Big);
    EXPECT_EQ(contents("tail.txt"), Tail);
    std::vector<std::string> asked;
    for (const std::string& a : c.asked) asked.push_back(scratch.file(a));
    EXPECT_EQ(TestUi.volumeQuestions, asked);
    EXPECT_EQ(volumeLines(), (std::vector<std::string>{"Extracting from " + c.files[1],
                                                       "Extracting from " + c.files[2]}));
    removeSet();
  }
}

TEST_F(VolumeExtractTest, MissingVolumeIsTypedInAtThePrompt) {
  VolumeBytes archive = ThreeEntries(0x30);
  uint64_t p0 = PackedSizeOfEntry(archive, 0);
  VolumeSetOptions set;
  set.cuts = {{0, p0 / 3}, {0, 2 * p0 / 3}};
  std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);

  // The second and third volumes were copied elsewhere: once the user has
  // named the second (after a typing error), the third is found beside it.
  saveSet(volumes, {"set.kaz", "set.k00", "set.k01"});
  fs::create_directories(scratch.path() / "elsewhere");
  fs::rename(names[1], scratch.file("elsewhere/set.k00"));
  fs::rename(names[2], scratch.file("elsewhere/set.k01"));
  const std::string typo = scratch.file("elsewhere/set.k0");
  TestUi.nextVolumes = {typo, scratch.file("elsewhere/set.k00")};
  EXPECT_EQ(extract(), 0) << TestUi.allText();
  EXPECT_EQ(contents("big.bin"), Big);
  EXPECT_EQ(contents("tail.txt"), Tail);
  // The prompt repeats with what the user typed until a file opens.
  EXPECT_EQ(TestUi.volumeQuestions, (std::vector<std::string>{scratch.file("set.k00"), typo}));
  EXPECT_EQ(TestUi.errorCount(), 0);

  // The volume arrives while the prompt is open (a disk put in): OK with
  // the name as offered goes on.
  freshCase();
  saveSet(volumes, {"set.kaz", "set.k00", "set.k01"});
  fs::rename(names[1], scratch.file("away.bin"));
  TestUi.onQuestion = [&] { fs::rename(scratch.file("away.bin"), names[1]); };
  TestUi.nextVolumes = {std::string()};
  EXPECT_EQ(extract(), 0) << TestUi.allText();
  EXPECT_EQ(contents("big.bin"), Big);
  EXPECT_EQ(TestUi.volumeQuestions, std::vector<std::string>{names[1]});
}

// ---------------------------------------------------------------------------
// Giving up: where the walk is decides the exit code.

TEST_F(VolumeExtractTest, GivingUpEndsTheWalkWithTheExitCodeOfWhereItStood) {
  const char* absent = "The required volume is absent";
  struct Case {
    const char* what;
    uint8_t method;
    const char* password;
    std::vector<VolumeCut> cuts;  // p0 = Big's packed size stands for UINT64_MAX here
    int exitCode;
    std::vector<std::string> errors;
    bool bigWritten;
  } cases[] = {
      // Inside an entry's data: the entry fails its CRC check and goes.
      {"inside the data", 0x30, "", {{0, 50000}}, 3, {absent, "CRC failed in big.bin"}, false},
      {"inside compressed data", 0x33, "", {{0, 20000}}, 3, {absent, "CRC failed in big.bin"}, false},
      {"inside encrypted data", 0x33, Password, {{0, 20000}}, 3,
       {absent, "CRC failed in the encrypted file big.bin (wrong password ?)"}, false},
      // At an end block that announces the next volume: a warning.
      {"at an end block", 0x30, "", {{1, 0}}, 1, {absent}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    VolumeSetOptions set;
    set.cuts = c.cuts;
    std::vector<VolumeBytes> volumes = SplitIntoVolumes(ThreeEntries(c.method, c.password), set);
    saveSet(volumes, {"set.kaz", "set.k00"});
    fs::remove(names[1]);
    if (c.password[0]) TestUi.passwords.push_back(std::string(c.password));
    TestUi.nextVolumes = {std::nullopt};
    EXPECT_EQ(extract(), c.exitCode) << TestUi.allText();
    EXPECT_EQ(errorLines(), c.errors);
    EXPECT_EQ(TestUi.volumeQuestions, std::vector<std::string>{names[1]});
    EXPECT_EQ(exists("big.bin"), c.bigWritten);
    if (c.bigWritten) {
      EXPECT_EQ(contents("big.bin"), Big);
    }
    EXPECT_FALSE(exists("dir/small.txt"));
    EXPECT_FALSE(exists("tail.txt"));
  }
}

// A volume that ends after its last header, with no end block, while an
// entry that was passed over continues: the next volume is still needed.
TEST_F(VolumeExtractTest, VolumeWithoutEndBlockContinuesAfterItsLastHeader) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("first.txt"), Small);
  w.addEntry(FileEntry("__kaz_hidden.bin"), Big);  // never selected
  w.addEntry(FileEntry("tail.txt"), Tail);
  VolumeSetOptions set;
  set.cuts = {{1, 1000}};
  set.endBlocks = false;
  std::vector<VolumeBytes> volumes = SplitIntoVolumes(w.bytes(), set);
  ASSERT_EQ(volumes.size(), 2u);

  saveSet(volumes, {"set.kaz", "set.k00"});
  EXPECT_EQ(extract(), 0) << TestUi.allText();
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"first.txt", "tail.txt"}));
  EXPECT_EQ(contents("tail.txt"), Tail);

  freshCase();
  fs::remove(names[1]);
  TestUi.nextVolumes = {std::nullopt};
  EXPECT_EQ(extract(), 1) << TestUi.allText();
  EXPECT_EQ(errorLines(), std::vector<std::string>{"The required volume is absent"});
  EXPECT_EQ(TreeOf(dest), std::set<std::string>{"first.txt"});
}

// ---------------------------------------------------------------------------
// Damage and impostors.

TEST_F(VolumeExtractTest, DamagedContinuedPartIsReportedByItsPackedCrc) {
  const char* packedFailed = "Packed data CRC failed in big.bin";
  const char* crcFailed = "CRC failed in big.bin";
  struct Case {
    const char* what;
    bool damageData;
    int partVersion;         // -1: as written
    bool partCrcOnes;        // the part's CRC field holds 0xFFFFFFFF
    bool partCrcWrong;       // the part's CRC field is off by one
    std::vector<std::string> errors;
    int exitCode;
  } cases[] = {
      {"damaged data", true, -1, false, false, {packedFailed, crcFailed}, 3},
      // Parts whose CRC field says nothing are not checked.
      {"damaged data, part CRC 0xFFFFFFFF", true, -1, true, false, {crcFailed}, 3},
      {"damaged data, part of version 15", true, 15, false, false, {crcFailed}, 3},
      // Only the part's own CRC field is wrong: the file is whole, and only
      // the message tells.
      {"part CRC field wrong", false, -1, false, true, {packedFailed}, 0},
  };
  VolumeBytes archive = ThreeEntries(0x30);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    VolumeSetOptions set;
    set.cuts = {{0, 70000}, {0, 140000}};
    std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);
    // The middle volume's part: header at its first entry block.
    VolumeBytes& middle = volumes[1];
    size_t at = EntryHeadersIn(middle).at(0);
    size_t headSize = HeaderField(middle, at, 5, 2);
    if (c.damageData) middle[at + headSize + 1234] ^= 0x20;
    if (c.partVersion >= 0) SetHeaderFieldAndCrc(middle, at, 24, (uint32_t)c.partVersion, 1);
    if (c.partCrcOnes) SetHeaderFieldAndCrc(middle, at, 16, 0xFFFFFFFF, 4);
    if (c.partCrcWrong) SetHeaderFieldAndCrc(middle, at, 16, HeaderField(middle, at, 16, 4) + 1, 4);
    saveSet(volumes, {"set.kaz", "set.k00", "set.k01"});
    EXPECT_EQ(extract(), c.exitCode) << TestUi.allText();
    EXPECT_EQ(errorLines(), c.errors);
    EXPECT_EQ(exists("big.bin"), c.exitCode == 0);
    // The walk goes on after the damaged entry.
    EXPECT_EQ(contents("tail.txt"), Tail);
  }
}

TEST_F(VolumeExtractTest, VolumeOfAnotherSetIsNotTakenForTheNextOne) {
  VolumeSetOptions set;
  const uint64_t third = 200000 / 3;  // of Big, stored
  set.cuts = {{0, third}, {0, 2 * third}};
  std::vector<VolumeBytes> ours = SplitIntoVolumes(ThreeEntries(0x30), set);

  // A set of the same files with other contents: the parts fit, the data
  // does not, and the entry's CRC check says so.
  {
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("big.bin"), Pattern(200000, 99));
    w.addEnd();
    std::vector<VolumeBytes> theirs = SplitIntoVolumes(w.bytes(), set);
    std::vector<VolumeBytes> mixed = {ours[0], theirs[1], ours[2]};
    saveSet(mixed, {"set.kaz", "set.k00", "set.k01"});
    EXPECT_EQ(extract(), 3) << TestUi.allText();
    EXPECT_EQ(errorLines(), std::vector<std::string>{"CRC failed in big.bin"});
    EXPECT_FALSE(exists("big.bin"));
  }

  // A volume of an unrelated archive: its first entry is no continuation
  // of ours, so it is refused as the volume needed, and nothing of it is
  // extracted.
  {
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("other.bin"), Pattern(100000, 98));
    w.addEntry(FileEntry("other2.txt"), Tail);
    w.addEnd();
    VolumeSetOptions otherSet;
    otherSet.cuts = {{0, 30000}};
    std::vector<VolumeBytes> theirs = SplitIntoVolumes(w.bytes(), otherSet);
    std::vector<VolumeBytes> mixed = {ours[0], theirs[1], ours[2]};
    saveSet(mixed, {"set.kaz", "set.k00", "set.k01"});
    EXPECT_EQ(extract(), 3) << TestUi.allText();
    EXPECT_EQ(errorLines(), (std::vector<std::string>{"The required volume is absent", "CRC failed in big.bin"}));
    EXPECT_EQ(TreeOf(dest), std::set<std::string>{});
  }
}

TEST_F(VolumeExtractTest, FileThatIsNoArchiveInTheVolumesPlaceEndsTheRun) {
  struct Case {
    const char* what;
    std::vector<VolumeCut> cuts;
  } cases[] = {
      {"inside an entry's data", {{0, 50000}}},
      {"at an end block", {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    VolumeSetOptions set;
    set.cuts = c.cuts;
    std::vector<VolumeBytes> volumes = SplitIntoVolumes(ThreeEntries(0x30), set);
    saveSet(volumes, {"set.kaz", "set.k00"});
    WritePath(names[1], "This is a note, not an archive.\n");
    EXPECT_EQ(extract(), 2) << TestUi.allText();
    std::vector<std::string> errors = errorLines();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "The archive is either in unknown format or damaged");
    EXPECT_FALSE(exists("dir/small.txt"));
    // An entry cut off in the middle leaves nothing behind.
    if (c.cuts[0].offset != 0) {
      EXPECT_FALSE(exists("big.bin"));
    }
  }
}

#ifndef _WIN32
// A FIFO where the next volume should be is no volume: the open does not
// wait for a writer (an alarm ends the test should it block), the volume
// counts as absent, and the entry cut off there leaves nothing behind.
TEST_F(VolumeExtractTest, FifoInTheVolumesPlaceCountsAsAbsent) {
  VolumeSetOptions set;
  set.cuts = {{0, 50000}};
  std::vector<VolumeBytes> volumes = SplitIntoVolumes(ThreeEntries(0x30), set);
  saveSet(volumes, {"set.kaz", "set.k00"});
  fs::remove(names[1]);
  ASSERT_EQ(mkfifo(names[1].c_str(), 0600), 0);
  TestUi.nextVolumes = {std::nullopt};
  alarm(20);
  EXPECT_EQ(extract(), 3) << TestUi.allText();
  alarm(0);
  EXPECT_EQ(errorLines(), (std::vector<std::string>{"The required volume is absent", "CRC failed in big.bin"}));
  EXPECT_EQ(TestUi.volumeQuestions, std::vector<std::string>{names[1]});
  EXPECT_FALSE(exists("big.bin"));
}
#endif

// An authenticity block ends the entries of its own volume only.
TEST_F(VolumeExtractTest, EntriesOfTheNextVolumeFollowAnAuthenticityBlock) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("big.bin"), Big);
  w.addSkippedBlock(0x76, std::vector<uint8_t>(6, 0));
  w.addEntry(FileEntry("tail.txt"), Tail);
  w.addEnd();
  VolumeSetOptions set;
  set.cuts = {{1, 0}};
  saveSet(SplitIntoVolumes(w.bytes(), set), {"set.kaz", "set.k00"});
  EXPECT_EQ(extract(), 0) << TestUi.allText();
  EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"big.bin", "tail.txt"}));
}

// Whatever happened to the next volume, what is written is right or not
// there at all, and the run ends with a code that says so.
TEST_F(VolumeExtractTest, DamagedNextVolumeNeverLeavesWrongData) {
  VolumeBytes archive = ThreeEntries(0x33);
  VolumeSetOptions set;
  set.cuts = {{0, PackedSizeOfEntry(archive, 0) / 2}};
  std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);
  const VolumeBytes second = volumes[1];
  std::vector<VolumeBytes> variants;
  for (size_t size = 0; size < second.size(); size += second.size() / 37 + 1)
    variants.push_back(VolumeBytes(second.begin(), second.begin() + (long)size));
  // Every byte of the signature, the archive header and the part's header.
  size_t part = EntryHeadersIn(second).at(0);
  for (size_t at = 0; at < part + HeaderField(second, part, 5, 2); at++) {
    variants.push_back(second);
    variants.back()[at] ^= 0x41;
  }
  for (size_t v = 0; v < variants.size(); v++) {
    SCOPED_TRACE(v);
    freshCase();
    saveSet({volumes[0], variants[v]}, {"set.kaz", "set.k00"});
    int code = extract();
    // Success only with everything there (a damaged archive header is
    // only reported); otherwise any code but the fatal ones of memory and
    // writing: a damaged header may still be taken for an entry (with a
    // warning) whose name then cannot be created.
    if (code == 0) {
      EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"big.bin", "dir/", "dir/small.txt", "tail.txt"}));
    }
    EXPECT_TRUE(code != 5 && code != 8 && code != 255) << code << TestUi.allText();
    if (exists("big.bin")) {
      EXPECT_EQ(contents("big.bin"), Big);
    }
    if (exists("tail.txt")) {
      EXPECT_EQ(contents("tail.txt"), Tail);
    }
  }
}

// A set held in memory: the driver's test run reads the first volume in
// place and asks the memory source for each next one; without a source,
// or past its last volume, the next volume is absent. An output limit
// ends the run as broken off.
std::vector<VolumeBytes> MemorySet;

bool NextInMemory(const char* current, const uint8_t** data, int64_t* size, char* nextName) {
  size_t next = (size_t)(current[0] - '0') + 1;
  if (next >= MemorySet.size()) return false;
  *data = MemorySet[next].data();
  *size = (int64_t)MemorySet[next].size();
  snprintf(nextName, NameSize, "%u", (unsigned)next);
  return true;
}

TEST_F(VolumeExtractTest, SetInMemoryIsTestedThroughTheMemorySource) {
  struct Case {
    const char* what;
    bool source;
    size_t volumes;  // of the three handed over
    int64_t outputLimit;
    int exitCode;
  } const cases[] = {
      {"whole set", true, 3, INT64_MAX, 0},
      {"no source", false, 3, INT64_MAX, 3},
      {"last volume missing", true, 2, INT64_MAX, 3},
      {"output limit inside the first entry", true, 3, 100000, 255},
  };
  VolumeBytes archive = ThreeEntries(0x33, Password);
  uint64_t packed = PackedSizeOfEntry(archive, 0);
  VolumeSetOptions set;
  set.cuts = {{0, packed / 3}, {0, 2 * packed / 3}};
  std::vector<VolumeBytes> volumes = SplitIntoVolumes(archive, set);
  ASSERT_EQ(volumes.size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    Errors.reset();
    MemorySet.assign(volumes.begin(), volumes.begin() + (long)c.volumes);
    SetMemoryVolumeSource(c.source ? NextInMemory : nullptr);
    ExtractOptions options;
    ASSERT_GE(options.masks.add("*", nullptr), 0);
    ASSERT_GE(options.archives.add("0", nullptr), 0);
    snprintf(options.password, sizeof options.password, "%s", Password);
    options.testOnly = true;
    options.archiveData = MemorySet[0].data();
    options.archiveSize = (int64_t)MemorySet[0].size();
    options.outputLimit = c.outputLimit;
    ExtractSession session;
    session.run(&options);
    SetMemoryVolumeSource(nullptr);
    EXPECT_EQ(Errors.exitCode, c.exitCode) << TestUi.allText();
    // (How far the decoder has read ahead when the limit strikes is its own affair.)
    if (c.outputLimit == INT64_MAX) {
      EXPECT_EQ(volumeLines().size(), c.source ? c.volumes - 1 : 0u);
    }
    EXPECT_TRUE(TreeOf(dest).empty());
  }
}

}  // namespace
