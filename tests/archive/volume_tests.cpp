// Naming the next volume, and the volume switch that is not there yet.
#include <cstring>

#include "archive/volumes.h"
#include "archive_test_util.h"
#include "support/frontend.h"

namespace {

std::string Advance(const std::string& name, bool numberedExtension) {
  char buffer[NameSize] = {};
  std::strncpy(buffer, name.c_str(), NameSize - 1);
  EXPECT_TRUE(advanceVolumeName(buffer, numberedExtension));
  return buffer;
}

TEST(AdvanceVolumeName, NumberedExtensions) {
  const std::pair<const char*, const char*> cases[] = {
      {"setup.exe", "setup.k00"}, {"setup.k00", "setup.k01"}, {"setup.k09", "setup.k10"},
      {"setup.k99", "setup.l00"}, {"setup.999", "setup.A00"}, {"setup.kaz", "setup.k00"},
      {"setup", "setup.k00"},     {"setup.", "setup.k00"},    {"SETUP.SFX", "SETUP.k00"},
      {"dir.v1\\setup", "dir.v1\\setup.k00"}, {"a.x", "a.x00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Advance(c.first, true), c.second) << c.first;
}

TEST(AdvanceVolumeName, NumbersInTheNamePart) {
  const std::pair<const char*, const char*> cases[] = {
      {"name.part1.exe", "name.part2.kaz"},     {"name.part1.kaz", "name.part2.kaz"},
      {"name.part9.kaz", "name.part10.kaz"},    {"name.part099.kaz", "name.part100.kaz"},
      {"name.part99.kaz", "name.part100.kaz"},  {"x.part2a3.kaz", "x.part3a3.kaz"},
      {"setup.kaz", "tetup.kaz"},               {"9.kaz", "10.kaz"},
  };
  for (const auto& c : cases) EXPECT_EQ(Advance(c.first, false), c.second) << c.first;
}

TEST(AdvanceVolumeName, NameThatWouldNotFitIsRefusedAndKept) {
  struct Case {
    std::string name;
    bool numbered;
  };
  const Case cases[] = {
      {std::string(1020, 'a'), true},                      // ".kaz" appended
      {std::string(1017, 'a') + ".exe", true},             // fits: extension replaced in place
      {std::string(1020, 'a') + ".k", true},               // ".k" grows to ".k00"
      {std::string(1012, 'a') + ".part99.kaz", false},     // a digit inserted
  };
  for (const Case& c : cases) {
    char buffer[NameSize] = {};
    std::strncpy(buffer, c.name.c_str(), NameSize - 1);
    size_t length = std::strlen(buffer);
    bool fits = length == 1021 && c.name.find(".exe") != std::string::npos;
    EXPECT_EQ(advanceVolumeName(buffer, c.numbered), fits) << c.name.size();
    EXPECT_LT(std::strlen(buffer), (size_t)NameSize);
    if (!fits) {
      EXPECT_EQ(std::string(buffer), c.name.substr(0, NameSize - 1));
    }
  }
}

TEST(VolumeNumberPart, PointsAtTheLastDigitOfTheNumber) {
  const std::pair<const char*, int> cases[] = {
      {"name.part1.kaz", 9}, {"name.part15.kaz", 10}, {"x.part2a3.kaz", 6},
      {"a1b.kaz", 1},        {"setup.kaz", 0},        {"v7", 1},
  };
  for (const auto& c : cases) {
    char buffer[NameSize] = {};
    std::strncpy(buffer, c.first, NameSize - 1);
    EXPECT_EQ(volumeNumberPart(buffer) - buffer, c.second) << c.first;
  }
  char empty[NameSize] = {};
  EXPECT_EQ(volumeNumberPart(empty), empty);
}

TEST_F(ReaderTest, VolumeSwitchReportsTheVolumeAbsentForNow) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  int64_t position = reader.tell();
  EXPECT_FALSE(mergeVolume(&reader, nullptr));
  EXPECT_EQ(errors(), std::vector<std::string>{"The required volume is absent"});
  EXPECT_TRUE(reader.isOpen());
  EXPECT_EQ(reader.tell(), position);
}

}  // namespace
