// Security descriptors and alternate streams in the service blocks after
// an entry. A stream is read back the way the system keeps it: on Windows
// through the name "file:stream" (Wine keeps it as a file of that name,
// which is enough to check our path to it), on POSIX as the user extended
// attribute. The descriptor's way to the system is counted through the
// test seams on every platform; the real call is made on Windows.
#include <string.h>

#include <optional>

#include "extract/extract_test_support.h"
#include "extract/service_block_test_hooks.h"
#include "extract/service_blocks.h"
#include "format/archive_blocks.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/file_times.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <sys/xattr.h>
#endif

namespace {

// ---------------------------------------------------------------- fixtures

std::vector<uint8_t> Utf16Bytes(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t c : s) {
    out.push_back((uint8_t)c);
    out.push_back((uint8_t)(c >> 8));
  }
  return out;
}

void AddStream(ArchiveWriter& w, const std::u16string& name, const std::string& data, uint8_t method = 0x30) {
  ServiceOptions s;
  s.name = StreamServiceName;
  s.method = method;
  s.serviceData = Utf16Bytes(name);
  w.addService(s, std::vector<uint8_t>(data.begin(), data.end()));
}

void AddSecurity(ArchiveWriter& w, const std::vector<uint8_t>& descriptor) {
  ServiceOptions s;
  s.name = SecurityServiceName;
  w.addService(s, descriptor);
}

void Put4(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = (uint8_t)(x >> (8 * i));
}

// A self-relative descriptor: owner and group Everyone (S-1-1-0), a
// discretionary list that gives Everyone full access. The system takes
// owner and group only together with the parts that name them.
std::vector<uint8_t> EveryoneDescriptor() {
  const uint8_t everyone[12] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  std::vector<uint8_t> d(20, 0);
  d[0] = 1;                       // revision
  d[2] = 0x04;                    // the discretionary list is present
  d[3] = 0x80;                    // self-relative
  Put4(d, 4, 20);                 // owner
  Put4(d, 8, 32);                 // group
  Put4(d, 16, 44);                // discretionary list
  d.insert(d.end(), everyone, everyone + 12);
  d.insert(d.end(), everyone, everyone + 12);
  const uint8_t acl[8] = {2, 0, 28, 0, 1, 0, 0, 0};  // revision 2, 28 bytes, one entry
  d.insert(d.end(), acl, acl + 8);
  const uint8_t ace[8] = {0, 0, 20, 0, 0xFF, 0x01, 0x1F, 0x00};  // allowed, 20 bytes, full access
  d.insert(d.end(), ace, ace + 8);
  d.insert(d.end(), everyone, everyone + 12);
  return d;
}

// The stream `name` (without colon and type) of a file as the system keeps
// it; nullopt when there is none.
std::optional<std::string> StreamOf(const fs::path& file, const std::string& name) {
#ifdef _WIN32
  // NTFS takes "file:name" for "file:name:$DATA"; Wine keeps each spelling
  // as a file of its own, so the one the block named is tried as well.
  std::wstring full = file.wstring() + L":" + std::wstring(name.begin(), name.end());
  HANDLE h = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    h = CreateFileW((full + L":$DATA").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                    nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) data.append(buffer, n);
  CloseHandle(h);
  return data;
#else
  std::string attribute = "user." + name;
  ssize_t n = getxattr(file.c_str(), attribute.c_str(), nullptr, 0);
  if (n < 0) return std::nullopt;
  std::string data((size_t)n, '\0');
  n = getxattr(file.c_str(), attribute.c_str(), &data[0], data.size());
  if (n < 0) return std::nullopt;
  data.resize((size_t)n);
  return data;
#endif
}

// Every name in the scratch folder, to see that nothing landed beside the
// destination.
std::set<std::string> Everything(const fs::path& root) { return TreeOf(root); }

// What the seams saw.
struct SecurityCall {
  std::string name;
  bool wide;
  uint32_t parts;
  std::vector<uint8_t> descriptor;
};
struct SeamRecord {
  int privilegeRequests = 0;
  bool privilegeHeld = false;
  bool accept = true;
  std::vector<SecurityCall> calls;
};
SeamRecord Seams;

bool CountPrivileges() {
  Seams.privilegeRequests++;
  return Seams.privilegeHeld;
}

bool RecordSecurity(const char* name, const WChar* wideName, uint32_t parts, const uint8_t* d, uint32_t size) {
  Seams.calls.push_back({name, wideName != nullptr, parts, std::vector<uint8_t>(d, d + size)});
  return Seams.accept;
}

class NtfsExtrasTest : public ExtractFixture {
 protected:
  void SetUp() override {
    ExtractFixture::SetUp();
    Seams = SeamRecord();
    ForgetSecurityPrivileges();
    restoreSecurity = true;
  }
  void TearDown() override {
    EnablePrivilegesHook = nullptr;
    SetSecurityHook = nullptr;
    ForgetSecurityPrivileges();
    ExtractFixture::TearDown();
  }
  void countSecurity() {
    EnablePrivilegesHook = CountPrivileges;
    SetSecurityHook = RecordSecurity;
  }
  // Skips a test of streams where the destination's file system keeps none.
  bool streamsKept() {
#ifdef _WIN32
    return true;
#else
    WritePath(dest / "probe", "");
    bool kept = setxattr((dest / "probe").c_str(), "user.probe", "1", 1, 0) == 0 || errno != ENOTSUP;
    fs::remove(dest / "probe");
    return kept;
#endif
  }
};

// ---------------------------------------------------------------- streams

TEST_F(NtfsExtrasTest, StreamsOfAFileAndOfAFolderAreWrittenWhereTheSystemKeepsThem) {
  if (!streamsKept()) GTEST_SKIP() << "this file system keeps no user extended attributes";
  const std::string packed = Pattern(3000, 7);
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FolderEntry("docs"), "");
  AddStream(w, u":folder-note", "about the folder");
  w.addEntry(FileEntry("docs\\readme.txt"), "main data");
  AddStream(w, u":note", "plain");
  AddStream(w, u":packed:$DATA", packed, 0x33);
  AddStream(w, u":empty", "");
  w.addEnd();

  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(contents("docs/readme.txt"), "main data");
  EXPECT_EQ(StreamOf(at("docs/readme.txt"), "note"), std::optional<std::string>("plain"));
  EXPECT_EQ(StreamOf(at("docs/readme.txt"), "packed"), std::optional<std::string>(packed));
  EXPECT_EQ(StreamOf(at("docs/readme.txt"), "empty"), std::optional<std::string>(""));
  EXPECT_EQ(StreamOf(at("docs"), "folder-note"), std::optional<std::string>("about the folder"));
  EXPECT_EQ(TestUi.errorCount(), 0);
  EXPECT_EQ(TestUi.allText().find("not kept"), std::string::npos);
}

TEST_F(NtfsExtrasTest, AStreamOnAOneCharacterNameStaysOnThatFile) {
  if (!streamsKept()) GTEST_SKIP() << "this file system keeps no user extended attributes";
  // Without ".\" in front, "a:note" would name drive a: on Windows.
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("a"), "one letter");
  AddStream(w, u":note", "kept");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(contents("a"), "one letter");
  EXPECT_EQ(StreamOf(at("a"), "note"), std::optional<std::string>("kept"));
#ifdef _WIN32
  // Wine lists the stream as an entry "a:note" of the folder, which the
  // clean-up's path library would read as drive a: and never remove.
  DeleteFileW((at("a").wstring() + L":note").c_str());
#endif
}

TEST_F(NtfsExtrasTest, TimesAndReadOnlyAreAsTheEntrySaysAfterTheStream) {
  if (!streamsKept()) GTEST_SKIP() << "this file system keeps no user extended attributes";
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("locked.txt", 0x30, AttrReadOnly | AttrArchive), "read only");
  AddStream(w, u":note", "written through the read-only file");
  w.addEntry(FileEntry("open.txt"), "writable");
  AddStream(w, u":note", "second");
  w.addEnd();

  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(StreamOf(at("locked.txt"), "note"), std::optional<std::string>("written through the read-only file"));
  EXPECT_EQ(StreamOf(at("open.txt"), "note"), std::optional<std::string>("second"));
  EXPECT_EQ(GetAttributes(at("locked.txt").string().c_str(), nullptr) & AttrReadOnly, (uint32_t)AttrReadOnly);
  EXPECT_EQ(GetAttributes(at("open.txt").string().c_str(), nullptr) & AttrReadOnly, 0u);
  for (const char* name : {"locked.txt", "open.txt"}) {
    FoundFile found;
    ASSERT_TRUE(FindOneFile(at(name).string().c_str(), &found, nullptr));
    EXPECT_EQ(found.dosTime, SampleDosTime) << name;
  }
}

TEST_F(NtfsExtrasTest, UnsafeOrOverlongStreamNamesAreSkippedWithExitCode3) {
  struct Case {
    const char* why;
    std::u16string name;
  } cases[] = {
      {"no leading colon", u"note"},
      {"a path instead of a stream", u"\\..\\..\\evil"},
      {"a separator inside", u":..\\..\\evil"},
      {"a slash inside", u":../evil"},
      {"another stream type", u":note:$INDEX_ALLOCATION"},
      {"a further colon", u":a:b"},
      {"the file's own data", u"::$DATA"},
      {"a bare colon", u":"},
      {"a control character", u":no\nte"},
      {"a NUL inside", std::u16string(u":ab\0cd", 6)},
      {"too long for the path", u":" + std::u16string(1030, u'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("file.txt"), "main");
    AddStream(w, c.name, "hostile");
    w.addEntry(FileEntry("after.txt"), "still extracted");
    w.addEnd();
    EXPECT_EQ(extract(w), 3);
    EXPECT_EQ(contents("file.txt"), "main");
    EXPECT_EQ(contents("after.txt"), "still extracted");
    // Nothing beside the two files, inside the destination or around it.
    EXPECT_EQ(Everything(scratch.path()), (std::set<std::string>{"dest/", "dest/after.txt", "dest/file.txt",
                                                                 "test.kaz"}));
    EXPECT_EQ(TestUi.errorCount(), 0);
  }
}

TEST_F(NtfsExtrasTest, ThePathAndTheStreamNameTogetherStayBelow1026Units) {
  // "file.txt" is 8 units: with 1018 units of stream name the full name
  // has 1026 and is refused; 1017 keeps within the limit (on Windows such
  // a name then only fails to be created, which costs no exit code).
  for (size_t units : {1018u, 1017u}) {
    SCOPED_TRACE(units);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("file.txt"), "main");
    AddStream(w, u":" + std::u16string(units - 1, u'n'), "x");
    w.addEnd();
    int code = extract(w);
    if (units == 1018)
      EXPECT_EQ(code, 3);
    else
      EXPECT_NE(code, 3);
    EXPECT_EQ(contents("file.txt"), "main");
  }
}

TEST_F(NtfsExtrasTest, ServiceBlocksOfAnEntryNotWrittenAreLeftAlone) {
  if (!streamsKept()) GTEST_SKIP() << "this file system keeps no user extended attributes";
  countSecurity();
  WritePath(at("kept.txt"), "the user's");
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("kept.txt"), "archived");
  AddStream(w, u":note", "not for the user's file");
  AddSecurity(w, EveryoneDescriptor());
  w.addEnd();
  TestUi.answerReplace(ReplaceNo);

  extract(w);
  EXPECT_EQ(contents("kept.txt"), "the user's");
  EXPECT_EQ(StreamOf(at("kept.txt"), "note"), std::nullopt);
  EXPECT_TRUE(Seams.calls.empty());
}

// ---------------------------------------------------------------- security

TEST_F(NtfsExtrasTest, ADescriptorGoesToTheSystemWithThePartsThePrivilegesAllow) {
  countSecurity();
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "security privilege held" : "not held");
    freshCase();
    Seams = SeamRecord();
    Seams.privilegeHeld = held;
    ForgetSecurityPrivileges();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("plain.txt"), "a");
    AddSecurity(w, EveryoneDescriptor());
    w.addEntry(FileEntry("\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt"), "b");  // a Unicode name
    AddSecurity(w, EveryoneDescriptor());
    w.addEntry(FolderEntry("dir"), "");
    AddSecurity(w, EveryoneDescriptor());
    w.addEnd();

    EXPECT_EQ(extract(w), 0);
    ASSERT_EQ(Seams.calls.size(), 3u);
    // Asked once, whatever the answer.
    EXPECT_EQ(Seams.privilegeRequests, 1);
    for (const SecurityCall& c : Seams.calls) {
      EXPECT_EQ(c.parts, held ? 15u : 7u) << c.name;
      EXPECT_EQ(c.descriptor, EveryoneDescriptor()) << c.name;
    }
    EXPECT_EQ(Seams.calls[0].name, "plain.txt");
    EXPECT_FALSE(Seams.calls[0].wide);
    EXPECT_TRUE(Seams.calls[1].wide);
    EXPECT_EQ(Seams.calls[2].name, "dir");
  }
}

TEST_F(NtfsExtrasTest, WithoutRestoreSecurityDescriptorsAreIgnoredButStreamsApplied) {
  countSecurity();
  restoreSecurity = false;
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("file.txt"), "main");
  AddSecurity(w, EveryoneDescriptor());
  AddStream(w, u":note", "applied");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_TRUE(Seams.calls.empty());
  EXPECT_EQ(Seams.privilegeRequests, 0);
  if (streamsKept()) {
    EXPECT_EQ(StreamOf(at("file.txt"), "note"), std::optional<std::string>("applied"));
  }
}

TEST_F(NtfsExtrasTest, ARefusedOrMalformedDescriptorIsAQuietWarning) {
  countSecurity();
  std::vector<uint8_t> outside = EveryoneDescriptor();
  Put4(outside, 16, 200);  // the list lies past the end
  struct Case {
    const char* why;
    std::vector<uint8_t> descriptor;
    bool accept;
    bool reachesSystem;
  } cases[] = {
      {"refused by the system", EveryoneDescriptor(), false, true},
      {"a part outside the data", outside, true, false},
      {"empty data", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    freshCase();
    Seams.calls.clear();
    Seams.accept = c.accept;
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("file.txt"), "main");
    AddSecurity(w, c.descriptor);
    w.addEntry(FileEntry("after.txt"), "next");
    w.addEnd();
    EXPECT_EQ(extract(w), 1);
    EXPECT_EQ(Seams.calls.size(), c.reachesSystem ? 1u : 0u);
    EXPECT_EQ(contents("after.txt"), "next");
    EXPECT_EQ(TestUi.errorCount(), 0);
    EXPECT_TRUE(TestUi.texts(LogErrorStyle).empty());
  }
}

TEST(SecurityDescriptorFitsTest, EveryPartMustLieInsideTheData) {
  std::vector<uint8_t> good = EveryoneDescriptor();
  auto with = [&](size_t at, uint32_t value, int bytes = 4) {
    std::vector<uint8_t> d = good;
    for (int i = 0; i < bytes; i++) d.at(at + i) = (uint8_t)(value >> (8 * i));
    return d;
  };
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> noDacl = with(16, 0);
  noDacl[2] = 0;
  struct Case {
    const char* why;
    std::vector<uint8_t> d;
    bool fits;
  } cases[] = {
      {"a sound descriptor", good, true},
      {"without a discretionary list", noDacl, true},
      {"a list offset ignored without its flag", [&] { auto d = with(16, 500); d[2] = 0; return d; }(), true},
      {"shorter than the fixed part", std::vector<uint8_t>(good.begin(), good.begin() + 19), false},
      {"the last byte missing", cut, false},
      {"not self-relative", with(2, 0x0004, 2), false},
      {"owner past the end", with(4, 70), false},
      {"owner with too many sub-authorities", [&] { auto d = good; d[21] = 16; return d; }(), false},
      {"owner's sub-authorities past the end", [&] { auto d = good; d[21] = 12; return d; }(), false},
      {"list size past the end", with(46, 29, 2), false},
      {"list size below its header", with(46, 7, 2), false},
      {"group past the end", with(8, 0xFFFFFFF0u), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SecurityDescriptorFits(c.d.data(), (uint32_t)c.d.size()), c.fits);
  }
  EXPECT_FALSE(SecurityDescriptorFits(nullptr, 0));
}

TEST(StreamNameTest, OnlyAStreamOfTheSameFileIsSafe) {
  struct Case {
    std::u16string name;
    bool safe;
  } cases[] = {
      {u":note", true},
      {u":note:$DATA", true},
      {u":note:$data", true},
      {u":..", true},  // one component, "file:..", not a step up
      {u":\u00e9t\u00e9 \u20ac", true},
      {u"note", false},
      {u":", false},
      {u"::$DATA", false},
      {u":a\\b", false},
      {u":a/b", false},
      {u"\\..\\evil", false},
      {u":a:b", false},
      {u":a:$DATA:x", false},
      {u":a:$DAT", false},
      {u":a\tb", false},
      {u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    EXPECT_EQ(IsSafeStreamName(c.name.data(), c.name.size()), c.safe);
  }
}

#ifdef _WIN32
// The real calls: Wine keeps a descriptor it is given and refuses one of
// an unknown revision.
TEST_F(NtfsExtrasTest, TheSystemTakesASoundDescriptorAndRefusesABadOne) {
  std::vector<uint8_t> badRevision = EveryoneDescriptor();
  badRevision[0] = 2;
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound" : "bad revision");
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("file.txt"), "main");
    AddSecurity(w, sound ? EveryoneDescriptor() : badRevision);
    w.addEnd();
    EXPECT_EQ(extract(w), sound ? 0 : 1);
    EXPECT_EQ(contents("file.txt"), "main");
    EXPECT_EQ(TestUi.errorCount(), 0);
  }
}
#else
TEST_F(NtfsExtrasTest, OnLinuxDescriptorsArePassedOverAndLargeStreamsGetOneLine) {
  if (!streamsKept()) GTEST_SKIP() << "this file system keeps no user extended attributes";
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("file.txt"), "main");
  AddSecurity(w, EveryoneDescriptor());
  AddStream(w, u":huge", std::string(70000, 'h'));
  AddStream(w, u":small:$DATA", "fits");
  w.addEnd();
  EXPECT_EQ(extract(w), 0);
  EXPECT_EQ(StreamOf(at("file.txt"), "huge"), std::nullopt);
  EXPECT_EQ(StreamOf(at("file.txt"), "small"), std::optional<std::string>("fits"));
  std::vector<std::string> plain = TestUi.texts(LogNormal);
  int notKept = 0;
  for (const std::string& line : plain) notKept += line.find("Stream huge of file.txt not kept") == 0;
  EXPECT_EQ(notKept, 1) << TestUi.allText();
  EXPECT_EQ(TestUi.errorCount(), 0);
}
#endif

}  // namespace
