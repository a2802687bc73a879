// The data pipe on its own: how much it reads from the archive, what it
// writes, and what its CRC covers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "common/scratch_folder.h"
#include "common/test_front_end.h"
#include "archive/data_pipe.h"
#include "support/crc32.h"

namespace {

class DataPipeTest : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;
  ArchiveReader source;
  DataPipe pipe;
  int files = 0;

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
  }

  // The pipe reads `packedSize` of `bytes` from a file through the reader,
  // from its start, into `out` when given.
  void feedFrom(const std::string& bytes, int64_t packedSize, uint8_t* out = nullptr, uint32_t room = 0) {
    // Windows keeps an open file from being rewritten: a new file each time.
    source.close();
    std::string path = scratch.file("packed" + std::to_string(++files) + ".bin");
    ScratchFolder::Write(path, bytes);
    ASSERT_TRUE(source.openFile(path.c_str(), nullptr));
    PipeRun run;
    run.source = &source;
    run.packedSize = packedSize;
    run.memoryOut = out;
    run.memoryRoom = room;
    run.showProgress = false;
    pipe.start(run);
  }
};

TEST_F(DataPipeTest, ReadStopsAtTheEntrysPackedSizeAndThenReturnsZero) {
  feedFrom("0123456789abcdef", 10);
  uint8_t buffer[64];
  EXPECT_EQ(pipe.read(buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string((char*)buffer, 10), "0123456789");
  EXPECT_EQ(pipe.packedRead, 10);
  EXPECT_EQ(pipe.read(buffer, sizeof buffer), 0);
}

TEST_F(DataPipeTest, PackedSizeBeyondTheSignedRangeReadsNothing) {
  // A damaged 64-bit size reads as negative; it must not become a huge
  // read into a small buffer.
  feedFrom(std::string(100, 'x'), -5);
  uint8_t buffer[16];
  EXPECT_EQ(pipe.read(buffer, sizeof buffer), 0);
}

TEST_F(DataPipeTest, ReadFromAClosedArchiveFails) {
  feedFrom("data", 4);
  source.close();
  uint8_t buffer[16];
  EXPECT_EQ(pipe.read(buffer, sizeof buffer), -1);
}

TEST_F(DataPipeTest, StoredCopyReadsAllPackedDataButWritesOnlyTheAnnouncedSize) {
  struct Case {
    size_t packed;
    int64_t announced;
    size_t written;
  } cases[] = {{0, 0, 0}, {100, 60, 60}, {200000, 150000, 150000}, {70, 100, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    std::string data(c.packed, '\0');
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7 + 1);
    std::vector<uint8_t> out(c.packed + 1);
    feedFrom(data, (int64_t)c.packed, out.data(), (uint32_t)out.size());
    pipe.copyStored(c.announced);
    EXPECT_EQ(pipe.packedRemaining, 0);
    EXPECT_EQ(out.size() - pipe.memoryRoom, c.written);
    EXPECT_EQ(~pipe.dataCrc, ~Crc32Update(0xFFFFFFFF, data.data(), (uint32_t)c.written));
  }
}

TEST_F(DataPipeTest, MemoryOutputDropsAPieceThatDoesNotFitButCountsItInTheCrc) {
  uint8_t out[8] = {};
  pipe.setMemoryOutput(out, sizeof out);
  const uint8_t first[5] = {1, 2, 3, 4, 5}, second[5] = {6, 7, 8, 9, 10};
  pipe.write(first, sizeof first);
  pipe.write(second, sizeof second);  // 3 bytes of room left
  EXPECT_EQ(pipe.memoryRoom, 3u);
  EXPECT_EQ(out[5], 0);
  uint32_t crc = Crc32Update(Crc32Update(0xFFFFFFFF, first, 5), second, 5);
  EXPECT_EQ(pipe.dataCrc, crc);  // so the caller's check fails
}

TEST_F(DataPipeTest, NoWriteAndSkipCrcDoWhatTheySay) {
  uint8_t out[8] = {};
  const uint8_t data[4] = {1, 2, 3, 4};
  PipeRun run;
  run.noWrite = true;
  pipe.start(run);
  pipe.write(data, sizeof data);  // no destination file: nothing to write to
  EXPECT_EQ(pipe.dataCrc, Crc32Update(0xFFFFFFFF, data, 4));
  run = PipeRun();
  run.memoryOut = out;
  run.memoryRoom = sizeof out;
  run.skipCrc = true;
  pipe.start(run);
  pipe.write(data, sizeof data);
  EXPECT_EQ(pipe.dataCrc, 0xFFFFFFFFu);
  EXPECT_EQ(out[3], 4);
}

}  // namespace
