// Finding the archive, the archive header and the comment.
#include "archive_test_util.h"

namespace {

Bytes SmallArchive() {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("a.txt"), std::string("hello"));
  w.addEnd();
  return w.bytes();
}

// Module bytes that hold near-signatures (all but the last byte right) but
// never the signature itself.
Bytes ModuleBytes(size_t size) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(i * 7 + 3);
  const uint8_t nearly[7] = {'K', 'a', 'z', '!', 0x1A, 0x07, 0x01};
  for (size_t at = 1000; at + 7 < size; at += 40000) std::copy(nearly, nearly + 7, b.begin() + (long)at);
  return b;
}

struct ScanCase {
  size_t moduleSize;
  bool found;
};

class SignatureScanTest : public ReaderTest, public testing::WithParamInterface<ScanCase> {};

// The scan window covers 524 272 bytes from offset 7: a signature that
// starts at 524 272 ends on its last byte, one starting later reaches past
// it, and one at offsets 1 to 6 is neither at the start nor in the window.
INSTANTIATE_TEST_SUITE_P(Offsets, SignatureScanTest,
                         testing::Values(ScanCase{0, true}, ScanCase{1, false}, ScanCase{7, true}, ScanCase{100864, true},
                                         ScanCase{524272, true}, ScanCase{524273, false},
                                         ScanCase{524279, false}, ScanCase{600000, false}));

TEST_P(SignatureScanTest, FindsTheArchiveOnlyWithinTheWindow) {
  Bytes bytes = ModuleBytes(GetParam().moduleSize);
  Bytes archive = SmallArchive();
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  // From the file, and from the same bytes held in memory.
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory);
    TestUi.lines.clear();
    reader.close();
    bool opened = inMemory ? reader.open(bytes.data(), (int64_t)bytes.size(), "module") : openArchive(bytes);
    ASSERT_EQ(opened, GetParam().found);
    if (!GetParam().found) {
      EXPECT_EQ(errors(), std::vector<std::string>{UnknownFormat});
      EXPECT_FALSE(reader.isOpen());
      continue;
    }
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(reader.startOffset, GetParam().moduleSize);
    ASSERT_TRUE(nextEntry());
    EXPECT_STREQ(reader.entry.name, "a.txt");
  }
}

TEST_F(ReaderTest, FileShorterThanTheSignatureIsNoArchive) {
  EXPECT_FALSE(openArchive(Bytes{'K', 'a', 'z'}));
  EXPECT_EQ(errors(), std::vector<std::string>{UnknownFormat});
}

TEST_F(ReaderTest, BadArchiveHeaderIsRefusedByOpenButToleratedByTheDriversCheck) {
  ArchiveWriter w;
  ArchiveOptions options;
  options.badCrc = true;
  StartArchive(w, options);
  w.addEntry(FileEntry("a.txt"), std::string("hello"));
  w.addEnd();

  EXPECT_FALSE(openArchive(w.bytes()));
  EXPECT_EQ(errors(), (std::vector<std::string>{ArchiveHeaderCorrupt, UnknownFormat}));
  EXPECT_FALSE(reader.isOpen());

  TestUi.lines.clear();
  ASSERT_TRUE(openTolerant(w.bytes()));
  EXPECT_EQ(errors(), std::vector<std::string>{ArchiveHeaderCorrupt});
  ASSERT_TRUE(nextEntry());
  EXPECT_STREQ(reader.entry.name, "a.txt");
}

TEST_F(ReaderTest, FirstBlockThatIsNoArchiveHeaderIsACorruptArchiveHeader) {
  ArchiveWriter w;
  w.writeSignature();
  w.addEntry(FileEntry("a.txt"), std::string("hello"));
  EXPECT_FALSE(openArchive(w.bytes()));
  EXPECT_EQ(errors(), (std::vector<std::string>{ArchiveHeaderCorrupt, UnknownFormat}));
}

TEST_F(ReaderTest, EncryptionVersionAbove36IsRefusedWithExitCode1AndNoOwnMessage) {
  for (uint8_t version : {36, 37}) {
    SCOPED_TRACE(version);
    TestUi.reset();
    TestUi.install();
    ArchiveWriter w;
    ArchiveOptions options;
    options.flags = HasEncryptVersion;
    options.encryptVersion = version;
    StartArchive(w, options);
    w.addEnd();
    bool accepted = version <= 36;
    EXPECT_EQ(openArchive(w.bytes()), accepted);
    EXPECT_EQ(reader.archiveHeader.encryptVersion, version);
    EXPECT_EQ(exitCode(), accepted ? 0 : 1);
    EXPECT_EQ(errors(), accepted ? std::vector<std::string>{} : std::vector<std::string>{UnknownFormat});
    reader.close();
  }
}

TEST_F(ReaderTest, ArchiveFlagsAreTakenFromTheHeader) {
  ArchiveWriter w;
  ArchiveOptions options;
  options.flags = SolidArchive | NewVolumeNaming;
  options.reservedWord = 0x1234;
  options.reservedDword = 0x89ABCDEF;
  StartArchive(w, options);
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  EXPECT_TRUE(reader.solid);
  EXPECT_FALSE(reader.hasComment);
  EXPECT_FALSE(reader.encryptedHeaders);
  EXPECT_EQ(reader.archiveHeader.reservedWord, 0x1234);
  EXPECT_EQ(reader.archiveHeader.reservedDword, 0x89ABCDEFu);
}

// The comment is found only among the service blocks before the first entry.
TEST_F(ReaderTest, CommentAfterOtherServiceBlocksButBeforeTheFirstEntryIsFound) {
  ArchiveWriter w;
  StartArchive(w);
  ServiceOptions other;
  other.name = "XYZ";
  w.addService(other, Bytes{1, 2, 3});
  w.addComment("Title=Setup\nPath=C:\\Tools\n");
  w.addEntry(FileEntry("a.txt"), std::string("hello"));
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  EXPECT_TRUE(reader.hasComment);
  EXPECT_EQ(comment(), "Title=Setup\nPath=C:\\Tools\n");
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ReaderTest, CommentAfterTheFirstEntryIsNotTheArchiveComment) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("a.txt"), std::string("hello"));
  w.addComment("late");
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  EXPECT_FALSE(reader.hasComment);
  EXPECT_EQ(comment(), "<none>");
}

TEST_F(ReaderTest, OldStyleCommentMarksACommentButYieldsNoText) {
  ArchiveWriter w;
  ArchiveOptions options;
  options.oldStyleComment = true;
  options.oldComment = "old text";
  StartArchive(w, options);
  w.addEntry(FileEntry("a.txt"), std::string("hello"));
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  EXPECT_TRUE(reader.hasComment);
  GrowableArray<uint8_t> text;
  EXPECT_FALSE(reader.fetchComment(&text));
  EXPECT_EQ(text.size, 0);
  // The embedded block is stepped over with the archive header.
  ASSERT_TRUE(nextEntry());
  EXPECT_STREQ(reader.entry.name, "a.txt");
  EXPECT_TRUE(errors().empty());
}

TEST_F(ReaderTest, Utf16CommentOf10BytesGives5UnitsInTheAnsiCodePage) {
  ArchiveWriter w;
  StartArchive(w);
  w.addComment("Grüße", true);
  w.addEnd();
  ASSERT_EQ(w.blocks()[1].dataSize, 10u);
  ASSERT_TRUE(openArchive(w.bytes()));
  char expected[32];
  ASSERT_TRUE(WideToAnsi((const WChar*)u"Grüße", expected, sizeof expected));
  EXPECT_EQ(comment(), expected);
}

TEST_F(ReaderTest, Utf16CommentIsCutAtItsFirstZeroUnitAndAnOddByteIsIgnored) {
  ArchiveWriter w;
  StartArchive(w);
  ServiceOptions cmt;
  cmt.attributes = CommentIsUtf16;
  w.addService(cmt, Bytes{'A', 0, 'B', 0, 0, 0, 'C', 0, 'D'});
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  EXPECT_EQ(comment(), "AB");
}

TEST_F(ReaderTest, CompressedCommentsAreUnpacked) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "Line " + std::to_string(i % 7) + " of the installer script\n";
  for (bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16);
    ArchiveWriter w;
    StartArchive(w);
    w.addComment(text, utf16, 0x33);
    w.addEnd();
    ASSERT_TRUE(openArchive(w.bytes()));
    EXPECT_EQ(reader.service.method, 0x33) << "the look-ahead read the comment's header";
    EXPECT_EQ(comment(), text);
    EXPECT_EQ(exitCode(), 0);
    reader.close();
  }
}

TEST_F(ReaderTest, FetchingTheCommentKeepsTheWalkWhereItWas) {
  ArchiveWriter w;
  StartArchive(w);
  w.addComment("script");
  w.addEntry(FileEntry("first"), std::string("1"));
  w.addEntry(FileEntry("second"), std::string("2"));
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  ASSERT_TRUE(nextEntry());
  EXPECT_STREQ(reader.entry.name, "first");
  EXPECT_EQ(comment(), "script");
  ASSERT_TRUE(nextEntry());
  EXPECT_STREQ(reader.entry.name, "second");
}

TEST_F(ReaderTest, MissingFileReportsCannotOpen) {
  EXPECT_FALSE(reader.open(scratch.file("absent.kaz").c_str(), nullptr));
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].rfind("Cannot open ", 0), 0u);
}

TEST_F(ReaderTest, CheckArchiveOrFailIsTheFatalFailure2ForANonArchive) {
  save(Bytes(100, 'x'));
  ASSERT_TRUE(reader.openReporting(path.c_str(), nullptr));
  EXPECT_FALSE(reader.checkArchiveOrFail());
  EXPECT_EQ(Errors.fatalCode, 2);
  EXPECT_EQ(errors(), std::vector<std::string>{"The archive is either in unknown format or damaged"});
}

}  // namespace

namespace {

// An archive with encrypted headers whose first encrypted block (an end
// block behind its salt, padded to 16 bytes) has a checksum that fits no
// key: the outcome is the same with any cipher and any password.
Bytes EncryptedHeadersArchive() {
  ArchiveWriter w;
  ArchiveOptions options;
  options.flags = EncryptedHeaders;
  StartArchive(w, options);
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  w.writeRaw(salt, sizeof salt);
  // Padding that is not zero: no excuse for a damaged end block applies.
  uint8_t block[16] = {0x5A, 0xA5, BlockEnd, 0, 0, 7, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  w.writeRaw(block, sizeof block);
  return w.bytes();
}

// The first encrypted header that fails is a wrong password: asked for
// again (three prompts in all), then refused; after a password has passed
// a check in this run, the failure is damage, said once without a question.
TEST_F(ReaderTest, EncryptedHeaderWithAWrongChecksumClosesTheArchive) {
  struct Case {
    const char* what;
    int typed;            // wrong passwords typed
    bool acceptedBefore;  // something encrypted passed earlier in the run
    size_t questions;
    std::string error;
  } const cases[] = {
      {"wrong three times", 3, false, 3, "Wrong password for "},
      {"after a password that passed", 0, true, 0, "CRC failed in the encrypted file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUi.reset();
    TestUi.install();
    Errors.reset();
    // The password that passed is the reader's already.
    char password[PasswordSize] = {};
    if (c.acceptedBefore) snprintf(password, sizeof password, "secret");
    reader.create(password);
    if (c.acceptedBefore) NotePasswordAccepted();
    for (int i = 0; i < c.typed; i++) TestUi.passwords.push_back("secret" + std::to_string(i));
    ASSERT_TRUE(openTolerant(EncryptedHeadersArchive()));
    EXPECT_TRUE(reader.encryptedHeaders);
    EXPECT_EQ(TestUi.passwordQuestions, std::vector<std::string>(c.questions, path));
    std::string suffix = c.acceptedBefore ? " (wrong password ?)" : "";
    EXPECT_EQ(errors(), std::vector<std::string>{c.error + path + suffix});
    EXPECT_EQ(exitCode(), 3);
    EXPECT_TRUE(reader.brokenHeader);
    EXPECT_FALSE(reader.isOpen()) << "the driver stops when the archive was closed";
    EXPECT_EQ(reader.readNextHeader(), 0);
  }
}

TEST_F(ReaderTest, EncryptedHeadersUseThePasswordAlreadyGiven) {
  char password[PasswordSize] = "p";
  reader.create(password);
  ASSERT_TRUE(openTolerant(EncryptedHeadersArchive()));
  EXPECT_TRUE(TestUi.passwordQuestions.empty());
  EXPECT_EQ(exitCode(), 3);
}

TEST_F(ReaderTest, CancelledPasswordPromptIsTheFatalFailure255) {
  save(EncryptedHeadersArchive());
  ASSERT_TRUE(reader.openReporting(path.c_str(), nullptr));
  EXPECT_FALSE(reader.checkArchive(true));
  EXPECT_EQ(Errors.fatalCode, 255);
  EXPECT_FALSE(reader.isOpen());
  EXPECT_TRUE(errors().empty());
}

}  // namespace
