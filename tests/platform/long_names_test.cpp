// Names past MAX_PATH (260 characters): every call by name must reach them,
// in the narrow and the wide form, absolute and relative to the current
// folder. Windows takes such names only in their "\\?\" form, which the
// platform layer makes itself.
#include <string>

#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "platform_test_util.h"

namespace {

// The calls by name in one form.
struct Calls {
  // The struct holds one entry point per call as a plain function pointer. RoundTrip can then run
  // the same steps through either the narrow or the wide calls.
  int (*createDirectory)(const std::string&);
  PlatHandle (*createFile)(const std::string&);
  PlatHandle (*openFile)(const std::string&);
  uint32_t (*attributes)(const std::string&);
  bool (*setAttributes)(const std::string&, uint32_t);
  std::string (*findName)(const std::string&);  // "" when nothing is found
  bool (*deleteFile)(const std::string&);
  bool (*removeFolder)(const std::string&);
};

// W is a short alias for ToWide, used in the wide table.
std::u16string W(const std::string& s) { return ToWide(s); }

// Captureless lambdas convert to the plain function pointers in Calls. The initialisers are
// positional, so their order must match the field order of Calls.
const Calls Narrow = {
    [](const std::string& n) { return PlatCreateDirectoryA(n.c_str()); },
    [](const std::string& n) { return PlatCreateFileA(n.c_str()); },
    [](const std::string& n) { return PlatOpenFileA(n.c_str(), false, false); },
    [](const std::string& n) { return PlatGetAttributesA(n.c_str()); },
    [](const std::string& n, uint32_t a) { return PlatSetAttributesA(n.c_str(), a); },
    [](const std::string& n) {
      PlatFindDataA found;
      // Only the first record matters here: its name is kept and the handle is closed straight
      // away.
      PlatFindHandle h = PlatFindFirstA(n.c_str(), &found);
      if (h == PlatInvalidFind) return std::string();
      PlatFindClose(h);
      return std::string(found.name);
    },
    [](const std::string& n) { return PlatDeleteFileA(n.c_str()); },
    [](const std::string& n) { return PlatRemoveEmptyFolderA(n.c_str()); },
};

// Each lambda converts the std::string name with W just before its call. Both tables therefore
// take the same narrow input from RoundTrip.
const Calls Wide = {
    [](const std::string& n) { return PlatCreateDirectoryW(W(n).c_str()); },
    [](const std::string& n) { return PlatCreateFileW(W(n).c_str()); },
    [](const std::string& n) { return PlatOpenFileW(W(n).c_str(), false, false); },
    [](const std::string& n) { return PlatGetAttributesW(W(n).c_str()); },
    [](const std::string& n, uint32_t a) { return PlatSetAttributesW(W(n).c_str(), a); },
    [](const std::string& n) {
      PlatFindDataW found;
      PlatFindHandle h = PlatFindFirstW(W(n).c_str(), &found);
      if (h == PlatInvalidFind) return std::string();
      PlatFindClose(h);
      // The wide name is turned back into narrow text so RoundTrip can compare it with a plain
      // literal.
      return ToAnsi(found.name);
    },
    [](const std::string& n) { return PlatDeleteFileW(W(n).c_str()); },
    [](const std::string& n) { return PlatRemoveEmptyFolderW(W(n).c_str()); },
};

class PlatLongNames : public PlatformTest {};

// Under `base` ("" for the current folder), five levels of 60 characters and
// a file: every level made, the file written, found, read back, its
// attributes changed, and everything removed again.
void RoundTrip(const Calls& calls, const std::string& base) {
  std::string path = base;
  std::string levels[5];
  for (int level = 0; level < 5; level++) {
    // No separator goes in front of the first level when base is empty, so the relative names
    // start with the level itself.
    if (!path.empty()) path += NativeSeparator;
    // Each level is 58 letters, "_" and one digit, making 60 characters. Relative to the current
    // folder, the five levels come to 60 + 4 × 61 = 304 characters, and the file name brings that
    // to 316.
    path += std::string(58, (char)('a' + level)) + "_" + std::to_string(level);
    // Every prefix is kept so the folders can be removed one by one afterwards.
    levels[level] = path;
    // On failure, the length of the name that was refused is printed.
    ASSERT_EQ(calls.createDirectory(path), 0) << path.size();
  }
  std::string file = path + NativeSeparator + "deepest.txt";
  // With an absolute base the name only grows, so both forms stay above 300 characters.
  ASSERT_GT(file.size(), 300u);

  PlatHandle out = calls.createFile(file);
  ASSERT_NE(out, PlatInvalidHandle);
  uint32_t done = 0;
  EXPECT_TRUE(PlatWrite(out, "deep", 4, &done));
  EXPECT_TRUE(PlatClose(out));
  EXPECT_EQ(calls.findName(file), "deepest.txt");

  PlatHandle in = calls.openFile(file);
  ASSERT_NE(in, PlatInvalidHandle);
  // The buffer is zeroed and larger than the 4 bytes written, so done must come back as 4 for the
  // comparison to hold.
  char text[8] = {};
  EXPECT_TRUE(PlatRead(in, text, sizeof text, &done));
  EXPECT_EQ(std::string(text, done), "deep");
  EXPECT_TRUE(PlatClose(in));

  EXPECT_TRUE(calls.attributes(levels[4]) & AttrDirectory);
  EXPECT_TRUE(calls.setAttributes(file, AttrReadOnly));
  EXPECT_TRUE(calls.attributes(file) & AttrReadOnly);
  EXPECT_TRUE(calls.setAttributes(file, AttrNormal));
  EXPECT_TRUE(calls.deleteFile(file));
  // AttrInvalid after the delete shows the name no longer exists.
  EXPECT_EQ(calls.attributes(file), AttrInvalid);
  // The folders are removed deepest first, since each one must be empty before
  // PlatRemoveEmptyFolder can take it.
  for (int level = 4; level >= 0; level--) EXPECT_TRUE(calls.removeFolder(levels[level])) << level;
}

TEST_F(PlatLongNames, EveryCallReachesTheDeepestFile) {
  struct Case {
    const char* label;
    const Calls* calls;
    bool relative;
  } cases[] = {
      {"narrow, absolute", &Narrow, false},
      {"wide, absolute", &Wide, false},
      {"narrow, relative", &Narrow, true},
      {"wide, relative", &Wide, true},
  };
  // The starting folder is saved so every relative case can return to it.
  char before[NameSize];
  ASSERT_TRUE(PlatGetCurrentDir(before, sizeof before));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string base = scratch.path().string();
    // In a relative case the current folder moves into the scratch folder and base is cleared.
    // RoundTrip then builds names with no folder in front.
    if (c.relative) {
      ASSERT_TRUE(PlatSetCurrentDir(base.c_str()));
      base.clear();
    }
    RoundTrip(*c.calls, base);
    // A failed ASSERT inside RoundTrip returns only from RoundTrip, so this reset still runs after
    // it.
    PlatSetCurrentDir(before);
  }
}

}  // namespace
