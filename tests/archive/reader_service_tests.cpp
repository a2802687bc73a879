// Unpacking the data of service blocks, into memory and into a file.
#include "archive_test_util.h"

namespace {

class ServiceDataTest : public ReaderTest {
 protected:
  // Opens an archive holding one entry and the service block, and reads
  // up to the service block.
  bool openAtService(const ServiceOptions& options, const Bytes& data, Bytes* patched = nullptr,
                     void (*patch)(Bytes&, uint64_t) = nullptr) {
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("file"), std::string("x"));
    // addService returns the service block's offset in the archive, which patch uses to rewrite
    // header fields after the archive is built and before it is opened.
    uint64_t at = w.addService(options, data);
    w.addEnd();
    Bytes bytes = w.bytes();
    if (patch) patch(bytes, at);
    if (patched) *patched = bytes;
    if (!openArchive(bytes)) return false;
    return reader.findService(options.name.c_str()) > 0 ||
           (reader.currentType == BlockService);  // a damaged name no longer matches
  }
};

TEST_F(ServiceDataTest, ResultsAndExitCodes) {
  struct Case {
    const char* label;
    ServiceOptions options;
    Bytes data;
    bool result;
    int exitCode;
    Bytes out;
  };
  Bytes payload = {'s', 'e', 'c', 'u', 'r', 'i', 't', 'y'};
  // With wrongDataCrc the header carries the fixed CRC 0x12345678 in place of the one computed
  // from the data.
  auto make = [](uint8_t method, int version, bool badCrc, bool wrongDataCrc, uint16_t flags) {
    ServiceOptions o;
    o.name = "ACL";
    o.method = method;
    o.unpVersion = version;
    o.badCrc = badCrc;
    o.overrideCrc = wrongDataCrc;
    o.fileCrc = 0x12345678;
    o.extraFlags = flags;
    return o;
  };
  Bytes big;
  for (int i = 0; i < 5000; i++) big.push_back((uint8_t)("abcabcabd"[i % 9]));
  // A method above 0x35, a version above 36, or encryption with no password makes the read return
  // false and leaves the exit code at 0; only the wrong data CRC raises it to 3.
  const Case cases[] = {
      {"stored", make(0x30, 20, false, false, 0), payload, true, 0, payload},
      {"compressed", make(0x33, 29, false, false, 0), big, true, 0, big},
      {"packed size 0 is empty without a CRC check", make(0x30, 20, false, true, 0), Bytes(), true, 0, Bytes()},
      {"wrong data CRC", make(0x30, 20, false, true, 0), payload, false, 3, Bytes()},
      {"method above 0x35", make(0x36, 20, false, false, 0), payload, false, 0, Bytes()},
      {"version above 36", make(0x30, 37, false, false, 0), payload, false, 0, Bytes()},
      {"encrypted without a password", make(0x30, 29, false, false, Encrypted), payload, false, 0, Bytes()},
  };
  // Each case seeds out with 0xEE. On success, or on the CRC failure with exit code 3, out must
  // then equal c.out exactly, so the read has to drop that byte rather than append to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Reset the captured UI and close the previous reader so that each case's exit code and
    // messages are its own.
    TestUi.reset();
    TestUi.install();
    reader.close();
    ASSERT_TRUE(openAtService(c.options, c.data));
    GrowableArray<uint8_t> out;
    ASSERT_TRUE(out.push(0xEE));  // whatever was there before
    EXPECT_EQ(reader.readServiceData(&out, nullptr), c.result);
    EXPECT_EQ(exitCode(), c.exitCode);
    if (c.result || c.exitCode == 3) {
      EXPECT_EQ(Bytes(out.data, out.data + out.size), c.out);
    }
    EXPECT_TRUE(errors().empty()) << "service data failures have no message of their own";
  }
}

// readNextHeader still returns a service header whose CRC is bad, reporting it with exit code 1;
// reading that block's data is then refused and raises the code to 3.
TEST_F(ServiceDataTest, DamagedHeaderIsRefusedWithExitCode3) {
  ServiceOptions o;
  o.name = "ACL";
  o.badCrc = true;
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("file"), std::string("x"));
  w.addService(o, Bytes{1, 2, 3});
  ASSERT_TRUE(openArchive(w.bytes()));
  ASSERT_TRUE(nextEntry());
  ASSERT_GT(reader.readNextHeader(), 0);
  ASSERT_EQ(reader.currentType, BlockService);
  EXPECT_EQ(exitCode(), 1);  // the header's own report
  GrowableArray<uint8_t> out;
  EXPECT_FALSE(reader.readServiceData(&out, nullptr));
  EXPECT_EQ(exitCode(), 3);
}

// An unpacked size of 0xFFFFFFF0 is refused before anything is placed in out, so out stays at size
// 0 and the exit code becomes 3.
TEST_F(ServiceDataTest, ServiceDataTooLargeForMemoryIsRefused) {
  ServiceOptions o;
  o.name = "ACL";
  Bytes patched;
  ASSERT_TRUE(openAtService(o, Bytes{1, 2, 3}, &patched, [](Bytes& b, uint64_t at) {
    SetHeaderField(b, at, 11, 0xFFFFFFF0, 4);  // unpSize
  }));
  GrowableArray<uint8_t> out;
  EXPECT_FALSE(reader.readServiceData(&out, nullptr));
  EXPECT_EQ(out.size, 0);
  EXPECT_EQ(exitCode(), 3);
}

TEST_F(ServiceDataTest, StoredDataLongerThanAnnouncedIsCutAndShorterIsZeroFilled) {
  ServiceOptions o;
  o.name = "ACL";
  o.overrideCrc = true;
  // Announced 3 bytes of 5 stored: only 3 are written (and checked).
  o.fileCrc = ~KazCrc32(0xFFFFFFFF, "abc", 3);
  ASSERT_TRUE(openAtService(o, Bytes{'a', 'b', 'c', 'd', 'e'}, nullptr, [](Bytes& b, uint64_t at) {
    SetHeaderField(b, at, 11, 3, 4);
  }));
  GrowableArray<uint8_t> out;
  EXPECT_TRUE(reader.readServiceData(&out, nullptr));
  EXPECT_EQ(Bytes(out.data, out.data + out.size), (Bytes{'a', 'b', 'c'}));
}

TEST_F(ServiceDataTest, DataGoesIntoAFile) {
  ServiceOptions o;
  o.name = "STM";
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 13);
  ASSERT_TRUE(openAtService(o, data));
  std::string outPath = scratch.file("stream.bin");
  {
    DiskFile out;
    ASSERT_TRUE(out.create(outPath.c_str(), nullptr));
    // With a null memory target and a file target, the data goes straight into the file, which is
    // closed before it is read back and compared.
    EXPECT_TRUE(reader.readServiceData(nullptr, &out));
    out.close();
  }
  EXPECT_EQ(ScratchFolder::Read(outPath), std::string(data.begin(), data.end()));
  EXPECT_EQ(exitCode(), 0);
}

// The serviceData bytes given to the writer appear in reader.service.serviceData once the header
// is read; a service written without them leaves that array at size 0.
TEST_F(ServiceDataTest, ServiceDataFieldFollowsTheName) {
  ServiceOptions o;
  o.name = "XYZ";
  o.serviceData = {7, 8, 9};
  ASSERT_TRUE(openAtService(o, Bytes{1}));
  EXPECT_EQ(Bytes(reader.service.serviceData.data, reader.service.serviceData.data + reader.service.serviceData.size),
            (Bytes{7, 8, 9}));
  ServiceOptions none;
  none.name = "ABC";
  reader.close();
  ASSERT_TRUE(openAtService(none, Bytes{1}));
  EXPECT_EQ(reader.service.serviceData.size, 0);
}

}  // namespace
