// Naming the next volume, and the switch of the reader and its pipe to it.
#include <cstdio>
#include <cstring>

#include "archive/volumes.h"
#include "archive_test_util.h"
#include "common/volume_set.h"
#include "support/reporting.h"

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

// A two-volume set of one stored entry whose data is cut after `cut` bytes,
// saved as set.kaz and set.k00; the reader is opened on the first volume
// (under its narrow and UTF-16 names) and stands at the entry's data.
class VolumeReaderTest : public ReaderTest {
 protected:
  std::string data;
  std::string first, second;
  std::u16string firstW;

  void makeSet(size_t size, uint64_t cut) {
    data.resize(size);
    for (size_t i = 0; i < size; i++) data[i] = (char)(i * 7 + i / 251);
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("a.bin"), data);
    w.addEnd();
    VolumeSetOptions set;
    set.cuts = {{0, cut}};
    std::vector<VolumeBytes> volumes = SplitIntoVolumes(w.bytes(), set);
    ASSERT_EQ(volumes.size(), 2u);
    second = save(volumes[1], "set.k00");
    first = save(volumes[0], "set.kaz");
    firstW = U16(first);
    ASSERT_TRUE(reader.openReporting(first.c_str(), (const WChar*)firstW.c_str()));
    ASSERT_TRUE(reader.checkArchive(true));
    ASSERT_GT(reader.readNextHeader(), 0);
    ASSERT_EQ(reader.currentType, BlockEntry);
    reader.seek((int64_t)(reader.nextBlockPos - reader.entry.fullPackSize), PlatSeekStart);
  }

  std::vector<std::string> volumeLines() const {
    std::vector<std::string> out;
    for (const LoggedLine& l : TestUi.lines)
      if (l.text.rfind("Extracting from ", 0) == 0) out.push_back(l.text);
    return out;
  }

  void preparePipe(DataPipe* pipe) {
    PipeRun run;
    run.source = &reader;
    run.showProgress = false;
    run.packedSize = (int64_t)reader.entry.fullPackSize;
    run.continuesInNext = (reader.entry.flags & ContinuesInNext) != 0;
    pipe->start(run);
  }
};

TEST_F(VolumeReaderTest, PipeReadSwitchesVolumesInsideOneRead) {
  struct Case {
    int32_t firstRead;  // bytes asked for by the first read
    int32_t expected;   // bytes it returns
  } cases[] = {
      {1000, 1000},  // across the cut: the bytes of both parts at once
      {300, 300},    // ending exactly at the cut: the switch is made at once
      {200, 200},    // before it: no switch yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstRead);
    reader.close();
    TestUi.reset();
    TestUi.install();
    makeSet(1000, 300);
    DataPipe pipe;
    preparePipe(&pipe);
    std::string got(1024, '\0');
    ASSERT_EQ(pipe.read((uint8_t*)&got[0], c.firstRead), c.expected);
    bool switched = c.firstRead >= 300;
    EXPECT_EQ(std::string(reader.name()), switched ? second : first);
    int32_t rest = pipe.read((uint8_t*)&got[(size_t)c.expected], 1000);
    EXPECT_EQ(rest, 1000 - c.expected);
    EXPECT_EQ(pipe.read((uint8_t*)&got[0], 1000), 0);
    got.resize(1000);
    EXPECT_EQ(got, data);
    // The pipe counts the new part from its start, against its own file.
    EXPECT_EQ(pipe.packedRead, 700);
    EXPECT_EQ(pipe.volumeLength, (int64_t)ScratchFolder::Read(second).size());
    EXPECT_FALSE(pipe.continuesInNext);
    EXPECT_EQ(TestUi.volumeQuestions, std::vector<std::string>{});
    EXPECT_EQ(volumeLines(), std::vector<std::string>{"Extracting from set.k00"});
    EXPECT_TRUE(errors().empty());
  }
}

// The next volume is opened by its narrow name: the UTF-16 name of the
// first volume must not stay with the reader and name the wrong file.
TEST_F(VolumeReaderTest, NextVolumeTakesTheNarrowNameAndDropsTheUtf16One) {
  makeSet(1000, 300);
  EXPECT_TRUE(mergeVolume(&reader, nullptr));
  EXPECT_EQ(std::string(reader.name()), second);
  EXPECT_EQ(Wide(reader.wideName()), u"");
  // Positioned at the continuation's data, its header the current one.
  EXPECT_EQ(reader.currentType, BlockEntry);
  EXPECT_TRUE(reader.entry.flags & ContinuedFromPrevious);
  EXPECT_EQ(reader.tell(), (int64_t)(reader.nextBlockPos - reader.entry.fullPackSize));
  EXPECT_EQ(reader.entry.fullPackSize, 700u);
}

TEST_F(VolumeReaderTest, MissingVolumeLeavesTheReaderWhereItWas) {
  makeSet(1000, 300);
  std::remove(second.c_str());
  int64_t position = 0;
  TestUi.nextVolumes = {std::string("nowhere.k00"), std::nullopt};
  // The first part read through the pipe (its packed CRC taken), the
  // switch held back to be made here.
  DataPipe pipe;
  preparePipe(&pipe);
  pipe.continuesInNext = false;
  uint8_t part[300];
  ASSERT_EQ(pipe.read(part, 300), 300);
  position = reader.tell();
  pipe.continuesInNext = true;
  EXPECT_FALSE(mergeVolume(&reader, &pipe));
  EXPECT_EQ(errors(), std::vector<std::string>{"The required volume is absent"});
  EXPECT_EQ(TestUi.volumeQuestions, (std::vector<std::string>{second, "nowhere.k00"}));
  // Reopened under both its names, at the same place.
  EXPECT_TRUE(reader.isOpen());
  EXPECT_EQ(std::string(reader.name()), first);
  EXPECT_EQ(Wide(reader.wideName()), firstW);
  EXPECT_EQ(reader.tell(), position);
  EXPECT_EQ(reader.entry.fullPackSize, 300u);
  EXPECT_EQ(Errors.exitCode, 0);
}

// An archive held in memory is all there is: the switch finds no next
// volume (though its file lies beside the first one) and asks nobody, and
// the reader stays where it was.
TEST_F(VolumeReaderTest, ArchiveInMemoryHasNoNextVolume) {
  makeSet(1000, 300);
  std::string bytes = ScratchFolder::Read(first);
  reader.openMemory((const uint8_t*)bytes.data(), (int64_t)bytes.size(), first.c_str());
  ASSERT_TRUE(reader.checkArchive(true));
  ASSERT_GT(reader.readNextHeader(), 0);
  reader.seek((int64_t)(reader.nextBlockPos - reader.entry.fullPackSize), PlatSeekStart);
  DataPipe pipe;
  preparePipe(&pipe);
  std::string got(1000, '\0');
  EXPECT_EQ(pipe.read((uint8_t*)&got[0], 1000), -1);
  EXPECT_TRUE(pipe.volumeMissing);
  EXPECT_EQ(got.substr(0, 300), data.substr(0, 300));
  EXPECT_EQ(errors(), std::vector<std::string>{"The required volume is absent"});
  EXPECT_EQ(TestUi.volumeQuestions, std::vector<std::string>{});
  EXPECT_TRUE(reader.isOpen());
  EXPECT_EQ(reader.tell(), (int64_t)(reader.nextBlockPos - reader.entry.fullPackSize) + 300);
}

TEST_F(ReaderTest, VolumeSwitchOnASingleArchiveFindsNoVolume) {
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
