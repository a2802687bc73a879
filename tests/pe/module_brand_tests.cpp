// The module as kaz a --sfx puts it in front of the archive: unsigned,
// branded, within the installer's search window.
#include "kaz/pe/module_brand.h"

#include "format/archive_blocks.h"
#include "kaz/pe/icon_file.h"
#include "kaz/pe/pe_image.h"
#include "kaz/pe/version_info.h"
#include "pe_fixture.h"

using namespace kazpe;

namespace {

// The level is asInvoker and uiAccess follows it, so the branding test can check that only the
// level's value changes and the attribute after it survives.
const char Manifest[] =
    "<assembly><trustInfo><security><requestedPrivileges>\n"
    "  <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n"
    "</requestedPrivileges></security></trustInfo></assembly>";

// Each image is 10 bytes, so a group here carries only its icon ids. The tests read those ids back
// and ignore the images.
Bytes GroupOf(std::vector<uint16_t> ids) {
  std::vector<IconImage> images(ids.size());
  for (IconImage& i : images) i.data = Bytes(10);
  return IconGroupData(images, ids);
}

// A module as windres leaves ours: icon group 100 over icons 1 and 2, and
// here a second group 200 that shares icon 2.
std::vector<Resource> ModuleResources(bool withVersion) {
  std::vector<Resource> r = {MakeResource(TypeIcon, 1, Bytes(300, 1)), MakeResource(TypeIcon, 2, Bytes(400, 2)),
                             MakeResource(TypeGroupIcon, 100, GroupOf({1, 2})),
                             MakeResource(TypeGroupIcon, 200, GroupOf({2})),
                             MakeResource(TypeManifest, 1, TextBytes(Manifest))};
  // CompanyName is written only into a module that has a version resource. The branding test uses
  // it to tell whether strings the branding does not name are kept.
  if (withVersion) {
    VersionInfo info;
    info.strings = {{u"CompanyName", u"kazsfx project"}, {u"ProductName", u"kazsfx"}};
    Bytes data;
    std::string why;
    BuildVersionResource(info, &data, &why);
    r.push_back(MakeResource(TypeVersion, 1, data));
  }
  return r;
}

// Builds an .ico file holding the same image twice. It has a 6-byte header (reserved 0, type 1,
// count 2), then two 16-byte entries for 16x16 and 32x32 images at 32 bits each. Image i starts at
// offset 6 + 32 + i * size. With a 104-byte image the offsets are 38 and 142.
Bytes Icon(const Bytes& image) {
  Bytes out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 2);
  for (int i = 0; i < 2; i++) {
    out.insert(out.end(), {uint8_t(16 << i), uint8_t(16 << i), 0, 0});
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, (uint32_t)image.size());
    Put32(out, 6 + 32 + i * (uint32_t)image.size());
  }
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

// 104 bytes: the 32-bit value 40 first, then 100 bytes of 0x3C.
Bytes BitmapImage() {
  Bytes b;
  Put32(b, 40);
  b.resize(40 + 64, 0x3C);
  return b;
}

// Returns the first resource with this numbered type and name in any language, or nullptr. The
// checks that follow dereference it directly, so a missing resource crashes the test rather than
// failing it.
const Resource* Find(const std::vector<Resource>& all, uint16_t type, uint16_t name) {
  for (const Resource& r : all)
    if (r.type == NumberedId(type) && r.name == NumberedId(name)) return &r;
  return nullptr;
}

TEST(PrepareModule, OtherModulesPassUnchangedButTakeNoBranding) {
  // The literal is split because a hex escape takes every hex digit that follows. Written as one
  // literal, "\x7fE" would read the E as part of the escape.
  Bytes elf = TextBytes("\x7f" "ELF a Linux module");
  PreparedModule out;
  std::string why;
  ASSERT_TRUE(PrepareModule(elf, ModuleBranding(), &out, &why)) << why;
  EXPECT_EQ(out.bytes, elf);
  EXPECT_FALSE(out.windows);
  ModuleBranding admin;
  admin.requireAdministrator = true;
  // A module that is not a Windows program is passed through only while no branding is asked for.
  // Asking for administrator rights is refused.
  EXPECT_FALSE(PrepareModule(elf, admin, &out, &why));
  EXPECT_NE(why.find("not a Windows program"), std::string::npos) << why;
}

TEST(PrepareModule, NoModuleIsLongerThanTheInstallersWindow) {
  // The last start the reader's search finds (tests/archive/reader_open_tests.cpp).
  EXPECT_EQ(LastArchiveStart, 524272u);
  PreparedModule out;
  std::string why;
  // A module of exactly LastArchiveStart bytes is accepted. One byte more is refused, and the
  // refusal message names the limit.
  EXPECT_TRUE(PrepareModule(Bytes(LastArchiveStart, 0x90), ModuleBranding(), &out, &why)) << why;
  EXPECT_FALSE(PrepareModule(Bytes(LastArchiveStart + 1, 0x90), ModuleBranding(), &out, &why));
  EXPECT_NE(why.find("524272"), std::string::npos) << why;

  ProgramLayout layout;
  layout.resources = ModuleResources(true);
  ModuleBranding big;
  // Two 270000-byte images come to 540000 bytes, more than 524272. The unbranded program fits, but
  // the branded one does not, so the refusal must say "as branded".
  Bytes image(270000, 0);
  Set32(&image[0], 40);
  big.icon = Icon(image);
  EXPECT_FALSE(PrepareModule(MakeProgram(layout), big, &out, &why)) << "two large images push it out";
  EXPECT_NE(why.find("as branded"), std::string::npos) << why;
}

TEST(PrepareModule, SignedModuleLosesItsSignatureAndGetsItsChecksum) {
  ProgramLayout layout;
  layout.resources = ModuleResources(true);
  layout.overlay = TextBytes("a localization block");
  Bytes unsigned_ = MakeProgram(layout);
  Bytes signed_ = unsigned_;
  // Fakes a signature: 256 bytes appended, and data directory entry 4 (8 bytes per entry) set to
  // their file offset and size.
  signed_.resize(signed_.size() + 256, 0x33);
  ProgramFacts facts = FactsOf(signed_);
  Set32(&signed_[facts.directories + 4 * 8], (uint32_t)unsigned_.size());
  Set32(&signed_[facts.directories + 4 * 8 + 4], 256);

  PreparedModule out;
  std::string why;
  ASSERT_TRUE(PrepareModule(signed_, ModuleBranding(), &out, &why)) << why;
  EXPECT_TRUE(out.windows);
  EXPECT_TRUE(out.signatureRemoved);
  ASSERT_EQ(out.bytes.size(), unsigned_.size());
  // PeChecksum takes the offset of the checksum field so that it can skip that field. The fixture
  // leaves the field 0, so clearing it afterwards must give back the unsigned bytes exactly.
  uint32_t checksum = Get32(&out.bytes[facts.optionalHeader + 64]);
  EXPECT_EQ(checksum, PeChecksum(out.bytes.data(), out.bytes.size(), facts.optionalHeader + 64));
  Set32(&out.bytes[facts.optionalHeader + 64], 0);
  EXPECT_EQ(out.bytes, unsigned_) << "all but the checksum as before signing";

  // The same PreparedModule is reused. Its signatureRemoved must be reset, and the unsigned module
  // must come back byte for byte, including a checksum that stays 0.
  ASSERT_TRUE(PrepareModule(unsigned_, ModuleBranding(), &out, &why)) << why;
  EXPECT_FALSE(out.signatureRemoved);
  EXPECT_EQ(out.bytes, unsigned_) << "an unsigned module is not touched";
}

TEST(PrepareModule, BrandingReplacesIconGroupVersionAndLevel) {
  // layout.plus follows withVersion, so the loop also covers both PE32+ and PE32 headers.
  for (bool withVersion : {true, false}) {
    SCOPED_TRACE(withVersion ? "module with a version resource" : "module without one");
    ProgramLayout layout;
    layout.plus = withVersion;
    layout.resources = ModuleResources(withVersion);
    layout.overlay = TextBytes("a localization block");
    ModuleBranding branding;
    branding.icon = Icon(BitmapImage());
    branding.versionText = "ProductName=Hello;FileVersion=1.2.3.4";
    branding.requireAdministrator = true;
    PreparedModule out;
    std::string why;
    ASSERT_TRUE(PrepareModule(MakeProgram(layout), branding, &out, &why)) << why;
    // The overlay must still end the output after the resource section has been rebuilt.
    EXPECT_TRUE(std::equal(layout.overlay.begin(), layout.overlay.end(), out.bytes.end() - layout.overlay.size()));
    PeImage image;
    ASSERT_TRUE(image.parse(out.bytes, &why)) << why;
    EXPECT_EQ(image.checksum(), PeChecksum(out.bytes.data(), out.bytes.size(), FactsOf(out.bytes).optionalHeader + 64));

    std::vector<Resource> r = ResourcesOf(out.bytes);
    std::vector<uint16_t> ids;
    ASSERT_NE(Find(r, TypeGroupIcon, 100), nullptr);
    ASSERT_TRUE(IconGroupIds(Find(r, TypeGroupIcon, 100)->data, &ids));
    // Group 100 is rewritten to the new icon's two images. Icon 1 belonged only to group 100, so
    // its id is reused. Icon 2 is shared with group 200, so it keeps its data and the second image
    // takes the new id 3.
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 3})) << "icon 1 was only the old group's; icon 2 is still group 200's";
    EXPECT_EQ(Find(r, TypeIcon, 1)->data, BitmapImage());
    EXPECT_EQ(Find(r, TypeIcon, 2)->data, Bytes(400, 2));
    EXPECT_EQ(Find(r, TypeIcon, 3)->data, BitmapImage());
    ASSERT_NE(Find(r, TypeGroupIcon, 200), nullptr);

    const Resource* version = Find(r, TypeVersion, 1);
    ASSERT_NE(version, nullptr);
    VersionInfo info;
    ASSERT_TRUE(ParseVersionResource(version->data, &info, &why)) << why;
    EXPECT_EQ(*FindVersionString(info, u"ProductName"), u"Hello");
    EXPECT_EQ(info.fixed[2], 0x00010002u);
    const std::u16string* company = FindVersionString(info, u"CompanyName");
    EXPECT_EQ(company != nullptr, withVersion) << "the module's other strings are kept";

    std::string manifest(Find(r, TypeManifest, 1)->data.begin(), Find(r, TypeManifest, 1)->data.end());
    EXPECT_NE(manifest.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos) << manifest;
  }
}

TEST(PrepareModule, BrandingThatCannotBeDoneIsRefused) {
  ProgramLayout layout;
  layout.resources = ModuleResources(true);
  Bytes module = MakeProgram(layout);
  // A bitmap image with the archive's signature bytes written at offset 50. An icon like this
  // would put the signature into the module, and the branding must refuse that.
  Bytes withSignature = BitmapImage();
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  std::copy(signature, signature + SignatureSize, withSignature.begin() + 50);
  ProgramLayout noManifest;
  noManifest.resources = {MakeResource(TypeIcon, 1, Bytes(10))};
  struct Case {
    const char* what;
    Bytes module;
    Bytes icon;
    std::string versionText;
    bool admin;
    const char* reason;
  };
  const Case cases[] = {
      {"damaged icon", module, TextBytes("not an icon"), "", false, "icon"},
      {"unknown version name", module, Bytes(), "Color=red", false, "unknown name"},
      {"no manifest", MakeProgram(noManifest), Bytes(), "", true, "manifest"},
      {"the archive's signature in an icon", module, Icon(withSignature), "", false, "signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleBranding branding;
    branding.icon = c.icon;
    branding.versionText = c.versionText;
    branding.requireAdministrator = c.admin;
    PreparedModule out;
    std::string why;
    EXPECT_FALSE(PrepareModule(c.module, branding, &out, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// RequireAdministrator returns false when no level attribute can be found in a
// requestedExecutionLevel element. Otherwise it rewrites only the quoted value in place, keeping
// quote style, spacing and line breaks.
TEST(RequireAdministrator, ExecutionLevelIsFoundAndSet) {
  struct Case {
    const char* manifest;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"<requestedExecutionLevel level=\"asInvoker\"/>", "<requestedExecutionLevel level=\"requireAdministrator\"/>"},
      {"<requestedExecutionLevel uiAccess='false' level = 'highestAvailable'/>",
       "<requestedExecutionLevel uiAccess='false' level = 'requireAdministrator'/>"},
      {"<requestedExecutionLevel\n level=\"asInvoker\">",
       "<requestedExecutionLevel\n level=\"requireAdministrator\">"},
      {"<requestedExecutionLevel uiAccess=\"false\"/><x level=\"a\"/>", nullptr},
      {"<requestedExecutionLevel mylevel=\"asInvoker\"/>", nullptr},
      {"<requestedExecutionLevel level=asInvoker/>", nullptr},
      {"<requestedExecutionLevel level=\"asInvoker", nullptr},
      {"<assembly/>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    Bytes text = TextBytes(c.manifest);
    EXPECT_EQ(RequireAdministrator(&text), c.expected != nullptr);
    if (c.expected) {
      EXPECT_EQ(std::string(text.begin(), text.end()), c.expected);
    }
  }
}

}  // namespace
