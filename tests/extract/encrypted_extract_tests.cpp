// Encrypted archives made by the archiver's writer with the real cipher,
// extracted by the driver: entries stored and compressed, solid or not, in
// both key-derivation modes, with and without encrypted headers and an
// encrypted comment. The password is asked for once per run; a wrong one is
// asked for again, then refused, and leaves nothing behind.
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

// Where the archive shows a wrong password (its first encrypted header, or
// else its first encrypted entry) a typed password is asked for again, up
// to three prompts in all, before anything else is written; the last
// refusal is one "Wrong password" error, exit code 3, and the walk ends. A
// password given before the run (kaz x -pPASSWORD) or a run that allows no
// retries is refused at once.
TEST_F(EncryptedExtractTest, WrongPasswordIsAskedAgainThenRefused) {
  const std::string Wrong = "correct horse battery staple and a fork";
  struct AnswerCase {
    const char* what;
    std::vector<std::string> typed;  // the answers to the prompts, in order
    const char* given;               // the run's password before it starts, or null
    bool retries;
    size_t questions;
    int exitCode;
  } const answers[] = {
      {"wrong, then right", {Wrong, LongPassword}, nullptr, true, 2, 0},
      {"wrong twice, then right", {Wrong, Wrong, LongPassword}, nullptr, true, 3, 0},
      {"wrong three times", {Wrong, Wrong, Wrong, LongPassword}, nullptr, true, 3, 3},
      {"given wrong before the run", {LongPassword}, "guess", true, 0, 3},
      {"no retries allowed", {Wrong, LongPassword}, nullptr, false, 1, 3},
  };
  for (const ArchiveCase& c : {Cases[3], Cases[4], Cases[6], Cases[5]}) {
    for (const AnswerCase& a : answers) {
      SCOPED_TRACE(std::string(c.what) + " / " + a.what);
      freshCase();
      save(BuildArchive(c));
      for (const std::string& t : a.typed) TestUi.passwords.push_back(t);
      if (a.given) SetPasswordAnswer(a.given);
      AllowPasswordRetries(a.retries);
      EXPECT_EQ(extract(), a.exitCode);
      AllowPasswordRetries(true);
      // Named: the archive when its headers are encrypted, else the first entry.
      std::string shown = c.headers ? archivePath : std::string("dir\\first.txt");
      EXPECT_EQ(TestUi.passwordQuestions, std::vector<std::string>(a.questions, shown));
      // Each question after the first follows a plain line, not an error.
      std::vector<std::string> retryLines(a.questions > 0 ? a.questions - 1 : 0, "Wrong password for " + shown);
      EXPECT_EQ(TestUi.texts(LogNormal), retryLines);
      if (a.exitCode == 0) {
        EXPECT_EQ(TestUi.errorCount(), 0);
        EXPECT_EQ(contents("dir/first.txt"), First);
        EXPECT_EQ(contents("second.txt"), Second);
        EXPECT_FALSE(WrongPasswordMet());
        continue;
      }
      EXPECT_EQ(TestUi.texts(LogErrorStyle), std::vector<std::string>{"Wrong password for " + shown});
      EXPECT_TRUE(WrongPasswordMet());
      // Encrypted headers: nothing was walked; else only the folder before
      // the first file was made.
      EXPECT_EQ(TreeOf(dest), c.headers ? std::set<std::string>{} : std::set<std::string>{"dir/"});
    }
  }
}

// Once something encrypted has passed its check, the password is right: a
// later failure is damage, reported as the encrypted file's CRC failure
// without a new question, and the walk goes on.
TEST_F(EncryptedExtractTest, FailureAfterTheRightPasswordIsDamage) {
  for (uint8_t method : {0x30, 0x33}) {
    SCOPED_TRACE(method);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      EntryOptions e = FileEntry(name, method);
      e.password = LongPassword;
      if (name[0] == 'b') {
        e.overrideCrc = true;
        e.fileCrc = 0x0BADC0DE;
      }
      w.addEntry(e, Second);
    }
    w.addEnd();
    save(w.bytes());
    TestUi.passwords.push_back(std::string(LongPassword));
    EXPECT_EQ(extract(), 3);
    EXPECT_EQ(TestUi.passwordQuestions.size(), 1u);
    EXPECT_EQ(TestUi.texts(LogErrorStyle),
              std::vector<std::string>{"CRC failed in the encrypted file b.txt (wrong password ?)"});
    EXPECT_FALSE(WrongPasswordMet());
    EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"a.txt", "c.txt"}));
  }
}

// The folders made on the way to a file that then fails go with it; a
// folder that was there before, or that holds anything, stays.
TEST_F(EncryptedExtractTest, FailedEncryptedFilesLeaveNoFolderMadeForThem) {
  // ok.txt passes with the password, so the failures after it are damage
  // and the walk goes on over every entry.
  for (uint8_t method : {0x30, 0x33}) {
    SCOPED_TRACE(method);
    freshCase();
    ArchiveWriter w;
    StartArchive(w);
    for (const char* name : {"ok.txt", "made\\deeper\\x.txt", "kept\\y.txt", "made\\z.txt"}) {
      EntryOptions e = FileEntry(name, method);
      e.password = LongPassword;
      e.overrideCrc = name[0] != 'o';
      e.fileCrc = 0x0BADC0DE;
      w.addEntry(e, Second);
    }
    w.addEntry(FileEntry("made\\plain.txt", method), Second);
    w.addEnd();
    save(w.bytes());
    fs::create_directories(dest / "kept");
    SetPasswordAnswer(LongPassword);
    EXPECT_EQ(extract(), 3);
    EXPECT_EQ(TreeOf(dest), (std::set<std::string>{"ok.txt", "kept/", "made/", "made/plain.txt"}));
  }
}

TEST_F(EncryptedExtractTest, EncryptedHeaderThatFailsItsChecksumIsOneErrorWhateverItsFieldsSay) {
  // Under a wrong password a header decrypts to noise, and noise now and
  // then reads as an entry (or a header shorter than the common fields).
  // Such fields must not be believed before the checksum: the damaged
  // entry header below stands for that noise and may only be reported as
  // the wrong password, once.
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
  // Given before the run, so that it is judged at once: the first
  // encrypted header failing its check is a wrong password.
  SetPasswordAnswer(LongPassword);
  EXPECT_EQ(extract(), 3);
  EXPECT_TRUE(logged("Wrong password for " + archivePath));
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
