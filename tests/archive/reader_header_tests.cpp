// Block headers: names, times, sizes, attributes, skipped blocks and the
// failure table of the walk.
#include "archive_test_util.h"
#include "support/disk_file_test_hooks.h"

namespace {

// An archive of the given entries (empty data) and an end block.
Bytes ArchiveOf(const std::vector<EntryOptions>& entries) {
  // Each entry gets empty data, so every block is a bare header. The closing end block gives walks
  // a BlockEnd to stop on.
  ArchiveWriter w;
  StartArchive(w);
  for (const EntryOptions& e : entries) w.addEntry(e, std::string());
  w.addEnd();
  return w.bytes();
}

// Lays out a Unicode name field as these tests feed it to the decoder: the narrow bytes, one zero
// byte, then the packed form.
Bytes RawName(const std::string& narrow, const Bytes& packed) {
  Bytes field(narrow.begin(), narrow.end());
  field.push_back(0);
  field.insert(field.end(), packed.begin(), packed.end());
  return field;
}

// The name given to FileEntry is empty. The field bytes come from rawNameField, and rawNameUnicode
// asks for the Unicode flag.
EntryOptions RawNameEntry(const Bytes& field) {
  EntryOptions e = FileEntry("");
  e.rawNameField = field;
  e.rawNameUnicode = true;
  return e;
}

// Each case is written in its own name form. All six entries share one archive and are read back
// in order.
TEST_F(ReaderTest, NamesInEveryEncodingReachTheRecordWithBackslashes) {
  struct Case {
    const char* label;
    std::string name;
    NameForm form;
    bool unicode;
  };
  const Case cases[] = {
      {"OEM", "dir/sub/readme.txt", NameForm::Auto, false},
      {"OEM beyond ASCII", "dir/café.txt", NameForm::Auto, false},
      {"UTF-8", "Ωmega/日本語 файл.txt", NameForm::Auto, true},
      {"packed", "Ωmega/日本語 файл.txt", NameForm::Packed, true},
      {"packed, surrogate pairs", "music/\xF0\x9D\x84\x9E clef \xF0\x9F\x8E\xB5.txt", NameForm::Packed, true},
      {"UTF-8, surrogate pairs", "music/\xF0\x9D\x84\x9E clef.txt", NameForm::Utf8, true},
  };
  std::vector<EntryOptions> entries;
  for (const Case& c : cases) {
    EntryOptions e = FileEntry(c.name);
    e.nameForm = c.form;
    entries.push_back(e);
  }
  ASSERT_TRUE(openArchive(ArchiveOf(entries)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(nextEntry());
    std::string expected = c.name;
    // The writer is given '/' separators, but the reader is expected to hand out '\' only, so the
    // expected name swaps every '/'.
    for (char& ch : expected)
      if (ch == '/') ch = '\\';
    // UnicodeName is set only for the UTF-8 and packed forms. Both OEM cases leave it clear.
    EXPECT_EQ((reader.entry.flags & UnicodeName) != 0, c.unicode);
    EXPECT_EQ(std::string(reader.entry.name).find('/'), std::string::npos);
    if (c.unicode) {
      EXPECT_EQ(Wide(reader.entry.wideName), U16(expected));
      // The narrow partner is the OEM form, '?' where the code page has nothing.
      EXPECT_EQ(OemToUtf8(reader.entry.name).substr(OemToUtf8(reader.entry.name).size() - 4), ".txt");
    } else {
      // OEM entries carry no wide name. The narrow name must convert back exactly, including the é
      // of "OEM beyond ASCII".
      EXPECT_EQ(reader.entry.wideName[0], 0);
      EXPECT_EQ(OemToUtf8(reader.entry.name), expected);
    }
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(ReaderTest, PackedRunWithDeltaWritesHighByteAndShiftedNarrowBytes) {
  // L = 0x85: (5 + 2) units, each high * 256 + ((N[u] + 0x10) and 0xFF).
  ASSERT_TRUE(openArchive(ArchiveOf({RawNameEntry(RawName("abcdefg", {0x04, 0xC0, 0x85, 0x10}))})));
  ASSERT_TRUE(nextEntry());
  // The traced formula gives 'a' (0x61) + 0x10 = 0x71, and high byte 0x04 makes 0x0471. Likewise
  // 'g' gives 0x0477, for seven units in all.
  EXPECT_EQ(Wide(reader.entry.wideName), std::u16string(u"\u0471\u0472\u0473\u0474\u0475\u0476\u0477"));
  EXPECT_STREQ(reader.entry.name, "abcdefg");
  EXPECT_TRUE(reader.entry.flags & UnicodeName);
}

TEST_F(ReaderTest, PackedOperationsEachDecode) {
  // Flag byte 0x1B = operations 0, 1, 2, 3 (copy run of L + 2 = 2 narrow bytes).
  Bytes packed = {0x30, 0x1B, 'A', 0x42, 0x34, 0x12, 0x00};
  ASSERT_TRUE(openArchive(ArchiveOf({RawNameEntry(RawName("wxyzv", packed))})));
  ASSERT_TRUE(nextEntry());
  // Three single-unit operations give 'A', U+3042 and U+1234. The copy run then takes narrow bytes
  // 3 and 4 of "wxyzv", which are 'z' and 'v'.
  EXPECT_EQ(Wide(reader.entry.wideName), std::u16string(u"A\u3042\u1234zv"));
}

// A lone flag byte of zero yields no units. The reader then drops the Unicode flag and keeps only
// the narrow name.
TEST_F(ReaderTest, PackedFormThatDecodesToNothingLeavesOnlyTheNarrowName) {
  ASSERT_TRUE(openArchive(ArchiveOf({RawNameEntry(RawName("plain.txt", {0x00}))})));
  ASSERT_TRUE(nextEntry());
  EXPECT_FALSE(reader.entry.flags & UnicodeName);
  EXPECT_EQ(reader.entry.wideName[0], 0);
  EXPECT_STREQ(reader.entry.name, "plain.txt");
}

TEST_F(ReaderTest, PackedFormThatAsksForMissingBytesReadsZeros) {
  // Operation 2 lacks its high byte; a run copies narrow bytes past the field.
  ASSERT_TRUE(openArchive(ArchiveOf({RawNameEntry(RawName("ab", {0x00, 0x80, 0x41})),
                                     RawNameEntry(RawName("ab", {0x00, 0xC0, 0x7F}))})));
  ASSERT_TRUE(nextEntry());
  // The missing high byte reads as zero, so 0x41 becomes plain 'A'.
  EXPECT_EQ(Wide(reader.entry.wideName), std::u16string(u"A"));
  ASSERT_TRUE(nextEntry());
  // The run's copies beyond the two narrow bytes read zeros, which end the name after "ab".
  EXPECT_EQ(Wide(reader.entry.wideName), std::u16string(u"ab"));
}

// Calls the decoder directly. The field is 1100 narrow 'n' bytes, a zero high byte, then three
// flag bytes that each start four runs of length byte 0x7F. Together they ask for more units than
// the buffer takes.
TEST(PackedNameDecoder, OutputStopsAt1023UnitsHoweverLongTheRuns) {
  Bytes field(1100, 'n');
  field.push_back(0);
  field.push_back(0);  // high
  for (int group = 0; group < 3; group++) {
    field.push_back(0xFF);  // four runs
    for (int i = 0; i < 4; i++) field.push_back(0x7F);
  }
  // Every slot is preset to 0xBEEF, so any write past the terminator shows up as a changed value.
  std::vector<WChar> out(NameSize + 8, 0xBEEF);
  // The third argument is the narrow length, 1100, so every copied unit is an 'n'.
  DecodePackedUnicodeName(field.data(), (int)field.size(), 1100, out.data());
  // Output is cut at 1023 units, and index 1023 holds the terminator.
  EXPECT_EQ(out[1022], 'n');
  EXPECT_EQ(out[1023], 0);
  EXPECT_EQ(out[1024], 0xBEEF) << "nothing written past the 1024-unit buffer";
}

// 2000 ASCII bytes followed by a two-byte é. Both the wide and the narrow name stop at 1023
// characters, so the é never fits.
TEST_F(ReaderTest, Utf8NameIsCutToTheBuffer) {
  std::string longName(2000, 'x');
  longName += "\xC3\xA9";
  EntryOptions e = FileEntry(longName);
  e.nameForm = NameForm::Utf8;
  ASSERT_TRUE(openArchive(ArchiveOf({e})));
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(Wide(reader.entry.wideName).size(), 1023u);
  EXPECT_EQ(std::string(reader.entry.name).size(), 1023u);
}

// The 5000-byte name is cut to 1023 characters. The extended time stored after it must still
// parse, so the reader has to step over the whole field rather than only the part it keeps.
TEST_F(ReaderTest, NameFieldLongerThan4095BytesKeepsTheFieldsBehindIt) {
  EntryOptions e = FileEntry(std::string(5000, 'y'));
  e.modified.present = true;
  e.modified.fraction = 0x123456;
  ASSERT_TRUE(openArchive(ArchiveOf({e})));
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(std::string(reader.entry.name), std::string(1023, 'y'));
  EXPECT_EQ(reader.entry.modified.fraction, 0x123456);
  EXPECT_TRUE(errors().empty());
}

// Each case sets the modification slot and, once, the creation slot. The accessed and archived
// slots are never written and must stay empty.
TEST_F(ReaderTest, ExtendedTimesSetEachSlot) {
  struct Case {
    const char* label;
    SlotTime modified, created;
    int second;  // of the modification slot
    int fraction;
  };
  // Builds a present slot. dos is used only by the creation slot; the modification time comes from
  // the entry's own dosTime.
  auto slot = [](bool odd, uint32_t fraction, uint32_t dos = 0) {
    SlotTime s;
    s.present = true;
    s.oddSecond = odd;
    s.fraction = fraction;
    s.dosTime = dos;
    return s;
  };
  // DOS form stores seconds halved, so the 3 here means 6 s. The odd-second flag then gives the 7
  // checked below.
  const uint32_t createdDos = ((2001 - 1980) << 25) | (2 << 21) | (3 << 16) | (4 << 11) | (5 << 5) | 3;
  const Case cases[] = {
      {"group 0xC adds a second and reads nothing", slot(true, 0), SlotTime(), 31, 0},
      {"three fraction bytes", slot(true, 1234567), SlotTime(), 31, 1234567},
      {"one upper byte", slot(false, 0x120000), SlotTime(), 30, 0x120000},
      {"two upper bytes", slot(false, 0x123400), SlotTime(), 30, 0x123400},
      {"creation slot", slot(false, 5), slot(true, 0x00ABCD, createdDos), 30, 5},
  };
  std::vector<EntryOptions> entries;
  for (const Case& c : cases) {
    EntryOptions e = FileEntry("t");
    e.modified = c.modified;
    e.created = c.created;
    entries.push_back(e);
  }
  ASSERT_TRUE(openArchive(ArchiveOf(entries)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(nextEntry());
    const EntryHeader& h = reader.entry;
    EXPECT_EQ(h.modified.year, 2021);
    EXPECT_EQ(h.modified.minute, 20);
    // SomeDosTime holds 15, that is 30 s. The oddSecond flag raises it to 31.
    EXPECT_EQ(h.modified.second, c.second);
    EXPECT_EQ(h.modified.fraction, c.fraction);
    if (c.created.present) {
      EXPECT_EQ(h.created.year, 2001);
      EXPECT_EQ(h.created.second, 7);
      EXPECT_EQ(h.created.fraction, 0x00ABCD);
    } else {
      // An absent creation slot is recognised by year 0.
      EXPECT_EQ(h.created.year, 0);
    }
    EXPECT_EQ(h.accessed.year, 0);
    EXPECT_EQ(h.archived.year, 0);
  }
}

// The entry's DOS time alone fills the modification slot. Fraction and the other slots stay zero.
TEST_F(ReaderTest, WithoutExtendedTimesOnlyTheModificationSlotIsSet) {
  ASSERT_TRUE(openArchive(ArchiveOf({FileEntry("plain")})));
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(reader.entry.modified.year, 2021);
  EXPECT_EQ(reader.entry.modified.second, 30);
  EXPECT_EQ(reader.entry.modified.fraction, 0);
  EXPECT_EQ(reader.entry.created.year, 0);
}

// The first entry asks for an unknown unpacked size, the second for 64-bit sizes.
TEST_F(ReaderTest, SizesLargeAndUnknown) {
  ArchiveWriter w;
  StartArchive(w);
  EntryOptions unknown = FileEntry("unknown");
  unknown.unknownSize = true;
  w.addEntry(unknown, std::string("abc"));
  EntryOptions large = FileEntry("large");
  large.largeSizes = true;
  uint64_t largeAt = w.addEntry(large, std::string("abcd"));
  w.addEnd();
  Bytes bytes = w.bytes();
  // Offset 36 holds the high 32 bits of the unpacked size. With the low word 4 the full size
  // becomes (2 << 32) + 4 = 8589934596. SetHeaderField also refreshes the checksum, so no error is
  // reported.
  SetHeaderField(bytes, largeAt, 36, 2, 4);  // unpSizeHigh

  ASSERT_TRUE(openArchive(bytes));
  ASSERT_TRUE(nextEntry());
  // An unknown size reads back as 0x7FFFFFFF00000000, while the packed size is still the 3 data
  // bytes.
  EXPECT_EQ(reader.entry.fullUnpSize, 0x7FFFFFFF00000000ull);
  EXPECT_EQ(reader.entry.fullPackSize, 3u);
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(reader.entry.fullUnpSize, (2ull << 32) + 4);
  EXPECT_EQ(reader.entry.fullPackSize, 4u);
  EXPECT_TRUE(errors().empty());
}

TEST_F(ReaderTest, AttributesFolderFlagAndVolumeLabel) {
  struct Case {
    const char* label;
    uint8_t hostOs;
    int unpVersion;
    uint32_t attributes;
    bool folder;
    bool directory;    // isDirectory()
    uint32_t read;     // attributes as read
    uint32_t used;     // after normaliseAttributes()
    bool volumeLabel;
  };
  const Case cases[] = {
      {"Windows, read-only", 2, 20, 0x21, false, false, 0x21, 0x21, false},
      {"old entry with the folder attribute", 2, 15, 0x10, false, true, 0x10, 0x10, false},
      {"host 3 keeps its attributes until normalised", 3, 20, 0x21, false, false, 0x21, 0x20, false},
      {"host 3 folder: its mode says it, no folder bit", 3, 20, 0x00, true, true, 0x00, 0x10, false},
      {"host 6 file", 6, 20, 0x07, false, false, 0x20, 0x20, false},
      {"host 6 folder", 6, 20, 0x00, true, true, 0x10, 0x10, false},
      {"volume label", 0, 20, 0x08, false, false, 0x08, 0x08, true},
      {"no volume label from host 3", 3, 20, 0x08, false, false, 0x08, 0x20, false},
  };
  std::vector<EntryOptions> entries;
  for (const Case& c : cases) {
    EntryOptions e = FileEntry(c.label);
    e.hostOs = c.hostOs;
    e.unpVersion = c.unpVersion;
    e.attributes = c.attributes;
    e.folder = c.folder;
    // Folder entries clear the written attributes, so only the writer's folder marking tells the
    // reader.
    if (c.folder) e.attributes = 0;
    entries.push_back(e);
  }
  ASSERT_TRUE(openArchive(ArchiveOf(entries)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(nextEntry());
    EXPECT_EQ(reader.isDirectory(), c.directory);
    EXPECT_EQ(reader.isVolumeLabel(), c.volumeLabel);
    // Only hosts below 3 get 0x10 added to a folder's attributes at read time. Host 6 folders
    // already read 0x10, and host 3 folders read 0.
    EXPECT_EQ(reader.entry.attributes, c.read | (c.folder && c.hostOs < 3 ? 0x10u : 0u));
    // Normalising rewrites host 3 values (0x21 to 0x20, a folder's 0 to 0x10, 0x08 to 0x20). Hosts
    // 2, 6 and 0 keep what was read.
    reader.normaliseAttributes();
    EXPECT_EQ(reader.entry.attributes, c.used);
  }
}

// Cutting 600 bytes leaves the entry header whole but the archive short. skipBlock lands past the
// end of the file, and the next read reports UnexpectedEnd with exit code 1.
TEST_F(ReaderTest, TruncatedArchiveEndsWithUnexpectedEnd) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("big"), std::string(1000, 'z'));
  w.addEnd();
  Bytes bytes = w.bytes();
  bytes.resize(bytes.size() - 600);
  ASSERT_TRUE(openArchive(bytes));
  ASSERT_GT(reader.readNextHeader(), 0);
  reader.skipBlock();
  EXPECT_EQ(reader.readNextHeader(), 0);
  EXPECT_EQ(errors(), std::vector<std::string>{UnexpectedEnd});
  EXPECT_EQ(exitCode(), 1);
}

// The file ends exactly on a block boundary. The walk stops with no message and exit code 0.
TEST_F(ReaderTest, CompleteArchiveWithoutEndBlockEndsQuietly) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("one"), std::string(100, 'z'));
  w.addEntry(FileEntry("two"), std::string(100, 'z'));
  ASSERT_TRUE(openArchive(w.bytes()));
  ASSERT_TRUE(nextEntry());
  ASSERT_TRUE(nextEntry());
  EXPECT_FALSE(nextEntry());
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(exitCode(), 0);
}

TEST_F(ReaderTest, HeaderSizeBelow7IsADamagedHeader) {
  for (int headSize : {0, 5, 6}) {
    SCOPED_TRACE(headSize);
    // Clears the collected messages and exit code so each size is judged alone.
    TestUi.reset();
    TestUi.install();
    ArchiveWriter w;
    StartArchive(w);
    w.addEntry(FileEntry("a"), std::string("x"));
    RawBlock bad;
    bad.type = BlockEntry;
    bad.body = Bytes(30, 0);
    bad.headSize = headSize;
    w.addRawBlock(bad);
    // A new reader per size, so no state such as brokenHeader carries over from the previous case.
    ArchiveReader fresh;
    ASSERT_TRUE(fresh.open(save(w.bytes()).c_str(), nullptr));
    ASSERT_GT(fresh.readNextHeader(), 0);
    fresh.skipBlock();
    EXPECT_EQ(fresh.readNextHeader(), 0);
    EXPECT_TRUE(fresh.brokenHeader);
    EXPECT_EQ(errors(), std::vector<std::string>{HeaderCorrupt("???")});
    EXPECT_EQ(exitCode(), 3);
  }
}

// Three trailing bytes are fewer than a block header needs. This counts as a damaged header, not
// an unexpected end.
TEST_F(ReaderTest, FileEndingInsideABlockHeaderIsADamagedHeader) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("a"), std::string("x"));
  const uint8_t tail[] = {0x12, 0x34, 0x74};
  w.writeRaw(tail, sizeof tail);
  ASSERT_TRUE(openArchive(w.bytes()));
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(reader.readNextHeader(), 0);
  EXPECT_EQ(errors(), std::vector<std::string>{HeaderCorrupt("???")});
  EXPECT_EQ(exitCode(), 3);
}

TEST_F(ReaderTest, PositionThatDoesNotAdvanceIsADamagedHeader) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("first"), std::string());
  EntryOptions e = FileEntry("wraps");
  e.largeSizes = true;
  uint64_t at = w.addEntry(e, std::string());
  w.addEnd();
  Bytes bytes = w.bytes();
  // Block 0 is the archive header, so block 2 is the "wraps" entry.
  uint16_t headSize = w.blocks()[2].headSize;
  // A packed size of 2^64 - headSize brings the next position back here.
  SetHeaderField(bytes, at, 7, (uint32_t)(0x100000000ull - headSize), 4);
  // Offset 7 holds the low and offset 32 the high word of the packed size. Together they make 2^64
  // - headSize.
  SetHeaderField(bytes, at, 32, 0xFFFFFFFF, 4);
  ASSERT_TRUE(openArchive(bytes));
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(reader.readNextHeader(), 0);
  EXPECT_EQ(errors(), std::vector<std::string>{HeaderCorrupt("???")});
  EXPECT_EQ(exitCode(), 3);
}

// A wrong checksum on an entry sets brokenHeader and exit code 1 but still returns the entry.
// Later blocks read normally.
TEST_F(ReaderTest, EntryWithAWrongChecksumIsStillReturned) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("first.txt"), std::string("data"));
  EntryOptions bad = FileEntry("bad.txt");
  bad.badCrc = true;
  w.addEntry(bad, std::string("data"));
  w.addEntry(FileEntry("good.txt"), std::string("data"));
  ServiceOptions service;
  service.name = "XYZ";
  service.badCrc = true;
  w.addService(service, Bytes{1});
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  ASSERT_TRUE(nextEntry());
  ASSERT_GT(reader.readNextHeader(), 0);
  EXPECT_EQ(reader.currentType, BlockEntry);
  EXPECT_STREQ(reader.entry.name, "bad.txt");
  EXPECT_TRUE(reader.brokenHeader);
  EXPECT_EQ(exitCode(), 1);
  reader.skipBlock();
  ASSERT_TRUE(nextEntry());
  EXPECT_STREQ(reader.entry.name, "good.txt");
  ASSERT_GT(reader.readNextHeader(), 0);
  EXPECT_STREQ(reader.service.name, "XYZ- ???");
  EXPECT_EQ(errors(), (std::vector<std::string>{HeaderCorrupt("bad.txt"), HeaderCorrupt("XYZ- ???")}));
  EXPECT_TRUE(reader.brokenHeader) << "never cleared";
}

// The message carries the name in the ANSI code page. It is converted back before it is compared.
TEST_F(ReaderTest, DamagedNameIsShownInTheAnsiCodePage) {
  EntryOptions bad = FileEntry("café");
  bad.badCrc = true;
  ASSERT_TRUE(openArchive(ArchiveOf({FileEntry("first"), bad})));
  ASSERT_TRUE(nextEntry());
  ASSERT_GT(reader.readNextHeader(), 0);
  EXPECT_EQ(AnsiToUtf8(errors().at(0)), HeaderCorrupt("café"));
}

// PartialCrc limits the checksum to the parsed fields. The four trailing bytes lie inside headSize
// but outside that range.
TEST_F(ReaderTest, PartialChecksumLeavesOutTheBytesBehindTheParsedFields) {
  ArchiveWriter w;
  StartArchive(w);
  EntryOptions e = FileEntry("partial");
  e.extraFlags = PartialCrc;
  e.trailing = Bytes{9, 9, 9, 9};
  uint64_t at = w.addEntry(e, std::string("data"));
  w.addEnd();
  Bytes bytes = w.bytes();
  // The last byte of headSize is flipped. No error may follow, because the checksum does not cover
  // it.
  bytes[at + w.blocks()[1].headSize - 1] ^= 0xFF;  // inside headSize, outside the checksum
  ASSERT_TRUE(openArchive(bytes));
  ASSERT_TRUE(nextEntry());
  EXPECT_STREQ(reader.entry.name, "partial");
  EXPECT_TRUE(errors().empty());
  ASSERT_GT(reader.readNextHeader(), 0);
  EXPECT_EQ(reader.currentType, BlockEnd) << "the next block follows headSize, not the parsed fields";
}

// Covers an old comment, authenticity and signature blocks, and unknown type 0x7F, two of them
// with added data. skipBlock must step over header and added data alike for the walk to reach the
// entry.
TEST_F(ReaderTest, SkippedBlocksAreSteppedOverWithTheirAddedData) {
  ArchiveWriter w;
  StartArchive(w);
  w.addOldCommentBlock("old comment");
  w.addSkippedBlock(BlockAuthenticity, Bytes(5, 1), Bytes(300, 0xEE));
  w.addSkippedBlock(BlockSignature, Bytes(3, 2));
  w.addSkippedBlock(0x7F, Bytes(20, 3), Bytes(17, 0x74));
  w.addEntry(FileEntry("after"), std::string("x"));
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  std::vector<uint32_t> types;
  while (reader.readNextHeader() != 0) {
    types.push_back(reader.currentType);
    reader.skipBlock();
  }
  EXPECT_EQ(types, (std::vector<uint32_t>{BlockOldComment, BlockAuthenticity, BlockSignature, 0x7F, BlockEntry,
                                          BlockEnd}));
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(exitCode(), 0);
}

// The entry placed behind the end block must never be reached by any search.
TEST_F(ReaderTest, FindBlockAndFindServiceStopAtTheEndBlock) {
  ArchiveWriter w;
  StartArchive(w);
  w.addEntry(FileEntry("one"), std::string("1"));
  ServiceOptions acl;
  acl.name = "ACL";
  w.addService(acl, Bytes{1, 2});
  EndOptions end;
  end.flags = HasDataCrc | HasVolumeNumber | NextVolume;
  end.dataCrc = 0xCAFEBABE;
  end.volumeNumber = 7;
  uint64_t endAt = w.addEnd(end);
  w.addEntry(FileEntry("behind the end"), std::string("2"));
  ASSERT_TRUE(openArchive(w.bytes()));
  // The position just after the archive header, reused to restart each search.
  int64_t start = reader.tell();

  EXPECT_GT(reader.findService("ACL"), 0);
  EXPECT_EQ(reader.currentType, BlockService);
  reader.skipBlock();
  // After skipping the service block the next block is the end block, so the search stops there
  // and fails.
  EXPECT_EQ(reader.findService("ACL"), 0);

  reader.seek(start, PlatSeekStart);
  // A search for an absent type stops on the end block and leaves it as the current block.
  EXPECT_EQ(reader.findBlock(BlockOldComment), 0);
  EXPECT_EQ(reader.currentType, BlockEnd);

  reader.seek(start, PlatSeekStart);
  // The end block's optional fields are parsed from the flags written above.
  EXPECT_GT(reader.findBlock(BlockEnd), 0);
  EXPECT_EQ(reader.currentBlockPos, (int64_t)endAt);
  EXPECT_EQ(reader.end.flags, HasDataCrc | HasVolumeNumber | NextVolume);
  EXPECT_EQ(reader.end.dataCrc, 0xCAFEBABEu);
  EXPECT_EQ(reader.end.volumeNumber, 7);
  EXPECT_TRUE(errors().empty());
}

// Each call moves the clock 1000 ticks on, so every poll sees time pass. The static counter keeps
// counting across tests.
uint32_t FakeTicks() {
  static uint32_t now = 0;
  return now += 1000;
}

// 300 entries plus the end block give 301 headers, so polls fall after headers 128 and 256.
TEST_F(ReaderTest, LongSearchesLetTheWindowBreatheEvery128Headers) {
  ArchiveWriter w;
  StartArchive(w);
  for (int i = 0; i < 300; i++) w.addEntry(FileEntry("f" + std::to_string(i)), std::string());
  w.addEnd();
  ASSERT_TRUE(openArchive(w.bytes()));
  ErrorReporterTickHook = FakeTicks;
  EXPECT_GT(reader.findBlock(BlockEnd), 0);
  // Polls after headers 128 and 256; the first poll only notes the time.
  EXPECT_EQ(TestUi.pumpCount, 1);
  // The hook is global and is cleared so it does not reach later tests.
  ErrorReporterTickHook = nullptr;
}

// Eight salt bytes 0xA0 to 0xA7 precede the extended time. Both must read back intact, which holds
// only if they are parsed in that order.
TEST_F(ReaderTest, SaltIsTakenBeforeTheExtendedTimes) {
  EntryOptions e = FileEntry("salted");
  e.salt = true;
  for (int i = 0; i < 8; i++) e.saltBytes[i] = (uint8_t)(0xA0 + i);
  e.modified.present = true;
  e.modified.fraction = 42;
  ASSERT_TRUE(openArchive(ArchiveOf({e})));
  ASSERT_TRUE(nextEntry());
  EXPECT_EQ(reader.entry.salt[0], 0xA0);
  EXPECT_EQ(reader.entry.salt[7], 0xA7);
  EXPECT_EQ(reader.entry.modified.fraction, 42);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
