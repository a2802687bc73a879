// The program file editor: headers read, the checksum as the linker makes
// it, a certificate table taken out, and the resource section replaced by
// one of another size with what lies behind it moved along.
#include "kaz/pe/pe_image.h"

#include "kaz/pe/pe_bytes.h"
#include "pe_fixture.h"

using namespace kazpe;

namespace {

std::vector<Resource> SomeResources(size_t bulk) {
  return {MakeResource(10, 7, Bytes(bulk, 0x77)), MakeResource(TypeVersion, 1, Bytes(100, 0x56))};
}

// Copies the section's raw bytes as the file holds them, from rawPointer for rawSize; it relies on
// the section lying inside the bytes, which a successful parse checks (see the "section past the
// end of the file" case).
Bytes SectionBytes(const PeImage& image, const Section& s) {
  return Bytes(image.bytes().begin() + s.rawPointer, image.bytes().begin() + s.rawPointer + s.rawSize);
}

// Loops over both built flavours and skips any that was not built. The test is skipped only when
// neither exists, so a single missing flavour does not hide the other.
TEST(PeImage, ChecksumIsTheLinkersOwn) {
  int checked = 0;
  for (const char* flavour : {"win64", "win32"}) {
    Bytes module = BuiltModule(flavour);
    if (module.empty()) continue;
    SCOPED_TRACE(flavour);
    PeImage image;
    std::string why;
    ASSERT_TRUE(image.parse(module, &why)) << why;
    EXPECT_EQ(image.isPlus(), std::string(flavour) == "win64");
    // A stored checksum of zero would mean the linker wrote none, and there would be no value to
    // reproduce.
    ASSERT_NE(image.checksum(), 0u);
    uint32_t linkers = image.checksum();
    // Recomputing over the unchanged bytes must give back exactly what the linker stored.
    image.updateChecksum();
    EXPECT_EQ(image.checksum(), linkers);
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "no Windows module built beside $KAZ_BUILD";
}

// The checksum field lies at offset 200 here. Flipping all four of its bytes must leave the sum as
// it was. 1001 bytes is an odd length, so the last byte is summed on its own, and flipping one bit
// of it must change the sum.
TEST(PeImage, ChecksumIgnoresItsOwnFieldAndTakesAnOddLastByte) {
  Bytes data(1001);
  // A varied, nonzero pattern, so that a changed byte cannot cancel against its neighbours by
  // accident.
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + 3);
  uint32_t sum = PeChecksum(data.data(), data.size(), 200);
  for (size_t i = 200; i < 204; i++) data[i] ^= 0xFF;
  EXPECT_EQ(PeChecksum(data.data(), data.size(), 200), sum);
  data.back() ^= 1;
  EXPECT_NE(PeChecksum(data.data(), data.size(), 200), sum);
}

TEST(PeImage, DamagedHeadersAreRefused) {
  Bytes good = MakeProgram(ProgramLayout());
  ProgramFacts facts = FactsOf(good);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
  };
  // Offsets are counted from the optional header or from the section table. Each section table
  // entry is 40 bytes, so +40 reaches the second section, and the field changed in it is the one
  // each label names. 0x3C is where the PE format keeps the offset of the PE header.
  const Case cases[] = {
      {"PE header past the end", 0x3C, 0x7FFFFFF0, 4},
      {"unknown optional header kind", facts.optionalHeader, 0x999, 2},
      {"file alignment not a power of two", facts.optionalHeader + 36, 0x300, 4},
      {"headers larger than the file", facts.optionalHeader + 60, 0x7FFFFFFF, 4},
      {"too many data directories", facts.optionalHeader + 92, 17, 4},
      {"no sections", 0x44 + 2, 0, 2},
      {"section table past the headers", 0x44 + 2, 40, 2},
      {"section past the end of the file", facts.sectionTable + 40 + 20, 0x7FFFF000, 4},
      {"sections out of address order", facts.sectionTable + 40 + 12, 0x800, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    (c.width == 2 ? Set16 : Set32)(&bad[c.at], c.value);
    PeImage image;
    std::string why;
    EXPECT_FALSE(image.parse(bad, &why));
    EXPECT_FALSE(why.empty());
  }
  PeImage image;
  std::string why;
  // Only the first 0x80 bytes remain, so the headers are cut short.
  EXPECT_FALSE(image.parse(Bytes(good.begin(), good.begin() + 0x80), &why)) << "cut short";
  EXPECT_FALSE(image.parse(TextBytes("#!/bin/sh\n"), &why));
}

// The resource section grows or shrinks for both kinds of program; the
// relocations behind it keep their bytes and their directory follows them;
// the bytes appended to the image stay behind it.
TEST(PeImage, ResourcesGrowAndShrinkWithTheRelocationsMoved) {
  // The original tree carries 5000 bytes of bulk. A new bulk of 1 shrinks the section, and 9000
  // and 70000 grow it, the last by far more than one alignment step.
  for (bool plus : {false, true}) {
    for (size_t newBulk : {size_t(1), size_t(9000), size_t(70000)}) {
      SCOPED_TRACE(std::string(plus ? "PE32+" : "PE32") + ", " + std::to_string(newBulk) + " bytes");
      ProgramLayout layout;
      layout.plus = plus;
      layout.resources = SomeResources(5000);
      layout.overlay = TextBytes("appended: a localization block");
      Bytes before = MakeProgram(layout);
      PeImage image;
      std::string why;
      ASSERT_TRUE(image.parse(before, &why)) << why;
      // Section 2 holds the relocations; they are kept before the change so their bytes can be
      // compared after the move.
      Bytes relocations = SectionBytes(image, image.sections()[2]);
      std::vector<Resource> wanted = SomeResources(newBulk);
      // The tree is built for the address the resources are loaded at, because its data entries
      // hold addresses and not section offsets.
      ASSERT_TRUE(image.replaceResources(BuildResources(wanted, FixtureResourcesAt), &why)) << why;

      // A fresh parse of the edited bytes checks the headers as written, not the editing object's
      // state.
      PeImage after;
      ASSERT_TRUE(after.parse(image.bytes(), &why)) << why;
      const std::vector<Section>& s = after.sections();
      ASSERT_EQ(s.size(), 3u);
      Bytes built = BuildResources(wanted, FixtureResourcesAt);
      EXPECT_EQ(s[1].virtualAddress, FixtureResourcesAt);
      EXPECT_EQ(s[1].virtualSize, built.size());
      // For instance, with a file alignment of 0x200 a tree of 9100 bytes would take 9216 raw
      // bytes.
      EXPECT_EQ(s[1].rawSize, AlignUp(built.size(), FixtureFileAlignment));
      // The relocations start at the first section-aligned address after the resources' exact
      // size, and in the file straight after the resources' padded raw data.
      EXPECT_EQ(s[2].virtualAddress, AlignUp(FixtureResourcesAt + built.size(), FixtureSectionAlignment));
      EXPECT_EQ(s[2].rawPointer, s[1].rawPointer + s[1].rawSize);
      EXPECT_EQ(SectionBytes(after, s[2]), relocations);
      EXPECT_EQ(after.directory(DirBaseRelocations).address, s[2].virtualAddress);
      EXPECT_EQ(after.directory(DirResources).size, built.size());
      // Offset 56 of the optional header is the image size in both PE32 and PE32+. It must cover
      // the last section, rounded up to the section alignment.
      EXPECT_EQ(Get32(&after.bytes()[FactsOf(after.bytes()).optionalHeader + 56]),
                AlignUp(s[2].virtualAddress + s[2].virtualSize, FixtureSectionAlignment));
      // The overlay stays after the new end of the image, byte for byte.
      EXPECT_EQ(after.imageEnd() + layout.overlay.size(), after.bytes().size());
      EXPECT_TRUE(std::equal(layout.overlay.begin(), layout.overlay.end(), after.bytes().end() - layout.overlay.size()));
      std::vector<Resource> read;
      ASSERT_TRUE(ParseResources(&after.bytes()[s[1].rawPointer], s[1].rawSize, FixtureResourcesAt, &read, &why)) << why;
      ASSERT_EQ(read.size(), wanted.size());
      EXPECT_EQ(read[0].data, wanted[0].data);
      EXPECT_EQ(read[1].data, wanted[1].data);
    }
  }
}

// Replacement is allowed only when the resources begin their section, and that section is the last
// one or is followed only by relocations that nothing else points into, and no certificate table
// is present. A refusal must give a reason and leave the bytes untouched.
TEST(PeImage, ResourcesAreReplacedOnlyWhereNothingElseMoves) {
  struct Case {
    const char* what;
    ProgramLayout::Behind behind;
    int change;  // 0 none, 1 resources start inside their section, 2 signed, 3 a directory behind them
    bool replaced;
  };
  const Case cases[] = {
      {"last section", ProgramLayout::Nothing, 0, true},
      {"relocations behind", ProgramLayout::Relocations, 0, true},
      {"a data section behind", ProgramLayout::Data, 0, false},
      {"resources inside their section", ProgramLayout::Nothing, 1, false},
      {"signed", ProgramLayout::Nothing, 2, false},
      {"another directory into the relocations", ProgramLayout::Relocations, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramLayout layout;
    layout.resources = SomeResources(10);
    layout.behind = c.behind;
    Bytes program = MakeProgram(layout);
    ProgramFacts facts = FactsOf(program);
    // Each directory entry is 8 bytes (address, size). Entry 2 is the resources, which now start
    // 16 bytes into their section.
    if (c.change == 1) Set32(&program[facts.directories + 2 * 8], FixtureResourcesAt + 16);
    if (c.change == 2) {
      // Entry 4, the certificate table, holds a file offset. It is pointed at the old end of the
      // file, and the file grows by its 8 bytes so that it parses.
      Set32(&program[facts.directories + 4 * 8], (uint32_t)program.size());
      Set32(&program[facts.directories + 4 * 8 + 4], 8);
      program.resize(program.size() + 8, 0);
    }
    if (c.change == 3) {
      // Entry 9 is given the address of entry 5, the relocations, so a second directory lies
      // inside the section that would have to move.
      Set32(&program[facts.directories + 9 * 8], Get32(&program[facts.directories + 5 * 8]));
      Set32(&program[facts.directories + 9 * 8 + 4], 4);
    }
    PeImage image;
    std::string why;
    ASSERT_TRUE(image.parse(program, &why)) << why;
    Bytes unchanged = image.bytes();
    // 20000 bytes of bulk against the original 10, so every accepted case must grow the section.
    EXPECT_EQ(image.replaceResources(BuildResources(SomeResources(20000), FixtureResourcesAt), &why), c.replaced)
        << why;
    if (!c.replaced) {
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(image.bytes(), unchanged);
    }
  }
}

// A signed module: its certificate table goes, whatever sits between the
// image and the table stays.
TEST(PeImage, CertificateTableIsTakenOut) {
  ProgramLayout layout;
  layout.resources = SomeResources(10);
  // The length constructor keeps the trailing NUL, giving 19 bytes.
  layout.overlay = TextBytes(std::string("localization block\0", 19));
  Bytes unsigned_ = MakeProgram(layout);
  Bytes table(1200, 0x5A);
  // The first word of the table holds its own length, as the first certificate entry's length
  // field.
  Set32(&table[0], (uint32_t)table.size());
  Bytes program = unsigned_;
  program.insert(program.end(), table.begin(), table.end());
  ProgramFacts facts = FactsOf(program);
  // The certificate directory's address is a file offset, here the old end of the file where the
  // table begins.
  Set32(&program[facts.directories + 4 * 8], (uint32_t)unsigned_.size());
  Set32(&program[facts.directories + 4 * 8 + 4], (uint32_t)table.size());

  PeImage image;
  std::string why;
  bool removed = false;
  ASSERT_TRUE(image.parse(program, &why)) << why;
  ASSERT_TRUE(image.removeCertificates(&removed, &why)) << why;
  EXPECT_TRUE(removed);
  // Taking the table out must give back exactly the program as it was before the table was
  // appended, with the overlay in front of the table kept.
  EXPECT_EQ(image.bytes(), unsigned_);
  // A second call still succeeds and only reports that nothing was removed.
  ASSERT_TRUE(image.removeCertificates(&removed, &why));
  EXPECT_FALSE(removed) << "nothing left to take out";

  struct Bad {
    const char* what;
    uint32_t address, size;
  };
  // In turn: one byte past the file's end, an offset inside the image itself, and a size of 4 that
  // is too small for an entry.
  const Bad bad[] = {{"past the end", (uint32_t)unsigned_.size(), (uint32_t)table.size() + 1},
                     {"inside the image", 0x400, 8},
                     {"too small for an entry", (uint32_t)unsigned_.size(), 4}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    Bytes damaged = program;
    Set32(&damaged[facts.directories + 4 * 8], b.address);
    Set32(&damaged[facts.directories + 4 * 8 + 4], b.size);
    // The parse still accepts each damaged directory; only removeCertificates refuses it.
    ASSERT_TRUE(image.parse(damaged, &why)) << why;
    EXPECT_FALSE(image.removeCertificates(&removed, &why));
  }
}

}  // namespace
