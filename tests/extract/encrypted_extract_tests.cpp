// Encrypted archives made by the archiver's writer with the real cipher,
// extracted by the driver: entries stored and compressed, solid or not, in
// both key-derivation modes, with and without encrypted headers and an
// encrypted comment. The password is asked for once per run; a wrong one is
// reported as the encrypted file's CRC failure and leaves nothing behind.
#include "extract_test_support.h"

#include "archive/archive_reader.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

using EncryptedExtractTest = ExtractFixture;

// 40 characters: long enough that the two key-derivation modes give
// different keys, so that an entry read in the wrong mode fails.
const char LongPassword[] = "correct horse battery staple and a spoon";

struct ArchiveCase {
  const char* what;
  uint8_t method;       // 0x30 stored, 0x33 compressed
  int version;          // the entries' version: 29 or 36
  bool solid;
  bool headers;         // headers (and the comment) encrypted as well
  uint8_t headerVersion;
};

const ArchiveCase Cases[] = {
    {"stored 29", 0x30, 29, false, false, 0},
    {"stored 36", 0x30, 36, false, false, 0},
    {"compressed 29", 0x33, 29, false, false, 0},
    {"compressed 36", 0x33, 36, false, false, 0},
    {"compressed solid 29", 0x33, 29, true, false, 0},
    {"headers 36, compressed solid 36", 0x33, 36, true, true, 36},
    {"headers 29, stored 29", 0x30, 29, false, true, 29},
    {"headers 36, compressed 29", 0x33, 29, false, true, 36},
};

const std::string First = Pattern(70000, 11);   // more than one stored-copy piece
const std::string Second = Pattern(1001, 12);   // not a whole number of cipher blocks
const char Comment[] = "Title=Encrypted\r\nText=Hello\r\n";

std::vector<uint8_t> BuildArchive(const ArchiveCase& c) {
  ArchiveWriter w;
  w.writeSignature();
  ArchiveOptions options;
  if (c.solid) options.flags |= FlagSolidArchive;
  if (c.headers) {
    options.flags |= EncryptedHeaders | HasEncryptVersion;
    options.encryptVersion = c.headerVersion;
    options.headerPassword = LongPassword;
  }
  w.writeArchiveHeader(options);
  w.addComment(Comment, false, c.method, c.headers ? LongPassword : "");
  w.addEntry(FolderEntry("dir"), std::string());
  for (const auto& [name, data] : {std::pair<std::string, std::string>{"dir\\first.txt", First},
                                   std::pair<std::string, std::string>{"second.txt", Second}}) {
    EntryOptions e = FileEntry(name, c.method);
    e.password = LongPassword;
    e.unpVersion = c.version;
    w.addEntry(e, data);
  }
  w.addEnd();
  return w.bytes();
}

TEST_F(EncryptedExtractTest, RightPasswordTypedOnceExtractsEverything) {
  for (const ArchiveCase& c : Cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    save(BuildArchive(c));
    TestUi.passwords.push_back(std::string(LongPassword));
    EXPECT_EQ(extract(), 0);
    // Asked once: for the first header when the headers are encrypted,
    // else for the first encrypted entry.
    EXPECT_EQ(TestUi.passwordQuestions,
              std::vector<std::string>{c.headers ? archivePath : std::string("dir\\first.txt")});
    EXPECT_EQ(contents("dir/first.txt"), First);
    EXPECT_EQ(contents("second.txt"), Second);
    EXPECT_EQ(TestUi.errorCount(), 0);
  }
}

TEST_F(EncryptedExtractTest, WrongPasswordIsTheEncryptedFilesCrcFailureAndLeavesNoFile) {
  for (const ArchiveCase& c : Cases) {
    SCOPED_TRACE(c.what);
    freshCase();
    save(BuildArchive(c));
    TestUi.passwords.push_back(std::string("correct horse battery staple and a fork"));
    EXPECT_EQ(extract(), 3);
    EXPECT_EQ(TestUi.passwordQuestions.size(), 1u);
    if (c.headers) {
      // The first header already fails: the archive is closed, nothing is walked.
      EXPECT_TRUE(logged("CRC failed in the encrypted file " + archivePath + " (wrong password ?)"));
      EXPECT_EQ(TestUi.errorCount(), 1);
      EXPECT_EQ(TreeOf(dest), std::set<std::string>{});
    } else {
      EXPECT_TRUE(logged("CRC failed in the encrypted file dir\\first.txt (wrong password ?)"));
      EXPECT_TRUE(logged("CRC failed in the encrypted file second.txt (wrong password ?)"));
      EXPECT_FALSE(logged("CRC failed in dir\\first.txt"));
      EXPECT_EQ(TestUi.errorCount(), 2);
      EXPECT_EQ(TreeOf(dest), std::set<std::string>{"dir/"});
    }
  }
}

// The folders made on the way to a file that then fails go with it; a
// folder that was there before, or that holds anything, stays.
TEST_F(EncryptedExtractTest, WrongPasswordLeavesNoFolderMadeForTheFailedFiles) {
  for (uint8_t method : {0x30, 0x33}) {
    SCOPED_TRACE(method);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    for (const char* name : {"made\\deeper\\x.txt", "kept\\y.txt", "made\\z.txt"}) {
      EntryOptions e = FileEntry(name, method);
      e.password = LongPassword;
      w.addEntry(e, Second);
    }
    w.addEntry(FileEntry("made\\plain.txt", method), Second);
    w.addEnd();
    save(w.bytes());
    fs::create_directories(dest / "kept");
    TestUi.passwords.push_back(std::string("a wrong password"));
    EXPECT_EQ(extract(), 3);
    EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"kept/", "made/", "made/plain.txt"}));
  }
}

TEST_F(EncryptedExtractTest, EncryptedHeaderThatFailsItsChecksumIsOneErrorWhateverItsFieldsSay) {
  // Under a wrong password a header decrypts to noise, and noise now and
  // then reads as an entry (or a header shorter than the common fields).
  // Such fields must not be believed before the checksum: the damaged
  // entry header below stands for that noise and may only be reported as
  // the encrypted file's CRC failure, once.
  ArchiveWriter w;
  w.writeSignature();
  ArchiveOptions options;
  options.flags |= EncryptedHeaders | HasEncryptVersion;
  options.encryptVersion = 36;
  options.headerPassword = LongPassword;
  w.writeArchiveHeader(options);
  EntryOptions e = FileEntry("noise.txt", 0x30);
  e.badCrc = true;
  w.addEntry(e, Second);
  w.addEnd();
  save(w.bytes());
  TestUi.passwords.push_back(std::string(LongPassword));
  EXPECT_EQ(extract(), 3);
  EXPECT_TRUE(logged("CRC failed in the encrypted file " + archivePath + " (wrong password ?)"));
  EXPECT_EQ(TestUi.errorCount(), 1);
  EXPECT_EQ(TreeOf(dest), std::set<std::string>{});
}

TEST_F(EncryptedExtractTest, CancelledHeaderPromptIsTheUserBreakWithNothingExtracted) {
  ArchiveCase c = Cases[5];
  save(BuildArchive(c));
  EXPECT_EQ(extract(), 255);
  EXPECT_EQ(TestUi.passwordQuestions, std::vector<std::string>{archivePath});
  EXPECT_EQ(TreeOf(dest), std::set<std::string>{});
}

TEST_F(EncryptedExtractTest, PasswordGivenBeforeTheRunIsNeverAskedFor) {
  // kaz x -pPASSWORD: the run's password is there before the first question.
  for (const ArchiveCase& c : {Cases[3], Cases[5]}) {
    SCOPED_TRACE(c.what);
    freshCase();
    save(BuildArchive(c));
    SetPasswordAnswer(LongPassword);
    EXPECT_EQ(extract(), 0);
    EXPECT_TRUE(TestUi.passwordQuestions.empty());
    EXPECT_EQ(contents("second.txt"), Second);
  }
}

TEST_F(EncryptedExtractTest, CommentIsReadableWithoutPasswordUnlessTheHeadersAreEncrypted) {
  struct Case {
    const ArchiveCase* archive;
    const char* password;  // the reader's password before it opens the archive
    bool opens;
    std::string comment;
  } cases[] = {
      {&Cases[2], "", true, Comment},
      {&Cases[5], LongPassword, true, Comment},
      {&Cases[6], LongPassword, true, Comment},
      // Wrong: the first encrypted header fails and closes the archive.
      {&Cases[5], "spoon", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive->what) + " / " + c.password);
    freshCase();
    save(BuildArchive(*c.archive));
    char password[PasswordSize] = {};
    StrCopyBounded(password, c.password, PasswordSize);
    ArchiveReader reader;
    reader.create(password);
    ASSERT_EQ(reader.open(archivePath.c_str(), nullptr), c.opens);
    GrowableArray<uint8_t> text;
    bool got = reader.fetchComment(&text);
    EXPECT_EQ(got, !c.comment.empty());
    EXPECT_EQ(std::string((const char*)text.data, got ? (size_t)text.size : 0), c.comment);
    EXPECT_TRUE(TestUi.passwordQuestions.empty());
  }
}

TEST_F(EncryptedExtractTest, EveryEntryAndHeaderHasItsOwnSalt) {
  ArchiveCase c = Cases[5];
  std::vector<uint8_t> bytes = BuildArchive(c);
  save(bytes);
  char password[PasswordSize] = {};
  StrCopyBounded(password, LongPassword, PasswordSize);
  ArchiveReader reader;
  reader.create(password);
  ASSERT_TRUE(reader.open(archivePath.c_str(), nullptr));
  std::set<std::string> salts;
  int blocks = 0;
  reader.seek((int64_t)reader.startOffset + 7 + reader.archiveHeader.headSize, PlatSeekStart);
  while (reader.readNextHeader() != 0) {
    blocks++;
    salts.insert(std::string((const char*)reader.headerSalt, 8));
    if (reader.currentType == 0x74 && !reader.isDirectory()) {
      EXPECT_TRUE(reader.entry.flags & HasSalt);
      salts.insert(std::string((const char*)reader.entry.salt, 8));
    }
    if (reader.currentType == 0x7B) break;
    reader.skipBlock();
  }
  // Comment, folder, two files and the end; the files' data salts besides.
  EXPECT_EQ(blocks, 5);
  EXPECT_EQ(salts.size(), 7u);
}

}  // namespace
