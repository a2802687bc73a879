/*
 * Exercises the installer's file-system layer inside a scratch folder that the fixture creates
 * anew for each test. The tests cover folder creation and its result codes, building whole paths,
 * finding the nearest existing folder, attributes, existence and deletion, the file finder,
 * single-file lookup and folder times. Checks that need the UTF-16 calls run only when
 * NtMajorVersion() is nonzero. Checks of the read-only mark on folders run only after a probe
 * folder shows the mark is kept.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/scratch_folder.h"
#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "support/code_pages.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/string_ops.h"
#include "support_test_util.h"

namespace {

// Names are handed to the system the way the installer builds them, with
// backslashes, on every platform.
class FileSystem : public SupportTest {
 protected:
  ScratchFolder scratch;
  // Name("") yields the scratch path with a trailing backslash, which later tests use as the
  // prefix of found names.
  std::string Name(const std::string& relative) const { return scratch.path().string() + "\\" + relative; }
};

std::u16string Widen(const std::string& narrow) {
  WChar out[NameSize];
  // Converts through the code page into a NameSize buffer and records a failure if the conversion
  // fails.
  EXPECT_TRUE(AnsiToWide(narrow.c_str(), out, NameSize));
  return out;
}

// Whether the file system keeps a read-only mark on folders (Wine, for one,
// drops it), probed once in a folder of its own.
bool FoldersKeepReadOnly(const std::string& probe) {
  // If the probe folder cannot be created, this reports false and the dependent checks are
  // skipped. The mark is cleared again afterwards.
  if (PlatCreateDirectoryA(probe.c_str()) != 0) return false;
  PlatSetAttributesA(probe.c_str(), AttrReadOnly);
  bool kept = (PlatGetAttributesA(probe.c_str()) & AttrReadOnly) != 0;
  PlatSetAttributesA(probe.c_str(), 0);
  return kept;
}

std::string Narrow(const std::u16string& wide) {
  char out[NameSize];
  WideToAnsi(wide.c_str(), out, NameSize);
  return out;
}

TEST_F(FileSystem, WideCallRule) {
  EXPECT_FALSE(UseWide(nullptr));
  EXPECT_FALSE(UseWide(u""));
  // No name, or an empty one, never takes the UTF-16 call. Any other name takes it exactly when
  // NtMajorVersion() is nonzero, and that value is stable from call to call.
  EXPECT_EQ(UseWide(u"x"), NtMajorVersion() != 0);
  EXPECT_EQ(NtMajorVersion(), NtMajorVersion());
}

TEST_F(FileSystem, CreateFolderResults) {
  std::string made = Name("made");
  // Result codes: 0 for made, 1 when it already exists, 2 when a parent is missing.
  EXPECT_EQ(CreateFolder(made.c_str(), nullptr, 0), 0);
  EXPECT_TRUE(IsFolderAttribute(GetAttributes(made.c_str(), nullptr)));
  EXPECT_EQ(CreateFolder(made.c_str(), nullptr, 0), 1) << "it exists";
  EXPECT_EQ(CreateFolder(Name("missing\\child").c_str(), nullptr, 0), 2) << "a parent is missing";

  std::string readOnly = Name("ro");
  ASSERT_EQ(CreateFolder(readOnly.c_str(), nullptr, AttrReadOnly), 0);
  uint32_t attributes = GetAttributes(readOnly.c_str(), nullptr);
  if (FoldersKeepReadOnly(Name("probe"))) {
    EXPECT_TRUE(attributes & AttrReadOnly) << "attributes applied to the new folder";
  }
  EXPECT_TRUE(attributes & AttrDirectory);
  // After ClearAttributes, the read-only mark is gone even where the folder had kept it.
  EXPECT_TRUE(ClearAttributes(readOnly.c_str(), nullptr));
  EXPECT_FALSE(GetAttributes(readOnly.c_str(), nullptr) & AttrReadOnly);
}

TEST_F(FileSystem, CreateFolderPath) {
  struct Case {
    const char* path;
    bool skipLast;
    const char* mustExist;
    const char* mustNotExist;
  };
  // A trailing backslash makes the last name a folder too. With skipLast the final name is left
  // uncreated: "q1\\q2\\file.txt" makes only q1\\q2, and "s1\\s2" makes only s1. Repeated names
  // (t1) nest normally.
  const Case cases[] = {
      {"p1\\p2\\p3\\", false, "p1\\p2\\p3", nullptr},
      {"q1\\q2\\file.txt", true, "q1\\q2", "q1\\q2\\file.txt"},
      {"r1\\r2", false, "r1\\r2", nullptr},
      {"s1\\s2", true, "s1", "s1\\s2"},
      {"t1\\t1\\t1", false, "t1\\t1\\t1", nullptr},
  };
  for (const Case& c : cases) {
    std::string path = Name(c.path);
    CreateFolderPath(path.c_str(), nullptr, c.skipLast);
    EXPECT_TRUE(IsFolderAttribute(GetAttributes(Name(c.mustExist).c_str(), nullptr))) << c.path;
    if (c.mustNotExist) {
      EXPECT_FALSE(PathExists(Name(c.mustNotExist).c_str(), nullptr)) << c.path;
    }
  }
#ifndef _WIN32
  // On POSIX the system's own separator makes folders too.
  CreateFolderPath((scratch.path().string() + "/u1/u2/u3").c_str(), nullptr, false);
  EXPECT_TRUE(IsFolderAttribute(GetAttributes(Name("u1\\u2\\u3").c_str(), nullptr)));
#endif
  // Running it again over existing folders is harmless.
  CreateFolderPath(Name("p1\\p2\\p3\\").c_str(), nullptr, false);
  EXPECT_TRUE(PathExists(Name("p1\\p2\\p3").c_str(), nullptr));
}

// The nearest folder that exists stands for a destination still to be made
// (its free space, the folder browser's start); a file on the way is no
// folder, and a relative name with nothing existing gives nothing.
TEST_F(FileSystem, NearestExistingFolder) {
  CreateFolderPath(Name("n1\\n2").c_str(), nullptr, false);
  // n1\\afile is a file, so a path that leads through it ends at n1, not at the file.
  PlatHandle file = PlatCreateFileA(Name("n1\\afile").c_str());
  ASSERT_NE(file, PlatInvalidHandle);
  PlatClose(file);
  struct Case {
    const char* below;     // under the scratch folder
    const char* expected;  // under the scratch folder; "" for the scratch folder itself
  };
  const Case cases[] = {
      {"n1\\n2", "n1\\n2"},
      {"n1\\n2\\new\\newer", "n1\\n2"},
      {"n1\\n2\\new\\", "n1\\n2"},
      {"n1\\afile\\x", "n1"},
      {"nothing\\at\\all", ""},
  };
  for (const Case& c : cases) {
    char path[NameSize];
    StrCopyBounded(path, Name(c.below).c_str(), sizeof path);
    ASSERT_TRUE(NearestExistingFolder(path)) << c.below;
    // An empty expectation means the scratch path itself, without the trailing backslash that
    // Name("") would add.
    std::string expected = c.expected[0] ? Name(c.expected) : scratch.path().string();
    EXPECT_STREQ(path, expected.c_str()) << c.below;
  }
  // Relative, with no part of it existing: the call fails and empties the buffer.
  char relative[NameSize] = "kaz-no-such-folder\\below";
  EXPECT_FALSE(NearestExistingFolder(relative));
  EXPECT_STREQ(relative, "");
}

TEST_F(FileSystem, CreateFolderPathByUtf16Name) {
  // Greek letters have no form in the Western code page, so on Windows only
  // the UTF-16 name reaches them.
  std::u16string wide = Widen(Name("")) + u"\u03A9mega\\\u03B1lpha\\leaf";
  // The narrow form is the Western-code-page conversion, which cannot keep the Greek letters; the
  // calls get both names.
  std::string narrow = Narrow(wide);
  CreateFolderPath(narrow.c_str(), wide.c_str(), false);
  EXPECT_TRUE(IsFolderAttribute(GetAttributes(narrow.c_str(), wide.c_str())));

  FoundFile found;
  ASSERT_TRUE(FindOneFile(narrow.c_str(), &found, wide.c_str()));
  EXPECT_TRUE(found.isFolder);
  // The UTF-16 name comes back only where the UTF-16 calls are in use.
  if (NtMajorVersion() != 0) {
    EXPECT_EQ(Show(found.wideName), Show(wide)) << "a name beyond ASCII keeps its UTF-16 form";
  }
}

TEST_F(FileSystem, AttributesExistenceAndDeletion) {
  std::string file = Name("f.txt");
  ScratchFolder::Write((scratch.path() / "f.txt").string(), "abc");
  ASSERT_TRUE(PathExists(file.c_str(), nullptr));
  uint32_t attributes = GetAttributes(file.c_str(), nullptr);
  EXPECT_FALSE(IsFolderAttribute(attributes));
  EXPECT_FALSE(attributes & AttrReadOnly);

  EXPECT_TRUE(SetAttributes(file.c_str(), nullptr, AttrReadOnly));
  EXPECT_TRUE(GetAttributes(file.c_str(), nullptr) & AttrReadOnly);
  EXPECT_TRUE(ClearAttributes(file.c_str(), nullptr));
  EXPECT_FALSE(GetAttributes(file.c_str(), nullptr) & AttrReadOnly);

  // The UTF-16 name, when given, is the one used.
  std::u16string wide = Widen(file);
  // With a UTF-16 name given, the narrow "no such file" is ignored. When NtMajorVersion() is 0 the
  // check passes without testing anything.
  EXPECT_TRUE(PathExists("no such file", wide.c_str()) || NtMajorVersion() == 0);

  EXPECT_TRUE(DeletePath(file.c_str(), nullptr));
  EXPECT_FALSE(PathExists(file.c_str(), nullptr));
  // A missing path reports AttrInvalid, and deleting it again fails.
  EXPECT_EQ(GetAttributes(file.c_str(), nullptr), (uint32_t)AttrInvalid);
  EXPECT_FALSE(DeletePath(file.c_str(), nullptr));

  // AttrInvalid does not count as a folder. The directory bit counts whatever other bits are set
  // beside it.
  EXPECT_FALSE(IsFolderAttribute(AttrInvalid));
  EXPECT_TRUE(IsFolderAttribute(AttrDirectory | AttrReadOnly));
  EXPECT_FALSE(IsFolderAttribute(AttrReadOnly | AttrArchive));
}

TEST_F(FileSystem, FinderListsEverythingButTheDotEntries) {
  ScratchFolder::Write((scratch.path() / "a.txt").string(), "abc");
  ScratchFolder::Write((scratch.path() / "b.dat").string(), "");
  CreateFolder(Name("sub").c_str(), nullptr, 0);

  FileFinder finder;
  finder.SetMask(Name("*").c_str());
  std::set<std::string> names;
  FoundFile found;
  while (finder.Next(&found)) {
    std::string name = found.name;
    std::string prefix = Name("");
    // Found names are full: the mask's folder with its backslash, then the leaf.
    ASSERT_EQ(name.compare(0, prefix.size(), prefix), 0) << name << ": the mask's folder comes first";
    std::string leaf = name.substr(prefix.size());
    EXPECT_NE(leaf, ".");
    EXPECT_NE(leaf, "..");
    names.insert(leaf);
    EXPECT_EQ(found.wideName[0], 0) << "plain ASCII names keep no UTF-16 form";
    EXPECT_EQ(found.isFolder, leaf == "sub");
    if (leaf == "a.txt") {
      EXPECT_EQ(found.size, 3u);
      EXPECT_EQ(found.dosTime, ToDosTime(&found.modified));
      EXPECT_NE(found.modified.year, 0);
      EXPECT_NE(found.foundModified, 0u);
    }
    // `first` turns false after a successful Next.
    EXPECT_FALSE(finder.first);
  }
  EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.dat", "sub"}));
  EXPECT_FALSE(finder.Next(&found)) << "after the end it stays ended";

  FileFinder textOnly;
  textOnly.SetMask(Name("*.txt").c_str());
  ASSERT_TRUE(textOnly.Next(&found));
  EXPECT_EQ(std::string(found.name), Name("a.txt"));
  EXPECT_FALSE(textOnly.Next(&found));
}

TEST_F(FileSystem, FinderWithNothingToFind) {
  FileFinder unset;
  FoundFile found;
  EXPECT_FALSE(unset.Next(&found)) << "empty mask";
  FileFinder missing;
  missing.SetMask(Name("nowhere\\*").c_str());
  EXPECT_FALSE(missing.Next(&found));
  // A mask in a missing folder finds nothing and leaves `first` true.
  EXPECT_TRUE(missing.first);
  FileFinder empty;
  empty.SetMask(Name("*.none").c_str());
  EXPECT_FALSE(empty.Next(&found));
}

TEST_F(FileSystem, FindOneFile) {
  ScratchFolder::Write((scratch.path() / "one.bin").string(), "12345");
  FoundFile found;
  // Patterns with '*' or '?' are refused even though one.bin would match them.
  EXPECT_FALSE(FindOneFile(Name("one.*").c_str(), &found, nullptr)) << "no wildcards";
  EXPECT_FALSE(FindOneFile(Name("one.bi?").c_str(), &found, nullptr));
  EXPECT_FALSE(FindOneFile(Name("missing").c_str(), &found, nullptr));
  ASSERT_TRUE(FindOneFile(Name("one.bin").c_str(), &found, nullptr));
  EXPECT_EQ(std::string(found.name), Name("one.bin"));
  EXPECT_EQ(found.size, 5u);
  EXPECT_FALSE(found.isFolder);
  EXPECT_EQ(found.wideName[0], 0);

  // A UTF-16 name without wildcards is searched even when the narrow one
  // holds some (only the UTF-16 name is asked).
  std::u16string wide = Widen(Name("one.bin"));
  // Only the UTF-16 name is checked for wildcards, so the call succeeds exactly where UTF-16 calls
  // are in use.
  EXPECT_EQ(FindOneFile(Name("one.*").c_str(), &found, wide.c_str()), NtMajorVersion() != 0);
}

TEST_F(FileSystem, SetFolderTimesKeepsTheReadOnlyMark) {
  std::string folder = Name("timed");
  ASSERT_EQ(CreateFolder(folder.c_str(), nullptr, AttrReadOnly), 0);
  TimeFields modified = {2010, 3, 4, 5, 6, 8, 0};
  TimeFields none = {0, 0, 0, 0, 0, 0, 0};
  // The folder was made read-only first, so the times must be set without losing that mark.
  SetFolderTimes(folder.c_str(), &none, &modified, nullptr);

  FoundFile found;
  ASSERT_TRUE(FindOneFile(folder.c_str(), &found, nullptr));
  if (NtMajorVersion() != 0) {
    // The times are compared only where the UTF-16 calls are in use, with SameTime, and printed in
    // full on a mismatch.
    EXPECT_TRUE(SameTime(&found.modified, &modified))
        << found.modified.year << "-" << found.modified.month << "-" << found.modified.day << " "
        << found.modified.hour << ":" << found.modified.minute << ":" << found.modified.second;
  }
  if (FoldersKeepReadOnly(Name("probe"))) {
    EXPECT_TRUE(GetAttributes(folder.c_str(), nullptr) & AttrReadOnly);
  }

  // A folder that cannot be opened changes nothing and nothing fails.
  SetFolderTimes(Name("absent").c_str(), nullptr, &modified, nullptr);
  EXPECT_FALSE(PathExists(Name("absent").c_str(), nullptr));
  // The read-only mark is cleared before the test ends.
  ClearAttributes(folder.c_str(), nullptr);
}

TEST_F(FileSystem, GetFullPath) {
  char out[NameSize];
  // A relative name comes back as a longer full path that still ends in its leaf.
  GetFullPath("some\\name.txt", out);
  std::string full = out;
  EXPECT_GT(full.size(), strlen("some\\name.txt"));
  EXPECT_EQ(full.substr(full.size() - 8), "name.txt");

  char inPlace[NameSize] = "x.txt";
  // The same buffer may serve as both input and output.
  GetFullPath(inPlace, inPlace);
  EXPECT_GT(strlen(inPlace), 5u);
  EXPECT_EQ(std::string(inPlace).substr(strlen(inPlace) - 5), "x.txt");
}

}  // namespace
