// Open files: the contract DiskFile is built on.
#include <cstring>
#include <string>

#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform_test_util.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class PlatFiles : public PlatformTest {};

int64_t Position(PlatHandle h, int64_t offset, PlatSeekOrigin origin) {
  int64_t pos = -1;
  EXPECT_TRUE(PlatSeek(h, offset, origin, &pos));
  return pos;
}

std::string ReadUpTo(PlatHandle h, uint32_t size) {
  std::string buffer(size, '\0');
  uint32_t done = 12345;
  EXPECT_TRUE(PlatRead(h, &buffer[0], size, &done));
  buffer.resize(done);
  return buffer;
}

TEST_F(PlatFiles, WriteSeekReadAndEndOfFile) {
  std::string name = file("data.bin");
  PlatHandle h = PlatCreateFileA(name.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  uint32_t done = 0;
  EXPECT_TRUE(PlatWrite(h, "hello world", 11, &done));
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(Position(h, 0, PlatSeekCurrent), 11);
  EXPECT_EQ(Position(h, 0, PlatSeekStart), 0);
  EXPECT_EQ(ReadUpTo(h, 5), "hello");
  EXPECT_EQ(Position(h, -5, PlatSeekEnd), 6);
  EXPECT_EQ(ReadUpTo(h, 100), "world");
  // At the end a read succeeds with nothing read, also when asked again.
  EXPECT_EQ(ReadUpTo(h, 100), "");
  EXPECT_EQ(ReadUpTo(h, 1), "");
  EXPECT_TRUE(PlatClose(h));
  EXPECT_EQ(ScratchFolder::Read(name), "hello world");
}

TEST_F(PlatFiles, CreateReplacesAndOpenRespectsMode) {
  std::string name = file("replace.txt");
  ScratchFolder::Write(name, "old contents that are long");
  PlatHandle h = PlatCreateFileA(name.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_TRUE(PlatWrite(h, "new", 3, nullptr));
  EXPECT_TRUE(PlatClose(h));
  EXPECT_EQ(ScratchFolder::Read(name), "new");

  // Read-only opening refuses writes; forUpdate allows them.
  h = PlatOpenFileA(name.c_str(), false, false);
  ASSERT_NE(h, PlatInvalidHandle);
  uint32_t done = 99;
  EXPECT_FALSE(PlatWrite(h, "x", 1, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(PlatClose(h));
  h = PlatOpenFileA(name.c_str(), true, true);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_EQ(Position(h, 0, PlatSeekEnd), 3);
  EXPECT_TRUE(PlatWrite(h, "er", 2, nullptr));
  EXPECT_TRUE(PlatClose(h));
  EXPECT_EQ(ScratchFolder::Read(name), "newer");
}

TEST_F(PlatFiles, FailuresGiveInvalidHandles) {
  EXPECT_EQ(PlatOpenFileA(file("missing.txt").c_str(), false, false), PlatInvalidHandle);
  EXPECT_EQ(PlatCreateFileA(file("no-such-folder/x.txt").c_str()), PlatInvalidHandle);
  // A folder is not a file.
  EXPECT_EQ(PlatOpenFileA(scratch.path().string().c_str(), false, false), PlatInvalidHandle);
  EXPECT_FALSE(PlatClose(PlatInvalidHandle));
}

// Positions beyond 4 GiB travel through the 64-bit split intact. The file
// is sparse: one byte far out.
TEST_F(PlatFiles, OffsetsAboveFourGiB) {
  std::string name = file("sparse.bin");
  PlatHandle h = PlatCreateFileA(name.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  const int64_t far = (int64_t(5) << 32) + 0x1234;  // above 2^32, low half with a high bit clear
  const int64_t allOnesLow = (int64_t(1) << 32) + 0xFFFFFFFF;  // low half equals the error marker
  EXPECT_EQ(Position(h, far, PlatSeekStart), far);
  EXPECT_TRUE(PlatWrite(h, "Z", 1, nullptr));
  EXPECT_EQ(Position(h, 0, PlatSeekEnd), far + 1);
  EXPECT_EQ(Position(h, -1, PlatSeekCurrent), far);
  EXPECT_EQ(ReadUpTo(h, 4), "Z");
  EXPECT_EQ(Position(h, allOnesLow, PlatSeekStart), allOnesLow);
  EXPECT_EQ(ReadUpTo(h, 2), std::string(2, '\0'));
  // Truncating at a position above 4 GiB.
  EXPECT_EQ(Position(h, allOnesLow, PlatSeekStart), allOnesLow);
  EXPECT_TRUE(PlatTruncate(h));
  EXPECT_EQ(Position(h, 0, PlatSeekEnd), allOnesLow);
  EXPECT_FALSE(PlatSeek(h, -1, PlatSeekStart, nullptr));
  EXPECT_TRUE(PlatClose(h));
  EXPECT_TRUE(PlatDeleteFileA(name.c_str()));
}

TEST_F(PlatFiles, TruncateEndsAtCurrentPosition) {
  std::string name = file("cut.txt");
  ScratchFolder::Write(name, "0123456789");
  PlatHandle h = PlatOpenFileA(name.c_str(), true, false);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_EQ(Position(h, 4, PlatSeekStart), 4);
  EXPECT_TRUE(PlatTruncate(h));
  EXPECT_EQ(Position(h, 0, PlatSeekEnd), 4);
  EXPECT_TRUE(PlatClose(h));
  EXPECT_EQ(ScratchFolder::Read(name), "0123");
}

uint64_t ModifiedTime(const std::string& name, uint64_t* accessed = nullptr) {
  PlatFindDataA found;
  PlatFindHandle h = PlatFindFirstA(name.c_str(), &found);
  EXPECT_NE(h, PlatInvalidFind);
  if (h == PlatInvalidFind) return 0;
  PlatFindClose(h);
  if (accessed != nullptr) *accessed = found.accessed;
  return found.modified;
}

TEST_F(PlatFiles, SetTimesLeavesAbsentOnesAlone) {
  std::string name = file("times.txt");
  ScratchFolder::Write(name, "t");
  const uint64_t modified = 132580000001234567ULL;  // 2021, odd 100 ns units
  const uint64_t accessed = 125963012967890000ULL;  // 2000-02-29
  PlatHandle h = PlatOpenFileA(name.c_str(), true, false);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_TRUE(PlatSetFileTimes(h, nullptr, nullptr, &modified));
  EXPECT_TRUE(PlatClose(h));
  EXPECT_EQ(ModifiedTime(name), modified);

  h = PlatOpenFileA(name.c_str(), true, false);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_TRUE(PlatSetFileTimes(h, nullptr, &accessed, nullptr));
  EXPECT_TRUE(PlatClose(h));
  uint64_t accessedNow = 0;
  EXPECT_EQ(ModifiedTime(name, &accessedNow), modified);
  EXPECT_EQ(accessedNow, accessed);
}

TEST_F(PlatFiles, DevicesAndPipesAreDevices) {
  std::string name = file("plain.txt");
  ScratchFolder::Write(name, "x");
  PlatHandle h = PlatOpenFileA(name.c_str(), false, false);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_FALSE(PlatIsDevice(h));
  PlatClose(h);
#ifdef _WIN32
  h = PlatOpenFileA("NUL", true, true);
#else
  // Opening is for regular files only (below); creating meets what stands
  // in the way, a device too.
  h = PlatCreateFileA("/dev/null");
#endif
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_TRUE(PlatIsDevice(h));
  PlatClose(h);
#ifndef _WIN32
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_TRUE(PlatIsDevice(fds[0]));
  EXPECT_TRUE(PlatClose(fds[0]));
  EXPECT_TRUE(PlatClose(fds[1]));
#endif
}

#ifndef _WIN32
// Only regular files open: a FIFO (whose open would wait for a writer, so
// an alarm ends the test should it block) and a device are refused at once.
TEST_F(PlatFiles, OpenRefusesFifosAndDevices) {
  std::string fifo = file("next.part2.kaz");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  alarm(20);
  EXPECT_EQ(PlatOpenFileA(fifo.c_str(), false, false), PlatInvalidHandle);
  EXPECT_EQ(PlatOpenFileA(fifo.c_str(), true, false), PlatInvalidHandle);
  EXPECT_EQ(PlatOpenFileA("/dev/zero", false, false), PlatInvalidHandle);
  alarm(0);
  // A regular file opens and reads as before (not in non-blocking mode).
  std::string name = file("plain.kaz");
  ScratchFolder::Write(name, "data");
  PlatHandle h = PlatOpenFileA(name.c_str(), false, false);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_EQ(fcntl((int)h, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(ReadUpTo(h, 10), "data");
  PlatClose(h);
}
#endif

// A name with characters outside the ANSI code page (a surrogate pair too)
// goes through the UTF-16 calls intact.
TEST_F(PlatFiles, WideNames) {
  std::u16string wide = wideFile(u"\u0393\u03b5\u03b9\u03ac-\u4e2d-\U0001F600.txt");
  PlatHandle h = PlatCreateFileW(wide.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_TRUE(PlatWrite(h, "wide", 4, nullptr));
  EXPECT_TRUE(PlatClose(h));
  h = PlatOpenFileW(wide.c_str(), false, false);
  ASSERT_NE(h, PlatInvalidHandle);
  EXPECT_EQ(ReadUpTo(h, 10), "wide");
  EXPECT_TRUE(PlatClose(h));

  PlatFindDataW found;
  PlatFindHandle f = PlatFindFirstW(wide.c_str(), &found);
  ASSERT_NE(f, PlatInvalidFind);
  PlatFindClose(f);
  EXPECT_EQ(std::u16string(found.name), u"\u0393\u03b5\u03b9\u03ac-\u4e2d-\U0001F600.txt");
  EXPECT_EQ(found.size, 4u);
  EXPECT_NE(PlatGetAttributesW(wide.c_str()), AttrInvalid);
  EXPECT_TRUE(PlatDeleteFileW(wide.c_str()));
  EXPECT_EQ(PlatGetAttributesW(wide.c_str()), AttrInvalid);
}

}  // namespace
