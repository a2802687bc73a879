// The resource tree read and written, icon files, version resources.
#include "kaz/pe/icon_file.h"
#include "kaz/pe/pe_image.h"
#include "kaz/pe/pe_resources.h"
#include "kaz/pe/version_info.h"
#include "pe_fixture.h"

using namespace kazpe;

namespace {

const uint32_t At = 0x5000;  // where the sections of these tests are loaded

// A ResourceId that carries a name, with every other field left at its default.
ResourceId NamedId(const std::u16string& name) {
  ResourceId r;
  r.name = name;
  return r;
}

void ExpectSame(const std::vector<Resource>& a, const std::vector<Resource>& b) {
  // Inside a void helper, a failed ASSERT returns only from the helper, and the calling test goes
  // on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) {
    SCOPED_TRACE("resource " + std::to_string(i));
    EXPECT_TRUE(a[i].type == b[i].type);
    EXPECT_TRUE(a[i].name == b[i].name);
    EXPECT_EQ(a[i].language, b[i].language);
    EXPECT_EQ(a[i].codePage, b[i].codePage);
    EXPECT_EQ(a[i].data, b[i].data);
  }
}

// Named and numbered entries at every level, several languages, empty data.
std::vector<Resource> MixedTree() {
  std::vector<Resource> r;
  r.push_back(MakeResource(TypeManifest, 1, TextBytes("<assembly/>")));
  Resource dialog = MakeResource(5, 0, TextBytes("dialog"));
  dialog.name = NamedId(u"STARTDLG");
  r.push_back(dialog);
  dialog.name = NamedId(u"ASKNEXTVOL");
  dialog.language = 0x0407;
  dialog.codePage = 1252;
  r.push_back(dialog);
  // A named type with empty data; the number given to MakeResource is overwritten by the name.
  Resource custom = MakeResource(0, 3, Bytes());
  custom.type = NamedId(u"KAZDATA");
  r.push_back(custom);
  // The same type and id in two languages, so one name directory holds two language leaves, read
  // back with 0x0000 before 0x0409.
  r.push_back(MakeResource(TypeIcon, 2, Bytes(1000, 0x22), 0x0409));
  r.push_back(MakeResource(TypeIcon, 2, Bytes(7, 0x23), 0x0000));
  r.push_back(MakeResource(TypeIcon, 1, Bytes(33, 0x11)));
  return r;
}

// The tree's order: named before numbered at each level, names by their
// code units, numbers and languages ascending.
std::vector<Resource> InTreeOrder(std::vector<Resource> r) {
  // stable_sort relies on ResourceId's operator< to rank named ids before numbered ones.
  std::stable_sort(r.begin(), r.end(), [](const Resource& a, const Resource& b) {
    if (a.type != b.type) return a.type < b.type;
    if (a.name != b.name) return a.name < b.name;
    return a.language < b.language;
  });
  return r;
}

TEST(ResourceTree, BuiltTreeReadsBackInTreeOrder) {
  Bytes built = BuildResources(MixedTree(), At);
  std::vector<Resource> read;
  std::string why;
  ASSERT_TRUE(ParseResources(built.data(), built.size(), At, &read, &why)) << why;
  ExpectSame(read, InTreeOrder(MixedTree()));
  // KAZDATA is the only named type, so it comes first.
  EXPECT_TRUE(read.front().type == NamedId(u"KAZDATA"));
  // Rebuilding the list that was read back must give the same bytes, so building depends only on
  // the resources and not on their input order.
  EXPECT_EQ(BuildResources(read, At), built) << "the same resources give the same bytes";
  std::vector<Resource> none;
  Bytes empty = BuildResources(none, At);
  ASSERT_TRUE(ParseResources(empty.data(), empty.size(), At, &read, &why)) << why;
  EXPECT_TRUE(read.empty());
}

// The modules' own trees, as the resource compiler wrote them.
TEST(ResourceTree, ModuleTreeReadsRebuildsAndReadsTheSame) {
  int checked = 0;
  for (const char* flavour : {"win64", "win32"}) {
    Bytes module = BuiltModule(flavour);
    if (module.empty()) continue;
    SCOPED_TRACE(flavour);
    uint32_t at = 0;
    // Both lists come from a parse, so both are in tree order; this is why second is compared with
    // first directly. At least 10 resources means a real tree was found.
    std::vector<Resource> first = ResourcesOf(module, &at), second;
    ASSERT_GE(first.size(), 10u);
    // The tree is rebuilt for the section's own address, since its data entries hold addresses.
    Bytes rebuilt = BuildResources(first, at);
    std::string why;
    ASSERT_TRUE(ParseResources(rebuilt.data(), rebuilt.size(), at, &second, &why)) << why;
    ExpectSame(second, first);
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "no Windows module built beside $KAZ_BUILD";
}

TEST(ResourceTree, DamagedTreesAreRefused) {
  std::vector<Resource> one = {MakeResource(TypeVersion, 1, Bytes(40, 1))};
  Bytes good = BuildResources(one, At);
  // The layout of one resource: root (16 + 8), type (16 + 8), name
  // (16 + 8), then its data entry at 72 and its data at 88.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t cut;  // keep only this many bytes; 0 all
  };
  // Following that layout: 14 is the root's count of numbered entries, and 16 and 20 are the root
  // entry's name and offset. 44 and 68 are the offsets in the type entry and the name entry, and
  // 72 and 76 are the data address and size. The high bit marks a directory or a name. Offset 0
  // with the high bit set is the root, so the walk loops. A cut at 30 ends inside the type
  // directory; the data runs from 88 to 128, so a cut at 100 ends inside it.
  const Case cases[] = {
      {"entry count past the section", 14, 0x4000, 0},
      {"directory past the section", 20, 0x80000000u | 0x7000, 0},
      {"name past the section", 16, 0x80000000u | 0x7000, 0},
      {"data before the section", 72, At - 8, 0},
      {"data past the section", 76, 0x1000, 0},
      {"data entry past the section", 68, 0x7000, 0},
      {"a leaf where a directory belongs", 20, 72, 0},
      {"a directory where a leaf belongs", 68, 0x80000000u | 24, 0},
      {"a directory that leads back to the root", 44, 0x80000000u, 0},
      {"cut inside the directories", 0, 0, 30},
      {"cut inside the data", 0, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    // A case either cuts the tree or patches one word, never both.
    if (c.cut) bad.resize(c.cut);
    if (!c.cut) Set32(&bad[c.at], c.value);
    std::vector<Resource> read;
    std::string why;
    EXPECT_FALSE(ParseResources(bad.data(), bad.size(), At, &read, &why));
    EXPECT_FALSE(why.empty());
  }
}

// A directory shared by many entries must not make the walk explode: here
// 2000 types all lead to one directory of 2000 names, which all lead to
// one empty directory of languages (4 million entries to visit).
TEST(ResourceTree, SharedDirectoriesAreBounded) {
  // The names directory starts at 16016, after the root's 2000 entries. The languages directory
  // starts at 32032, and its all-zero 16 bytes list no entries.
  size_t names = 16 + 8 * 2000, languages = names + 16 + 8 * 2000;
  Bytes tree(languages + 16, 0);
  Set16(&tree[14], 2000);
  Set16(&tree[names + 14], 2000);
  for (size_t i = 0; i < 2000; i++) {
    // Every root entry has its id i and points, with the directory bit set, at the single names
    // directory; every name entry points at the single languages directory.
    Set32(&tree[16 + 8 * i], (uint32_t)i);
    Set32(&tree[16 + 8 * i + 4], 0x80000000u | (uint32_t)names);
    Set32(&tree[names + 16 + 8 * i], (uint32_t)i);
    Set32(&tree[names + 16 + 8 * i + 4], 0x80000000u | (uint32_t)languages);
  }
  std::vector<Resource> read;
  std::string why;
  // The walk must stop with a "too many" reason rather than visit all 2000 × 2000 entries.
  EXPECT_FALSE(ParseResources(tree.data(), tree.size(), At, &read, &why));
  EXPECT_NE(why.find("too many"), std::string::npos) << why;
}

// --- Icon files -----------------------------------------------------------

Bytes BitmapImage(int size, int bits) {
  // A bitmap header: header size 40, width, height doubled for the colour and mask halves, 1
  // plane, and the bit count. Then come size·size·bits/8 pixel bytes and size·size/8 mask bytes
  // with no row padding; (16, 32) gives 40 + 1024 + 32 = 1096 bytes. Every byte after the first 16
  // is 0x44.
  Bytes b;
  Put32(b, 40);
  Put32(b, size);
  Put32(b, 2 * size);
  Put16(b, 1);
  Put16(b, bits);
  b.resize(40 + size * size * bits / 8 + size * size / 8, 0x44);
  return b;
}

Bytes PngImage() {
  const uint8_t head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                          0, 0, 0, 48, 0, 0, 0, 48, 8, 6, 0, 0, 0};
  Bytes b(head, head + sizeof head);
  // Zero bytes pad the image to 120.
  b.resize(120, 0);
  return b;
}

// width serves as both width and height. planes and bitCount are written into the directory as
// given; zero leaves the parser to take them from the image, as the first test checks.
struct IconEntry {
  uint8_t width;
  uint16_t planes, bitCount;
  Bytes image;
};

// The icon file header has three words: 0, type 1, and the count. Then come 16-byte entries, then
// the images in order. The first image sits just past the list, so with three entries it starts at
// 54.
Bytes IconFile(const std::vector<IconEntry>& entries) {
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, (uint32_t)entries.size());
  uint32_t offset = 6 + 16 * (uint32_t)entries.size();
  for (const IconEntry& e : entries) {
    out.push_back(e.width);
    out.push_back(e.width);
    out.push_back(0);
    out.push_back(0);
    Put16(out, e.planes);
    Put16(out, e.bitCount);
    Put32(out, (uint32_t)e.image.size());
    Put32(out, offset);
    offset += (uint32_t)e.image.size();
  }
  for (const IconEntry& e : entries) out.insert(out.end(), e.image.begin(), e.image.end());
  return out;
}

TEST(IconFile, ImagesAndTheirGroupEntries) {
  Bytes file = IconFile({{16, 1, 32, BitmapImage(16, 32)}, {48, 0, 0, PngImage()}, {32, 0, 0, BitmapImage(32, 8)}});
  std::vector<IconImage> images;
  std::string why;
  ASSERT_TRUE(ParseIconFile(file, &images, &why)) << why;
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].data, BitmapImage(16, 32));
  EXPECT_EQ(images[1].bitCount, 32) << "from the PNG header: 8 bits, RGBA";
  EXPECT_EQ(images[1].planes, 1);
  EXPECT_EQ(images[2].bitCount, 8) << "from the bitmap header";

  // The group holds a 6-byte header and one 14-byte entry per image, each entry carrying the id
  // given for that image. Byte 0 of an entry is the width, and bytes 8 to 11 are the image size.
  Bytes group = IconGroupData(images, {7, 8, 9});
  ASSERT_EQ(group.size(), 6u + 3 * 14);
  EXPECT_EQ(group[6 + 14], 48);
  EXPECT_EQ(Get32(&group[6 + 8]), BitmapImage(16, 32).size());
  std::vector<uint16_t> ids;
  ASSERT_TRUE(IconGroupIds(group, &ids));
  EXPECT_EQ(ids, (std::vector<uint16_t>{7, 8, 9}));
  // One byte short of the last entry must be refused.
  EXPECT_FALSE(IconGroupIds(Bytes(group.begin(), group.end() - 1), &ids)) << "cut short";
}

TEST(IconFile, DamagedAndOversizedFilesAreRefused) {
  // A single image at offset 22, with 40 + 128 + 32 bytes, so the file holds 222 bytes.
  Bytes good = IconFile({{16, 1, 4, BitmapImage(16, 4)}});
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;  // a word of the reason given
  };
  auto with = [&](size_t at, uint32_t value, int width) {
    Bytes b = good;
    (width == 2 ? Set16 : Set32)(&b[at], value);
    return b;
  };
  // 65 images: one more than the parser accepts.
  std::vector<IconEntry> many(65, IconEntry{16, 1, 32, BitmapImage(16, 4)});
  // A width of 0 in the directory stands for 256, per the icon format.
  Bytes huge = IconFile({{0, 1, 32, BitmapImage(256, 32)}});
  // The declared size is one byte above the sum shown, and far beyond the file. The reason must
  // still say "at most", so the size limit is checked before the image's bounds.
  Set32(&huge[6 + 8], 124 + 256 * 256 * 4 + 256 * 256 / 8 + 1);
  // Count 40 needs a 646-byte list. Offset 22 is where the image's header size field starts, so
  // overwriting it there makes it neither PNG nor bitmap.
  const Case cases[] = {
      {"empty file", Bytes(), "header"},
      {"reserved word set", with(0, 1, 2), "header"},
      {"a cursor file", with(2, 2, 2), "header"},
      {"no image", with(4, 0, 2), "no image"},
      {"too many images", IconFile(many), "images"},
      {"list of images past the end", with(4, 40, 2), "past the end"},
      {"image past the end", with(6 + 8, (uint32_t)good.size(), 4), "outside"},
      {"image offset past the end", with(6 + 12, 0xFFFFFFF0u, 4), "outside"},
      {"image inside the list", with(6 + 12, 8, 4), "outside"},
      {"empty image", with(6 + 8, 0, 4), "empty"},
      {"image over the largest an icon holds", huge, "at most"},
      {"image neither PNG nor bitmap", with(22, 0x12345678, 4), "neither"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<IconImage> images;
    std::string why;
    EXPECT_FALSE(ParseIconFile(c.file, &images, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// --- Version resources ------------------------------------------------------

TEST(VersionInfo, BuiltResourceReadsBack) {
  VersionInfo info;
  info.tableKey = u"040704E4";
  // Each translation is one 32-bit value; the strings include non-ASCII text and an empty value.
  info.translations = {0x04E40407, 0x04B00409};
  info.strings = {{u"CompanyName", u"Äpfel & Co"}, {u"Empty", u""}, {u"ProductVersion", u"3.1"}};
  info.fixed[2] = 0x00030001;
  Bytes data;
  std::string why;
  ASSERT_TRUE(BuildVersionResource(info, &data, &why)) << why;
  // The root node's first 16-bit word is its length, which must cover all the data.
  EXPECT_EQ(Get16(&data[0]), data.size());
  VersionInfo read;
  ASSERT_TRUE(ParseVersionResource(data, &read, &why)) << why;
  EXPECT_EQ(read.tableKey, info.tableKey);
  EXPECT_EQ(read.translations, info.translations);
  EXPECT_EQ(read.strings, info.strings);
  for (size_t w = 0; w < FixedInfoWords; w++) EXPECT_EQ(read.fixed[w], info.fixed[w]) << w;

  EXPECT_FALSE(ParseVersionResource(Bytes(data.begin(), data.begin() + 40), &read, &why)) << "cut short";
  Bytes wrongRoot = data;
  // Byte 6 follows the root's three 16-bit header words, so it is the first byte of the root's
  // key.
  wrongRoot[6] = 'X';
  EXPECT_FALSE(ParseVersionResource(wrongRoot, &read, &why));
  // 40 values of 1000 UTF-16 units come to 80000 bytes, more than a 16-bit length can hold.
  info.strings.assign(40, {u"Comments", std::u16string(1000, u'x')});
  EXPECT_FALSE(BuildVersionResource(info, &data, &why)) << "larger than a node holds";
}

TEST(VersionInfo, ModulesOwnResourceReads) {
  Bytes module = BuiltModule("win64");
  if (module.empty()) GTEST_SKIP() << "no Windows module built beside $KAZ_BUILD";
  std::string why;
  // Only the first version resource is checked; finding none fails the test.
  for (const Resource& r : ResourcesOf(module)) {
    if (r.type != NumberedId(TypeVersion)) continue;
    VersionInfo info;
    ASSERT_TRUE(ParseVersionResource(r.data, &info, &why)) << why;
    ASSERT_NE(FindVersionString(info, u"ProductName"), nullptr);
    EXPECT_EQ(*FindVersionString(info, u"ProductName"), u"kazsfx");
    EXPECT_EQ(info.fixed[2], 0x00010000u);
    return;
  }
  FAIL() << "the module has no version resource";
}

TEST(VersionInfo, OptionTextSetsStringsAndNumbers) {
  struct Case {
    const char* text;
    bool accepted;
    const char16_t* name = nullptr;  // a string to look at
    const char16_t* value = nullptr;
    uint32_t fileHigh = 0, fileLow = 0, productHigh = 0, productLow = 0;
  };
  const Case cases[] = {
      {"ProductName=Hello;FileVersion=1.2.3.4", true, u"ProductName", u"Hello", 0x00010002, 0x00030004, 0, 0},
      {"ProductVersion=2.0 beta", true, u"ProductVersion", u"2.0 beta", 0, 0, 0x00020000, 0},
      {"FileVersion=7", true, u"FileVersion", u"7", 0x00070000, 0, 0, 0},
      {"LegalCopyright=a\\;b\\\\c;", true, u"LegalCopyright", u"a;b\\c", 0, 0, 0, 0},
      {";;CompanyName=Café;", true, u"CompanyName", u"Café", 0, 0, 0, 0},
      {"CompanyName=x=y", true, u"CompanyName", u"x=y", 0, 0, 0, 0},
      {"Bogus=1", false},
      {"ProductName", false},
      {"=value", false},
      {"", false},
      {"FileVersion=v1", false},
      {"FileVersion=1.2.3.4.5", false},
      {"FileVersion=1..2", false},
      {"ProductVersion=70000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VersionInfo info;
    std::string why;
    ASSERT_EQ(ApplyVersionText(c.text, &info, &why), c.accepted) << why;
    if (!c.accepted) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    const std::u16string* value = FindVersionString(info, c.name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, c.value);
    // fixed[2] and fixed[3] are the file version's high and low words; fixed[4] and fixed[5] are
    // the product version's.
    EXPECT_EQ(info.fixed[2], c.fileHigh);
    EXPECT_EQ(info.fixed[3], c.fileLow);
    EXPECT_EQ(info.fixed[4], c.productHigh);
    EXPECT_EQ(info.fixed[5], c.productLow);
  }
  VersionInfo info;
  std::string why;
  EXPECT_FALSE(ApplyVersionText("Comments=" + std::string(1025, 'x'), &info, &why)) << "a value too long";
  // Naming the same string twice leaves one entry, holding the later value.
  ASSERT_TRUE(ApplyVersionText("CompanyName=A;CompanyName=B", &info, &why));
  EXPECT_EQ(info.strings.size(), 1u) << "a name given twice: the last value";
  EXPECT_EQ(info.strings[0].second, u"B");
}

}  // namespace
