// Searches by mask.
#include <set>
#include <string>

#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform_test_util.h"

namespace {

class PlatFind : public PlatformTest {
 protected:
  // SetUp writes each file with its own name as content, so a file's size equals its name length:
  // "c.dat" holds 5 bytes, which RecordDescribesTheItem checks. A fatal failure here skips the
  // test body.
  void SetUp() override {
    for (const char* name : {"a.txt", "b.txt", "ab.txt", "c.dat", "noext"}) ScratchFolder::Write(file(name), name);
    ASSERT_EQ(PlatCreateDirectoryA(file("sub").c_str()), 0);
  }

  // Every name the mask finds, "." and ".." left out as callers do.
  std::set<std::string> Found(const std::string& mask) {
    std::set<std::string> names;
    PlatFindDataA found;
    PlatFindHandle h = PlatFindFirstA(mask.c_str(), &found);
    if (h == PlatInvalidFind) return names;
    // The loop is do-while because PlatFindFirstA has already filled the first record.
    do {
      std::string n = found.name;
      if (n != "." && n != "..") {
        // insert reports false for a name already in the set, so a name returned twice fails here
        // and is printed.
        EXPECT_TRUE(names.insert(n).second) << n;
      }
    } while (PlatFindNextA(h, &found));
    // The handle is closed only on the path where it was valid.
    PlatFindClose(h);
    return names;
  }
};

TEST_F(PlatFind, Masks) {
  typedef std::set<std::string> Names;
  // The folder "sub" is in the full set because the masks match folders as well as files.
  const Names all = {"a.txt", "b.txt", "ab.txt", "c.dat", "noext", "sub"};
  struct Case {
    const char* mask;
    Names expected;
  } cases[] = {
      {"*", all},
      {"*.*", all},  // also the names without a dot
      {"*.txt", {"a.txt", "b.txt", "ab.txt"}},
      {"?.txt", {"a.txt", "b.txt"}},
      {"a*", {"a.txt", "ab.txt"}},
      {"*b*", {"b.txt", "ab.txt", "sub"}},
      {"c.d?t", {"c.dat"}},
      {"noext", {"noext"}},
      {"sub", {"sub"}},
      {"none*", {}},
      {"none", {}},
  };
  // Each mask is run twice: once joined by file() and once with a backslash as the separator.
  for (const Case& c : cases) {
    EXPECT_EQ(Found(file(c.mask)), c.expected) << c.mask;
    // The same through a backslash before the name part.
    EXPECT_EQ(Found(scratch.path().string() + "\\" + c.mask), c.expected) << c.mask;
  }
  EXPECT_EQ(Found(file("missing-folder/*")), Names());
}

TEST_F(PlatFind, RecordDescribesTheItem) {
  PlatFindDataA found;
  PlatFindHandle h = PlatFindFirstA(file("c.dat").c_str(), &found);
  ASSERT_NE(h, PlatInvalidFind);
  // A mask with no wildcard matches one item, so there is no second record.
  EXPECT_FALSE(PlatFindNextA(h, &found));
  PlatFindClose(h);
  EXPECT_EQ(std::string(found.name), "c.dat");  // without the folder
  EXPECT_EQ(found.size, 5u);
  EXPECT_EQ(found.attributes & (AttrDirectory | AttrReadOnly), 0u);
  EXPECT_NE(found.modified, 0u);

  h = PlatFindFirstA(file("s?b").c_str(), &found);
  ASSERT_NE(h, PlatInvalidFind);
  // The handle is closed before the record is checked; found still holds what PlatFindFirstA
  // wrote.
  PlatFindClose(h);
  EXPECT_EQ(std::string(found.name), "sub");
  EXPECT_EQ(found.attributes & AttrDirectory, AttrDirectory);
  PlatFindClose(PlatInvalidFind);  // harmless
}

TEST_F(PlatFind, WideMask) {
  std::u16string name = u"\u00e9t\u00e9-\u4e2d\U0001F600.txt";
  PlatHandle h = PlatCreateFileW(wideFile(name).c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  PlatClose(h);
  std::set<std::u16string> names;
  PlatFindDataW found;
  PlatFindHandle f = PlatFindFirstW(wideFile(u"*\U0001F600.*").c_str(), &found);
  ASSERT_NE(f, PlatInvalidFind);
  do {
    names.insert(found.name);
  } while (PlatFindNextW(f, &found));
  PlatFindClose(f);
  EXPECT_EQ(names, std::set<std::u16string>({name}));
}

}  // namespace
