// Multi-volume sets, extracted by the driver: archives from the writer cut
// into volumes where each case wants the volume ends (tests/common's
// volume_set), saved under the names of either naming scheme, and some of
// them taken away, renamed, damaged or swapped for something else.
#include "extract_test_support.h"

#include "common/volume_set.h"
#include "support/crc32.h"
#include "support/error_reporter.h"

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

}  // namespace
