// The process and its surroundings.
#ifdef _WIN32
#include <windows.h>
#endif
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform_test_util.h"

namespace {

// The fixture supplies a scratch folder for the Folders test and the Windows-only test.
class PlatProcess : public PlatformTest {};

TEST(PlatEnvironment, GetAndSet) {
  ASSERT_TRUE(PlatSetEnv("KAZ_PLAT_VALUE", "forty-two"));
  char out[64];
  // The result is the value's length without the terminator: "forty-two" gives 9.
  EXPECT_EQ(PlatGetEnv("KAZ_PLAT_VALUE", out, sizeof(out)), 9);
  EXPECT_STREQ(out, "forty-two");
  // Cut to fit, the full length still reported.
  char small[4];
  // Four bytes hold three characters and the terminator. The return value is still the full 9, so
  // a caller can size a second try.
  EXPECT_EQ(PlatGetEnv("KAZ_PLAT_VALUE", small, sizeof(small)), 9);
  EXPECT_STREQ(small, "for");
  // Passing nullptr removes the variable, and reading it afterwards gives -1.
  ASSERT_TRUE(PlatSetEnv("KAZ_PLAT_VALUE", nullptr));
  EXPECT_EQ(PlatGetEnv("KAZ_PLAT_VALUE", out, sizeof(out)), -1);
}

TEST(PlatEnvironment, Expansion) {
  ASSERT_TRUE(PlatSetEnv("KAZ_PLAT_A", "alpha"));
  // The variable is made sure to be unset, so a reference to it has to stay as written.
  ASSERT_TRUE(PlatSetEnv("KAZ_PLAT_MISSING", nullptr));
  struct Case {
    const char* src;
    const char* expected;
  } cases[] = {
      {"x%KAZ_PLAT_A%y", "xalphay"},
      {"%KAZ_PLAT_A%%KAZ_PLAT_A%", "alphaalpha"},
      {"%KAZ_PLAT_MISSING%\\sub", "%KAZ_PLAT_MISSING%\\sub"},
      {"50% off", "50% off"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"no references", "no references"},
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[256];
    EXPECT_TRUE(PlatExpandEnv(c.src, out, sizeof(out))) << c.src;
    EXPECT_STREQ(out, c.expected) << c.src;
  }
  // A result cut to fit is reported, and still terminated.
  char small[8];
  // Filling with '#' means a missing terminator would make strlen reach or pass the buffer's size.
  memset(small, '#', sizeof(small));
  EXPECT_FALSE(PlatExpandEnv("x%KAZ_PLAT_A%y-and-more", small, sizeof(small)));
  EXPECT_LT(strlen(small), sizeof(small));
  // Whatever fits must be a prefix of the full expansion.
  EXPECT_EQ(std::string("xalphay-and-more").compare(0, strlen(small), small), 0);
}

#ifndef _WIN32
// An argument with a space or a tab, and an empty one, is wrapped in quotes. Other arguments are
// joined unchanged.
TEST(PlatCommandLine, RebuiltFromArguments) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  } cases[] = {
      {{"/opt/app/setup", "-s"}, "/opt/app/setup -s"},
      {{"/opt/my app/setup", "a b", "", "c"}, "\"/opt/my app/setup\" \"a b\" \"\" c"},
      {{"prog", "tab\there"}, "prog \"tab\there\""},
      {{"prog"}, "prog"},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    // The strings are passed as char* because PlatSetArguments takes a char* array.
    for (const char* a : c.argv) argv.push_back(const_cast<char*>(a));
    PlatSetArguments((int)argv.size(), argv.data());
    EXPECT_STREQ(PlatCommandLine(), c.line);
  }
}

TEST(PlatProcessDirs, TempDirFromEnvironment) {
  char old[1024] = "";
  // had records whether TMPDIR existed, so the end of the test can restore its value or remove it
  // again.
  bool had = PlatGetEnv("TMPDIR", old, sizeof(old)) >= 0;
  char out[64];
  PlatSetEnv("TMPDIR", "/var/tmp");
  EXPECT_TRUE(PlatGetTempDir(out, sizeof(out)));
  EXPECT_STREQ(out, "/var/tmp/");
  // An empty TMPDIR counts as unset, and the result falls back to "/tmp/".
  PlatSetEnv("TMPDIR", "");
  EXPECT_TRUE(PlatGetTempDir(out, sizeof(out)));
  EXPECT_STREQ(out, "/tmp/");
  PlatSetEnv("TMPDIR", had ? old : nullptr);
}
#endif

TEST_F(PlatProcess, Folders) {
  char temp[NameSize];
  ASSERT_TRUE(PlatGetTempDir(temp, sizeof(temp)));
  size_t length = strlen(temp);
  ASSERT_GT(length, 0u);
  EXPECT_TRUE(temp[length - 1] == '/' || temp[length - 1] == '\\');
  EXPECT_EQ(PlatGetAttributesA(temp) & AttrDirectory, AttrDirectory);

  char old[NameSize];
  ASSERT_TRUE(PlatGetCurrentDir(old, sizeof(old)));
  ScratchFolder::Write(file("marker"), "m");
  ASSERT_TRUE(PlatSetCurrentDir(scratch.path().string().c_str()));
  // A bare name is looked up in the new current folder.
  EXPECT_NE(PlatGetAttributesA("marker"), AttrInvalid);
  char now[NameSize];
  EXPECT_TRUE(PlatGetCurrentDir(now, sizeof(now)));
  EXPECT_NE(PlatGetAttributesA((std::string(now) + NativeSeparator + "marker").c_str()), AttrInvalid);
  char tiny[2];
  // A two-byte buffer cannot hold the current folder, and the call reports false.
  EXPECT_FALSE(PlatGetCurrentDir(tiny, sizeof(tiny)));
  EXPECT_TRUE(PlatSetCurrentDir(old));
  EXPECT_FALSE(PlatSetCurrentDir(file("missing").c_str()));
}

#ifdef _WIN32
// A temporary folder and a variable whose names the ANSI code page (1252
// here) lacks: the temporary folder still comes back as a narrow name of
// that folder (its short alias), and expansion goes through the wide calls.
TEST_F(PlatProcess, NamesBeyondTheCodePageComeThroughTheWideCalls) {
  std::u16string wide = ToWide(scratch.path().string()) + u"\\\u041F\u0440\u0438\u043C\u0435\u0440 \u65E5\u672C \U0001F600";
  ASSERT_EQ(PlatCreateDirectoryW(wide.c_str()), 0);
  std::u16string withSeparator = wide + u"\\";
  // The cast only changes the pointer type, because char16_t and wchar_t are both 16-bit units on
  // Windows.
  ASSERT_NE(SetEnvironmentVariableW(L"TEMP", reinterpret_cast<const wchar_t*>(withSeparator.c_str())), 0);
  char temp[NameSize];
  bool got = PlatGetTempDir(temp, sizeof temp);
  // TEMP is removed before any ASSERT can end the test, so a failure cannot leave it changed.
  SetEnvironmentVariableW(L"TEMP", nullptr);
  ASSERT_TRUE(got);
  EXPECT_TRUE(PlatGetAttributesA(temp) & AttrDirectory) << temp;
  // A '?' would be the replacement for a character the code page could not hold.
  EXPECT_EQ(strchr(temp, '?'), nullptr) << temp;

  // A value expanded wide comes back in the narrow code page: é survives.
  ASSERT_NE(SetEnvironmentVariableW(L"KAZ_PLAT_WIDE", L"caf\u00E9"), 0);
  char out[64];
  EXPECT_TRUE(PlatExpandEnv("[%KAZ_PLAT_WIDE%]", out, sizeof out));
  EXPECT_EQ(std::string(out), "[" + ToAnsi(u"caf\u00E9") + "]");
  // Under code page 1252 the narrow value is one byte per character, so "café" has length 4.
  EXPECT_EQ(PlatGetEnv("KAZ_PLAT_WIDE", out, sizeof out), 4);
  SetEnvironmentVariableW(L"KAZ_PLAT_WIDE", nullptr);
}
#endif

TEST(PlatProcessInfo, ModuleAndVersion) {
  char path[NameSize];
  ASSERT_TRUE(PlatModulePath(path, sizeof(path)));
  uint32_t attributes = PlatGetAttributesA(path);
  EXPECT_NE(attributes, AttrInvalid);
  EXPECT_EQ(attributes & AttrDirectory, 0u);
  char tiny[4];
  // A four-byte buffer is too small for the module path, and the call fails.
  EXPECT_FALSE(PlatModulePath(tiny, sizeof(tiny)));
  EXPECT_NE(PlatNtMajorVersion(), 0u);  // the wide-name paths run everywhere we test
  EXPECT_NE(PlatCommandLine(), nullptr);
}

TEST(PlatProcessInfo, HeapLastErrorAndClock) {
  // A zero-byte allocation still yields a pointer, and freeing nullptr is accepted.
  void* zero = PlatHeapAlloc(0);
  EXPECT_NE(zero, nullptr);
  PlatHeapFree(zero);
  PlatHeapFree(nullptr);
  // ReAlloc of nullptr allocates a new block. Growing it to 1 << 20 bytes (1,048,576) must keep
  // the four bytes already copied in.
  char* block = (char*)PlatHeapReAlloc(nullptr, 4);
  ASSERT_NE(block, nullptr);
  memcpy(block, "abc", 4);
  block = (char*)PlatHeapReAlloc(block, 1 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  PlatHeapFree(block);

  PlatSetLastError(1234);
  EXPECT_EQ(PlatGetLastError(), 1234u);

  uint32_t before = PlatTickCount();
  PlatSleep(1);
  // The subtraction is unsigned. A clock that went backwards would wrap the difference to
  // 0x80000000 or more.
  EXPECT_LT(PlatTickCount() - before, 0x80000000u);  // never backwards
}

TEST(PlatProcessDeathTest, ExitProcessEndsWithTheCode) {
  // EXPECT_EXIT runs each call in a child process and checks its exit code. The empty pattern
  // matches any output.
  EXPECT_EXIT(PlatExitProcess(7), testing::ExitedWithCode(7), "");
  EXPECT_EXIT(PlatExitProcess(0), testing::ExitedWithCode(0), "");
}

}  // namespace
