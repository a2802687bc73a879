// Calls by name: folders, attributes, deletion, renaming, full paths and
// folder times.
#include <string>

#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform_test_util.h"

#ifndef _WIN32
#include <errno.h>
#include <unistd.h>
#endif

namespace {

class PlatFolders : public PlatformTest {};

TEST_F(PlatFolders, CreateDirectoryResults) {
  ScratchFolder::Write(file("a-file"), "x");
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"new", 0},
      {"new", 1},                // exists already
      {"missing/child", 2},      // a parent is missing
      {"a-file", 1},             // a file has the name
      {"new/child", 0},
      {"new\\child2", 0},        // a backslash separates on every platform
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatCreateDirectoryA(file(c.name).c_str()), c.result) << c.name;
  }
  EXPECT_TRUE(ScratchFolder::Exists(file("new/child2")));
  std::u16string wide = wideFile(u"\u00fcber-\u4e2d");
  EXPECT_EQ(PlatCreateDirectoryW(wide.c_str()), 0);
  EXPECT_EQ(PlatCreateDirectoryW(wide.c_str()), 1);
  EXPECT_EQ(PlatGetAttributesW(wide.c_str()) & AttrDirectory, AttrDirectory);
}

TEST_F(PlatFolders, AttributesRoundTrip) {
  std::string name = file("attr.txt");
  ScratchFolder::Write(name, "x");
  uint32_t attributes = PlatGetAttributesA(name.c_str());
  ASSERT_NE(attributes, AttrInvalid);
  EXPECT_EQ(attributes & (AttrDirectory | AttrReadOnly), 0u);
  EXPECT_EQ(PlatGetAttributesA(scratch.path().string().c_str()) & AttrDirectory, AttrDirectory);
  EXPECT_EQ(PlatGetAttributesA(file("missing").c_str()), AttrInvalid);

  EXPECT_TRUE(PlatSetAttributesA(name.c_str(), AttrReadOnly));
  EXPECT_EQ(PlatGetAttributesA(name.c_str()) & AttrReadOnly, AttrReadOnly);
  std::u16string wide = ToWide(name);
  EXPECT_EQ(PlatGetAttributesW(wide.c_str()) & AttrReadOnly, AttrReadOnly);
  EXPECT_TRUE(PlatSetAttributesW(wide.c_str(), 0));
  EXPECT_EQ(PlatGetAttributesA(name.c_str()) & AttrReadOnly, 0u);
  EXPECT_FALSE(PlatSetAttributesA(file("missing").c_str(), 0));
}

TEST_F(PlatFolders, DeleteAndMove) {
  std::string a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
  ScratchFolder::Write(a, "A");
  ScratchFolder::Write(b, "B");
  // Moving never replaces an existing item.
  EXPECT_FALSE(PlatMoveFileA(a.c_str(), b.c_str()));
  EXPECT_EQ(ScratchFolder::Read(a), "A");
  EXPECT_EQ(ScratchFolder::Read(b), "B");
  EXPECT_TRUE(PlatMoveFileA(a.c_str(), c.c_str()));
  EXPECT_FALSE(ScratchFolder::Exists(a));
  EXPECT_EQ(ScratchFolder::Read(c), "A");

  EXPECT_TRUE(PlatDeleteFileA(c.c_str()));
  EXPECT_FALSE(ScratchFolder::Exists(c));
  EXPECT_FALSE(PlatDeleteFileA(c.c_str()));
  ASSERT_EQ(PlatCreateDirectoryA(file("folder").c_str()), 0);
  EXPECT_FALSE(PlatDeleteFileA(file("folder").c_str()));  // not for folders
  EXPECT_TRUE(ScratchFolder::Exists(file("folder")));
}

TEST_F(PlatFolders, DeleteTreeRemovesEverything) {
  std::string root = file("tree");
  ASSERT_EQ(PlatCreateDirectoryA(root.c_str()), 0);
  ASSERT_EQ(PlatCreateDirectoryA((root + "/sub").c_str()), 0);
  ASSERT_EQ(PlatCreateDirectoryA((root + "/sub/deeper").c_str()), 0);
  ScratchFolder::Write(root + "/top.txt", "1");
  ScratchFolder::Write(root + "/sub/deeper/locked.txt", "2");
  EXPECT_TRUE(PlatSetAttributesA((root + "/sub/deeper/locked.txt").c_str(), AttrReadOnly));
  EXPECT_TRUE(PlatSetAttributesA((root + "/sub").c_str(), AttrReadOnly));
  std::u16string wide = ToWide(root) + u"/sub/\u4e2d\U0001F600";
  PlatHandle h = PlatCreateFileW(wide.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  PlatClose(h);
  // A name with a trailing separator names the same folder.
  EXPECT_TRUE(PlatDeleteTreeA((root + NativeSeparator).c_str()));
  EXPECT_FALSE(ScratchFolder::Exists(root));
  EXPECT_FALSE(PlatDeleteTreeA(root.c_str()));
}

#ifndef _WIN32
// A link inside the tree goes; what it points to stays.
TEST_F(PlatFolders, DeleteTreeDoesNotFollowLinksNorTakeTheRoot) {
  std::string outside = file("outside");
  ASSERT_EQ(PlatCreateDirectoryA(outside.c_str()), 0);
  ScratchFolder::Write(outside + "/keep.txt", "keep");
  std::string root = file("tree");
  ASSERT_EQ(PlatCreateDirectoryA(root.c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "/link").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (root + "/filelink").c_str()), 0);
  EXPECT_TRUE(PlatDeleteTreeA(root.c_str()));
  EXPECT_FALSE(ScratchFolder::Exists(root));
  EXPECT_EQ(ScratchFolder::Read(outside + "/keep.txt"), "keep");
  // A name that comes down to the root is refused before anything is
  // touched (this one would not even exist).
  EXPECT_FALSE(PlatDeleteTreeA("/kaz-no-such-folder/.."));
  EXPECT_EQ(PlatGetLastError(), (uint32_t)EPERM);
  // A link given as the tree itself is removed as a link.
  ASSERT_EQ(symlink(outside.c_str(), file("toplink").c_str()), 0);
  EXPECT_TRUE(PlatDeleteTreeA(file("toplink").c_str()));
  EXPECT_EQ(ScratchFolder::Read(outside + "/keep.txt"), "keep");
}
#endif

// Full paths are worked out on the text: nothing needs to exist.
TEST_F(PlatFolders, FullPath) {
  char cwd[NameSize];
  ASSERT_TRUE(PlatGetCurrentDir(cwd, sizeof(cwd)));
  std::string base = cwd;
  if (base.back() != NativeSeparator) base += NativeSeparator;
  const std::string s(1, NativeSeparator);
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"a.txt", base + "a.txt"},
      {"x/./y\\z.txt", base + "x" + s + "y" + s + "z.txt"},
      {"x\\..\\b", base + "b"},
      {"x/y/../../c", base + "c"},
      {"dir/", base + "dir" + s},
#ifndef _WIN32
      {"/abs/../other//f", "/other/f"},
      {"\\abs\\f", "/abs/f"},
      {"/..", "/"},
      {"/../../x", "/x"},
#endif
  };
  for (const Case& c : cases) {
    char out[NameSize];
    uint32_t n = PlatGetFullPathA(c.name, out, sizeof(out));
    EXPECT_EQ(std::string(out, n), c.expected) << c.name;
    EXPECT_EQ(std::string(out), c.expected) << c.name;
  }
  char small[4];
  EXPECT_EQ(PlatGetFullPathA("a-long-name", small, sizeof(small)), 0u);
  char out[NameSize];
  EXPECT_EQ(PlatGetFullPathA("", out, sizeof(out)), 0u);
}

TEST_F(PlatFolders, FolderTimes) {
  std::string name = file("timed");
  ASSERT_EQ(PlatCreateDirectoryA(name.c_str()), 0);
  const uint64_t modified = 119600064000000000ULL;  // 1980-01-01
  const uint64_t accessed = 137919572480000000ULL;  // 2038-01-19 03:14:08
  EXPECT_TRUE(PlatSetFolderTimesA(name.c_str(), nullptr, &accessed, &modified));
  PlatFindDataA found;
  PlatFindHandle h = PlatFindFirstA(name.c_str(), &found);
  ASSERT_NE(h, PlatInvalidFind);
  PlatFindClose(h);
  EXPECT_EQ(found.attributes & AttrDirectory, AttrDirectory);
  EXPECT_EQ(found.modified, modified);
  EXPECT_EQ(found.accessed, accessed);
  EXPECT_FALSE(PlatSetFolderTimesA(file("missing").c_str(), nullptr, nullptr, &modified));
}

}  // namespace

#ifndef _WIN32
namespace {

// An installer extracts into folders other users may have prepared: a link
// standing where a file goes must be replaced, never written through, and
// attribute changes must not reach what a link points to.
TEST_F(PlatFolders, LinksInTheWayAreReplacedNotFollowed) {
  std::string target = file("outside.txt");
  ScratchFolder::Write(target, "keep");
  std::string link = file("link.txt");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  EXPECT_FALSE(PlatSetAttributesA(link.c_str(), AttrReadOnly));
  EXPECT_EQ(PlatGetAttributesA(target.c_str()) & AttrReadOnly, 0u);

  PlatHandle h = PlatCreateFileA(link.c_str());
  ASSERT_NE(h, PlatInvalidHandle);
  uint32_t done = 0;
  EXPECT_TRUE(PlatWrite(h, "new", 3, &done));
  EXPECT_TRUE(PlatClose(h));
  EXPECT_EQ(ScratchFolder::Read(target), "keep");
  EXPECT_EQ(ScratchFolder::Read(link), "new");
  char buffer[16];
  EXPECT_EQ(readlink(link.c_str(), buffer, sizeof(buffer)), -1);  // now a plain file
}

// Windows lets files be made in a read-only folder; keeping the folder's
// permissions here is what lets its own entries be extracted into it.
TEST_F(PlatFolders, ReadOnlyFolderStillTakesFiles) {
  std::string folder = file("ro");
  ASSERT_EQ(PlatCreateDirectoryA(folder.c_str()), 0);
  EXPECT_TRUE(PlatSetAttributesA(folder.c_str(), AttrReadOnly));
  PlatHandle h = PlatCreateFileA((folder + "/inside.txt").c_str());
  EXPECT_NE(h, PlatInvalidHandle);
  if (h != PlatInvalidHandle) PlatClose(h);
}

}  // namespace
#endif
