// kaz a -v: volume sets as the installer's reader sees them, one volume at
// a time: every volume a complete archive within the size asked for, the
// parts of a cut entry chained by their flags, each continuing part carrying
// its packed data's CRC and the last one the entry's; and the parts joined
// again make the archive a single-file run would have made.
#include <map>

#include "archive/archive_reader.h"
#include "common/test_front_end.h"
#include "extract/extract_session.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/cli/cmd_add.h"
#include "kaz/cli/cmd_list.h"
#include "kaz/volume/volume_names.h"
#include "kaz/volume/volume_split.h"
#include "kaz_test_util.h"
#include "platform/plat_files.h"
#include "platform/plat_fs.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

// ---------------------------------------------------------------------------
// Names: the writer's first name, then the reader's own rule.

TEST(VolumeNames, FollowTheRuleTheReaderLooksFor) {
  // Each case gives a requested archive name, whether the old numbered extensions are used, and
  // how many volumes there are, together with the names expected in order.
  struct Case {
    const char* archive;
    bool numberedExtension;
    size_t count;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"out.kaz", false, 3, {"out.part1.kaz", "out.part2.kaz", "out.part3.kaz"}},
      {"out.kaz", true, 3, {"out.kaz", "out.k00", "out.k01"}},
      // An installer: its first volume keeps the extension it runs by; the
      // reader looks for the rest under .kaz.
      {"dir/setup.exe", false, 2, {"dir/setup.part1.exe", "dir/setup.part2.kaz"}},
      {"dir/setup.exe", true, 3, {"dir/setup.exe", "dir/setup.k00", "dir/setup.k01"}},
      // A Linux installer has no extension.
      {"/tmp/v2.0/setup", false, 2, {"/tmp/v2.0/setup.part1", "/tmp/v2.0/setup.part2"}},
      {"/tmp/v2.0/setup", true, 2, {"/tmp/v2.0/setup", "/tmp/v2.0/setup.k00"}},
      // Digits elsewhere in the name are not the volume number.
      {"app2024.kaz", false, 2, {"app2024.part1.kaz", "app2024.part2.kaz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::vector<std::string> names;
    std::string error;
    // VolumeNames fills names and returns true, or returns false and explains why in error. The
    // message is streamed so that a refusal shows its reason.
    ASSERT_TRUE(VolumeNames(c.archive, c.numberedExtension, c.count, &names, &error)) << error;
    EXPECT_EQ(names, c.names);
  }
}

TEST(VolumeNames, TenOrMoreVolumesHaveNumbersOfOneWidth) {
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(VolumeNames("a.kaz", false, 12, &names, &error)) << error;
  // With twelve volumes every number is two digits wide, so the first is part01 and not part1.
  // This keeps the names in sorted order.
  EXPECT_EQ(names.front(), "a.part01.kaz");
  EXPECT_EQ(names[8], "a.part09.kaz");
  EXPECT_EQ(names[9], "a.part10.kaz");
  EXPECT_EQ(names.back(), "a.part12.kaz");
  // The names vector is reused here. It holds 103 names: the archive's own name at index 0, k00
  // through k99 at indices 1 to 100, and then the letter advances, so index 101 is l00.
  ASSERT_TRUE(VolumeNames("a.kaz", true, 103, &names, &error)) << error;
  EXPECT_EQ(names[100], "a.k99");
  EXPECT_EQ(names[101], "a.l00");
}

TEST(VolumeNames, ANameTheReaderCannotHoldIsRefused) {
  std::vector<std::string> names;
  std::string error;
  // The base name is more than a thousand characters long. The call must fail, and it must give a
  // message rather than truncate the name.
  EXPECT_FALSE(VolumeNames(std::string(1020, 'n') + ".kaz", false, 2, &names, &error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(VolumeSize, BytesOrUnitsOf1024) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t size;
  };
  // The last two cases overflow 64 bits. 99999999999999999999 is above 2^64, which is about
  // 1.8e19. 17179869184 is 2^34, and times 2^30 it reaches exactly 2^64. Suffixes other than a
  // single k, m or g are refused, as are signs and fractions.
  const Case cases[] = {
      {"123456", true, 123456}, {"700k", true, 700 * 1024},   {"5m", true, 5u << 20},
      {"5M", true, 5u << 20},   {"2g", true, 2ull << 30},     {"0", false, 0},
      {"", false, 0},           {"k", false, 0},              {"5mb", false, 0},
      {"-5m", false, 0},        {"1.5m", false, 0},           {"99999999999999999999", false, 0},
      {"17179869184g", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t size = 0;
    // The size is compared only when parsing succeeds, so the value left after a failure is never
    // relied on.
    EXPECT_EQ(ParseVolumeSize(c.text, &size), c.ok);
    if (c.ok) {
      EXPECT_EQ(size, c.size);
    }
  }
}

// ---------------------------------------------------------------------------
// Sets made by kaz a, read back volume by volume.

// Bytes no compressor shrinks, the same on every run.
std::string Noise(size_t size, uint32_t seed) {
  // A linear congruential step seeded by the caller. Only the top byte of each state is kept, so
  // the output is spread evenly and two seeds give different files.
  std::string s(size, 0);
  for (char& c : s) {
    seed = seed * 1664525 + 1013904223;
    c = (char)(seed >> 24);
  }
  return s;
}

std::string Text(size_t size) {
  static const char* const words[] = {"volume ", "part ", "next\n", "install ", "setup ", "data "};
  std::string s;
  // The seed is fixed, so Text of a smaller size is always a prefix of Text of a larger one, and
  // every call gives the same bytes.
  uint32_t seed = 5;
  while (s.size() < size) {
    seed = seed * 1103515245 + 12345;
    s += words[(seed >> 16) % 6];
  }
  s.resize(size);
  return s;
}

// One block of a volume as the reader read it, with its packed data.
struct Part {
  // The block type as the reader reported it; entry and service blocks are both kept.
  uint8_t type;
  std::string name;
  uint16_t flags;
  // The CRC field of this block's header. On a part that continues, it covers only this part's
  // packed bytes.
  uint32_t fileCrc;
  uint64_t unpSize;
  std::string packed;
  // Filled only when the headers are not encrypted: the bytes from the block's start up to its
  // packed data.
  std::vector<uint8_t> rawHeader;  // plain headers only
};

struct Volume {
  std::string name;
  uint64_t size = 0;
  // The offset at which the archive begins inside the file, which is nonzero when an installer
  // module comes first.
  uint32_t startOffset = 0;
  uint16_t archiveFlags = 0;
  bool sawEnd = false;
  uint16_t endFlags = 0;
  // The number stored in the end block, which checkSet expects to equal the volume's index in the
  // set.
  uint16_t volumeNumber = 0;
  std::vector<Part> parts;
};

struct Payload {
  std::string name;  // stored below "tree"
  std::string content;
};

class VolumeTest : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;
  std::vector<Payload> payload;
  // A fixed-size buffer handed to the reader by pointer, so it must stay alive as long as the
  // reader.
  char password[PasswordSize] = {};

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
    InitLeadByteTable();
    InitAesTables();
    payload = {{"big.bin", Noise(150000, 1)},
               {"empty.txt", ""},
               {"sub/text.txt", Text(90000)},
               {"sub/small.bin", Noise(700, 2)}};
    for (const Payload& p : payload) WriteFile(scratch.path() / "tree" / PathOf(p.name), p.content);
  }

  std::string path(const std::string& name) { return Utf8Of(scratch.path() / PathOf(name)); }

  int add(const std::string& archive, const AddOptions& options, const std::vector<std::string>& inputs = {"tree"}) {
    fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    int code = CreateArchive(archive, inputs, options);
    fs::current_path(previous);
    return code;
  }

  // The names kaz a told, in order.
  std::vector<std::string> toldVolumes() {
    std::vector<std::string> names;
    for (const LoggedLine& line : TestUi.lines) {
      size_t colon = line.text.find(": ");
      if (line.text.compare(0, 7, "Volume ") == 0 && colon != std::string::npos)
        names.push_back(line.text.substr(colon + 2));
    }
    return names;
  }

  Volume readVolume(const std::string& name, const std::string& headerPassword) {
    Volume v;
    v.name = name;
    v.size = fs::file_size(PathOf(name));
    // The buffer is cleared first, so that a shorter password, or none, does not keep the tail of
    // the one used for an earlier volume.
    memset(password, 0, sizeof password);
    memcpy(password, headerPassword.data(), headerPassword.size());
    ArchiveReader reader;
    reader.create(password);
    EXPECT_TRUE(reader.open(name.c_str(), nullptr)) << name;
    if (!reader.isOpen()) return v;
    v.startOffset = reader.startOffset;
    v.archiveFlags = reader.archiveHeader.flags;
    // Reading starts just past the signature. The first header read is the archive header, and
    // skipping it puts the reader at the first block.
    reader.seek((int64_t)reader.startOffset + SignatureSize, PlatSeekStart);
    reader.readNextHeader();
    reader.skipBlock();
    // Blocks are read until the end block or until readNextHeader stops returning a positive
    // value, so a broken volume ends the loop instead of hanging it.
    while (reader.readNextHeader() > 0) {
      if (reader.currentType == BlockEnd) {
        v.sawEnd = true;
        v.endFlags = reader.end.flags;
        v.volumeNumber = reader.end.volumeNumber;
        // The end block must be the last bytes of the file. Anything after it would be invisible
        // to the reader and would count against the size limit.
        EXPECT_EQ(reader.nextBlockPos, (int64_t)v.size) << "the end block ends the volume";
        break;
      }
      // Service blocks such as the comment keep their header in a separate member, so the one
      // matching the block type is used.
      const EntryHeader& h = reader.currentType == BlockService ? reader.service : reader.entry;
      Part p;
      p.type = (uint8_t)reader.currentType;
      p.name = h.name;
      p.flags = h.flags;
      p.fileCrc = h.fileCrc;
      p.unpSize = h.fullUnpSize;
      p.packed.resize((size_t)h.fullPackSize);
      // The packed data is the tail of the block, so it starts fullPackSize bytes before the next
      // block.
      reader.seek(reader.nextBlockPos - (int64_t)h.fullPackSize, PlatSeekStart);
      if (!p.packed.empty()) {
        EXPECT_EQ(reader.bytes.read(&p.packed[0], (uint32_t)p.packed.size()), (int32_t)p.packed.size());
      }
      if (headerPassword.empty()) {
        // The raw header spans from the block's start to the start of its packed data. It is
        // captured after the data, by seeking back.
        p.rawHeader.resize((size_t)(reader.nextBlockPos - (int64_t)h.fullPackSize - reader.currentBlockPos));
        reader.seek(reader.currentBlockPos, PlatSeekStart);
        reader.bytes.read(p.rawHeader.data(), (uint32_t)p.rawHeader.size());
      }
      v.parts.push_back(p);
      // Whatever position the reads above left behind, skipBlock moves on to the following block.
      reader.skipBlock();
    }
    EXPECT_FALSE(reader.brokenHeader) << name;
    return v;
  }

  std::vector<Volume> readSet(const std::vector<std::string>& names, const std::string& headerPassword) {
    std::vector<Volume> set;
    for (const std::string& n : names) set.push_back(readVolume(n, headerPassword));
    return set;
  }

  // The installer's extraction of a whole set from the given volume into
  // a fresh folder; the exit code.
  int extractSet(const std::string& first, const std::string& runPassword, const fs::path& dest) {
    // The destination is emptied first, so files left by an earlier case cannot make expectPayload
    // pass.
    fs::remove_all(dest);
    fs::create_directories(dest);
    fs::path previous = fs::current_path();
    fs::current_path(dest);
    ResetReporting();
    // Reporting and the error state are reset, so an earlier run's errors do not change this run's
    // exit code.
    Errors.reset();
    if (!runPassword.empty()) SetPasswordAnswer(runPassword.c_str());
    bool completed = ExtractArchive(first.c_str(), false);
    fs::current_path(previous);
    WipePasswordAnswer();
    // A run that does not complete gives -1, which tells it apart from any exit code.
    return completed ? Errors.exitCode : -1;
  }

  void expectPayload(const fs::path& dest) {
    for (const Payload& p : payload)
      EXPECT_EQ(ScratchFolder::Read(Utf8Of(dest / "tree" / PathOf(p.name))), p.content) << p.name;
  }

  // What holds for every set: sizes, archive and end flags, and parts
  // chained across the boundaries with their CRCs. Returns the entries'
  // whole packed data by name.
  std::map<std::string, std::string> checkSet(const std::vector<Volume>& set, uint64_t limit, bool numbered,
                                              int* maxParts) {
    // Packed data is appended by entry name in the order the parts are met, so an entry cut over
    // volumes comes out whole.
    std::map<std::string, std::string> joined;
    *maxParts = 0;
    int parts = 0;
    for (size_t v = 0; v < set.size(); v++) {
      const Volume& vol = set[v];
      SCOPED_TRACE(vol.name);
      EXPECT_LE(vol.size, limit);
      EXPECT_TRUE(vol.archiveFlags & VolumeArchive);
      // Only volume 0 carries the first-volume flag, and only the last volume's end block lacks
      // NextVolume.
      EXPECT_EQ((vol.archiveFlags & FirstVolume) != 0, v == 0);
      EXPECT_EQ((vol.archiveFlags & NewVolumeNaming) != 0, !numbered);
      EXPECT_TRUE(vol.sawEnd);
      EXPECT_EQ((vol.endFlags & NextVolume) != 0, v + 1 < set.size());
      EXPECT_EQ(vol.volumeNumber, v);
      EXPECT_FALSE(vol.parts.empty());
      for (size_t i = 0; i < vol.parts.size(); i++) {
        const Part& p = vol.parts[i];
        SCOPED_TRACE(p.name);
        bool continued = p.flags & ContinuedFromPrevious, continues = p.flags & ContinuesInNext;
        // Only the first block of a volume goes on from the last one, only
        // the last one goes on in the next.
        EXPECT_EQ(continued, v > 0 && i == 0 && (set[v - 1].parts.back().flags & ContinuesInNext));
        if (continues) {
          EXPECT_EQ(i + 1, vol.parts.size());
          EXPECT_LT(v + 1, set.size());
          // Returns early when the last volume's last part claims to continue, so that set[v + 1]
          // below is never read past the end.
          if (v + 1 >= set.size()) return joined;
          EXPECT_EQ(set[v + 1].parts.front().name, p.name);
          EXPECT_EQ(set[v + 1].parts.front().unpSize, p.unpSize);
          // The part's CRC is the finished CRC32 of its own packed bytes: started at all ones and
          // inverted at the end.
          EXPECT_EQ(p.fileCrc, ~KazCrc32(0xFFFFFFFF, p.packed.data(), p.packed.size())) << "part CRC";
          EXPECT_FALSE(p.packed.empty());
        }
        if (p.flags & Encrypted) {
          // Encrypted data always comes in whole 16-byte cipher blocks, so a cut inside a block
          // would show up here.
          EXPECT_EQ(p.packed.size() % 16, 0u);
        }
        // The counter restarts at 1 on each entry's first part and grows on each continuation. For
        // example, an entry over volumes 2, 3 and 4 reaches 3, which is compared with the case's
        // minParts.
        parts = continued ? parts + 1 : 1;
        if (parts > *maxParts) *maxParts = parts;
        // Service blocks such as the comment are left out, so the map holds only files and
        // folders.
        if (p.type == BlockEntry) joined[p.name] += p.packed;
      }
    }
    return joined;
  }
};

struct SetCase {
  const char* what;
  int method;
  bool solid;
  const char* password;  // -p
  bool hideHeaders;      // -hp
  bool numbered;         // --old-naming
  uint64_t limit;
  size_t minVolumes, maxVolumes;
  // The largest number of parts some single entry must reach. This proves the limit really cut
  // entries, and cut them more than once when it is 3.
  int minParts;  // the most parts one entry has at least
};

// Limits run from 1 MiB, where everything fits in one volume, down to 40000 bytes. The volume
// counts are bounds rather than exact values, because packed sizes depend on the coder.
const SetCase SetCases[] = {
    {"one volume when all fits", 3, false, "", false, false, 1 << 20, 1, 1, 1},
    {"stored over two", 0, false, "", false, false, 160 << 10, 2, 2, 2},
    {"stored over three and more", 0, false, "", false, false, 64 << 10, 4, 5, 3},
    {"compressed", 3, false, "", false, false, 48 << 10, 4, 6, 3},
    {"solid", 5, true, "", false, false, 48 << 10, 4, 6, 3},
    {"stored encrypted", 0, false, "secret", false, false, 50000, 5, 6, 3},
    {"compressed encrypted, old naming", 3, false, "secret", false, true, 50000, 4, 6, 3},
    {"solid with hidden headers", 3, true, "secret", true, false, 50000, 4, 6, 3},
    {"stored with hidden headers, old naming", 0, false, "secret", true, true, 40000, 6, 8, 3},
};

AddOptions OptionsFor(const SetCase& c) {
  AddOptions options;
  options.method = c.method;
  options.solid = c.solid;
  options.password = c.password;
  options.encryptHeaders = c.hideHeaders;
  options.volumeSize = c.limit;
  options.oldNaming = c.numbered;
  return options;
}

TEST_F(VolumeTest, EveryVolumeIsAnArchiveAndThePartsChain) {
  for (const SetCase& c : SetCases) {
    SCOPED_TRACE(c.what);
    // The UI log is cleared and reinstalled for each case, so toldVolumes sees only this run's
    // volume names.
    TestUi.reset();
    TestUi.install();
    AddOptions options = OptionsFor(c);
    options.commentFile = path("script.txt");
    WriteFile(PathOf(options.commentFile), "Title=Volumes\n");
    std::string archive = path(std::string("set ") + (c.numbered ? "old" : "new") + std::to_string(c.limit) + ".kaz");
    ASSERT_EQ(add(archive, options), 0) << TestUi.allText();
    std::vector<std::string> names = toldVolumes();
    ASSERT_GE(names.size(), c.minVolumes);
    ASSERT_LE(names.size(), c.maxVolumes);
    std::vector<std::string> expected;
    std::string error;
    // The expected names come from the writer's own naming rule with the count that was reported,
    // so the two must agree name for name.
    ASSERT_TRUE(VolumeNames(archive, c.numbered, names.size(), &expected, &error));
    EXPECT_EQ(names, expected);
    // Under new naming no file may sit at the plain archive name. With numbered naming the first
    // volume takes that name, so the check applies only to new naming.
    EXPECT_FALSE(fs::exists(PathOf(archive)) && !c.numbered) << "no single archive beside the set";

    // The reader needs the password only when the headers themselves are encrypted; otherwise it
    // reads headers in plain text.
    std::vector<Volume> set = readSet(names, c.hideHeaders ? c.password : "");
    int maxParts = 0;
    std::map<std::string, std::string> joined = checkSet(set, c.limit, c.numbered, &maxParts);
    EXPECT_GE(maxParts, c.minParts);
    // The comment is whole in the first volume, where the installer reads it.
    ASSERT_FALSE(set[0].parts.empty());
    EXPECT_EQ(set[0].parts[0].type, BlockService);
    EXPECT_EQ(set[0].parts[0].name, "CMT");
    EXPECT_EQ(set[0].parts[0].flags & (ContinuesInNext | ContinuedFromPrevious), 0);
    // The four payload files plus the tree and tree\sub folder entries make six.
    EXPECT_EQ(joined.size(), payload.size() + 2);  // and the folders tree, tree\sub
    // Only stored, unencrypted data equals the file bytes, so only then can the joined parts be
    // compared with the content.
    if (c.method == 0 && !c.password[0]) {
      for (const Payload& p : payload) {
        std::string stored = "tree\\" + p.name;
        for (char& ch : stored)
          if (ch == '/') ch = '\\';
        EXPECT_EQ(joined[stored], p.content) << stored;
      }
    }
  }
}

// The parts of every entry joined into one archive with the first part's
// header: the installer's extraction gives the payload back, so the cut
// lost nothing, the compressed streams and cipher chains run on, and the
// last part's CRC is the whole entry's.
TEST_F(VolumeTest, PartsJoinedAgainExtractToThePayload) {
  for (const SetCase& c : SetCases) {
    // The rebuilding below needs each part's plain raw header, which readVolume leaves empty when
    // headers are encrypted.
    if (c.hideHeaders) continue;  // their headers are sealed; the set's own reading covers them
    SCOPED_TRACE(c.what);
    TestUi.reset();
    TestUi.install();
    AddOptions options = OptionsFor(c);
    std::string archive = path("join.kaz");
    ASSERT_EQ(add(archive, options), 0) << TestUi.allText();
    std::vector<Volume> set = readSet(toldVolumes(), "");

    ArchiveWriter joined;
    joined.writeSignature();
    ArchiveOptions header;
    // A solid set's entries share one compressed stream, so the joined archive must be marked
    // solid for it to decode.
    header.flags = c.solid ? SolidArchive : 0;
    joined.writeArchiveHeader(header);
    std::vector<uint8_t> first;
    std::string data;
    for (const Volume& v : set) {
      for (const Part& p : v.parts) {
        // A part without ContinuedFromPrevious starts an entry. Its header is kept as the
        // template, and the data gathered so far is dropped.
        if (!(p.flags & ContinuedFromPrevious)) {
          first = p.rawHeader;
          data.clear();
        }
        data += p.packed;
        // Middle parts only add their data; the block is written once the last part has arrived.
        if (p.flags & ContinuesInNext) continue;
        RawBlock b;
        b.type = first[2];
        // The header's flags are rebuilt without the two continuation bits, so the joined entry
        // reads as a single whole block.
        b.flags = (uint16_t)((first[3] | first[4] << 8) & ~(ContinuesInNext | ContinuedFromPrevious));
        b.body.assign(first.begin() + 7, first.end());
        for (int k = 0; k < 4; k++) {
          // The packed size becomes the joined length: for example, parts of 40000 and 30000 bytes
          // give 70000, written low byte first.
          b.body[k] = (uint8_t)(data.size() >> (8 * k));    // packSize
          b.body[9 + k] = (uint8_t)(p.fileCrc >> (8 * k));  // the last part's CRC
        }
        b.after.assign(data.begin(), data.end());
        joined.addRawBlock(b);
      }
    }
    // An end block is appended so that the single archive is complete, as every volume is.
    joined.addEnd();
    std::string single = path("joined.kaz");
    WriteFile(PathOf(single), std::string(joined.bytes().begin(), joined.bytes().end()));

    fs::path dest = scratch.path() / "out";
    // The run password is answered when asked, so encrypted entries decrypt through the rebuilt
    // cipher chain.
    EXPECT_EQ(extractSet(single, c.password, dest), 0) << TestUi.allText();
    expectPayload(dest);
  }
}

// The whole set through the installer's extraction and kaz l, from its
// first volume: the reader finds every later volume by the name written.
TEST_F(VolumeTest, SetsExtractAndListFromTheirFirstVolume) {
  for (const SetCase& c : SetCases) {
    SCOPED_TRACE(c.what);
    TestUi.reset();
    TestUi.install();
    AddOptions options = OptionsFor(c);
    std::string archive = path("whole.kaz");
    ASSERT_EQ(add(archive, options), 0) << TestUi.allText();
    std::vector<std::string> names = toldVolumes();
    ASSERT_FALSE(names.empty());
    fs::path dest = scratch.path() / "out";
    // Only the first volume's name is passed, so every later volume must be found through the
    // naming rule.
    EXPECT_EQ(extractSet(names[0], c.password, dest), 0) << TestUi.allText();
    expectPayload(dest);

    ResetReporting();
    // With hidden headers, listing cannot even read the headers without the password.
    if (c.hideHeaders) SetPasswordAnswer(c.password);
    ArchiveListing listing;
    EXPECT_EQ(ListArchive(names[0], &listing), 0) << TestUi.allText();
    WipePasswordAnswer();
    EXPECT_EQ(listing.volumes, (int)names.size());
    // The listing must not end waiting for a volume that does not exist.
    EXPECT_FALSE(listing.nextVolume);
    ASSERT_EQ(listing.entries.size(), payload.size() + 2);
    size_t spread = 0;
    for (const ListedEntry& e : listing.entries) {
      EXPECT_EQ(e.flags & ContinuesInNext, 0) << e.name;
      if (e.flags & ContinuedFromPrevious) spread++;
      if (e.name != "tree\\big.bin") continue;
      EXPECT_EQ(e.size, 150000u);
      // The listed CRC must be that of the whole file, not of any one part.
      EXPECT_EQ(e.crc, ~KazCrc32(0xFFFFFFFF, payload[0].content.data(), payload[0].content.size()));
      // Noise does not shrink, so the packed size of the big file is at least its own size.
      EXPECT_GE(e.packed, 150000u);
    }
    EXPECT_EQ(spread > 0, names.size() > 1) << "entries over volumes are listed once, marked continued";
  }
}

// A part that ends exactly where its volume must end: no empty part follows,
// and the next entry starts the next volume.
TEST_F(VolumeTest, APartEndingExactlyAtTheVolumeEnd) {
  WriteFile(scratch.path() / "a.bin", Noise(5000, 3));
  WriteFile(scratch.path() / "b.bin", Noise(100, 4));
  AddOptions options;
  options.method = 0;
  // The entry header's size, from a single archive of the same file.
  ASSERT_EQ(add(path("probe.kaz"), options, {"a.bin"}), 0);
  std::vector<Volume> probe = readSet({path("probe.kaz")}, "");
  ASSERT_EQ(probe[0].parts.size(), 1u);
  const uint64_t header = probe[0].parts[0].rawHeader.size();
  const uint64_t overhead = SignatureSize + ArchiveHeaderSize + 13;  // and the end block

  struct Case {
    const char* what;
    uint64_t dataPerVolume;  // of a.bin
    size_t aParts;
  };
  // a.bin whole in one volume; a.bin's second part filling volume 2.
  const Case cases[] = {{"whole", 5000, 1}, {"second part", 2500, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUi.reset();
    TestUi.install();
    // For example, "second part" gives room for 2500 data bytes per volume. a.bin's 5000 bytes
    // then fill volumes 1 and 2 exactly, and b.bin starts volume 3. This holds only if a
    // continuing part's header is as large as the first one's.
    options.volumeSize = overhead + header + c.dataPerVolume;
    ASSERT_EQ(add(path(std::string("exact-") + c.what + ".kaz"), options, {"a.bin", "b.bin"}), 0)
        << TestUi.allText();
    std::vector<Volume> set = readSet(toldVolumes(), "");
    int maxParts = 0;
    checkSet(set, options.volumeSize, false, &maxParts);
    // One volume for each part of a.bin and one more for b.bin; an empty trailing part of a.bin
    // would add a volume.
    ASSERT_EQ(set.size(), c.aParts + 1);
    for (size_t v = 0; v < c.aParts; v++) {
      EXPECT_EQ(set[v].size, options.volumeSize) << "volume " << v + 1 << " is full";
      ASSERT_EQ(set[v].parts.size(), 1u);
      EXPECT_EQ(set[v].parts[0].name, "a.bin");
    }
    // The part that fills its volume exactly must not claim to go on.
    EXPECT_EQ(set[c.aParts - 1].parts[0].flags & ContinuesInNext, 0);
    ASSERT_EQ(set.back().parts.size(), 1u);
    EXPECT_EQ(set.back().parts[0].name, "b.bin");
    EXPECT_EQ(set.back().parts[0].flags & (ContinuesInNext | ContinuedFromPrevious), 0);
  }
}

TEST_F(VolumeTest, InstallerIsTheFirstVolume) {
  std::string module = path("module.bin");
  WriteFile(PathOf(module), Noise(100864, 9));
  struct Case {
    bool numbered;
    const char* second;
  };
  // With new naming the first volume keeps the .exe extension; with numbered naming it keeps the
  // plain name.
  for (const Case& c : {Case{false, "setup.part2.kaz"}, Case{true, "setup.k00"}}) {
    SCOPED_TRACE(c.second);
    TestUi.reset();
    TestUi.install();
    AddOptions options;
    options.sfxModule = module;
    options.volumeSize = 150 << 10;
    options.oldNaming = c.numbered;
    ASSERT_EQ(add(path("setup.exe"), options), 0) << TestUi.allText();
    std::vector<std::string> names = toldVolumes();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], path(c.numbered ? "setup.exe" : "setup.part1.exe"));
    EXPECT_EQ(names[1], path(c.second));
    std::vector<Volume> set = readSet(names, "");
    int maxParts = 0;
    checkSet(set, options.volumeSize, c.numbered, &maxParts);
    // The archive starts right after the module's 100864 bytes, which are copied unchanged to the
    // front of the first volume.
    EXPECT_EQ(set[0].startOffset, 100864u);
    EXPECT_EQ(ScratchFolder::Read(names[0]).substr(0, 100864), ScratchFolder::Read(module));
    // Only the first volume holds the module; later volumes start their archive at offset 0.
    for (size_t v = 1; v < set.size(); v++) EXPECT_EQ(set[v].startOffset, 0u);
    fs::path dest = scratch.path() / "installed";
    EXPECT_EQ(extractSet(names[0], "", dest), 0) << TestUi.allText();
    expectPayload(dest);
#ifndef _WIN32
    // On POSIX the first volume is a program, so it must be executable by its owner.
    EXPECT_NE(fs::status(PathOf(names[0])).permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
  }
}

TEST_F(VolumeTest, SizesTooSmallForTheHeadersAreRefused) {
  std::string module = path("module.bin");
  WriteFile(PathOf(module), Noise(4000, 9));
  struct Case {
    const char* what;
    uint64_t limit;
    bool installer;
    bool comment;
    const char* says;
  };
  // Each limit is too small for something fixed: the archive headers, an entry header, the
  // installer module of 4000 bytes, or a comment of 2000 bytes in a 600-byte volume.
  const Case cases[] = {
      {"no room for the archive headers", 30, false, false, "cannot hold"},
      {"no room for an entry header", 60, false, false, "cannot hold the headers"},
      {"the module alone fills the volume", 4010, true, false, "installer module"},
      {"the comment does not fit the first volume", 600, false, true, "comment does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestUi.reset();
    TestUi.install();
    AddOptions options;
    options.volumeSize = c.limit;
    if (c.installer) options.sfxModule = module;
    if (c.comment) {
      options.method = 0;
      options.commentFile = path("long.txt");
      WriteFile(PathOf(options.commentFile), Text(2000));
    }
    // Each refusal exits with code 2 and gives a message saying what does not fit.
    EXPECT_EQ(add(path("small.kaz"), options), 2);
    EXPECT_NE(TestUi.allText().find(c.says), std::string::npos) << TestUi.allText();
    // Nothing is left behind: no volume, no temporary file.
    for (const auto& item : fs::directory_iterator(scratch.path()))
      EXPECT_EQ(item.path().filename().string().find("small"), std::string::npos) << item.path();
  }
}

// Volumes of an earlier run that lie among the inputs are not archived again.
TEST_F(VolumeTest, EarlierVolumesAmongTheInputsAreSkipped) {
  AddOptions options;
  options.volumeSize = 100 << 10;
  options.method = 0;
  // The set is written inside the tree, so the second run's inputs include the first run's
  // volumes.
  ASSERT_EQ(add(path("tree/self.kaz"), options), 0) << TestUi.allText();
  size_t first = toldVolumes().size();
  ASSERT_GE(first, 2u);
  TestUi.reset();
  TestUi.install();
  ASSERT_EQ(add(path("tree/self.kaz"), options), 0) << TestUi.allText();
  // Had those volumes been archived again, the stored data would grow and the count would rise.
  EXPECT_EQ(toldVolumes().size(), first);
}

}  // namespace

namespace {

// The switches as typed: -v with its size attached or apart, and the
// mistakes kaz a refuses before it reads a single file.
TEST_F(VolumeTest, SwitchesOnTheCommandLine) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows kaz a reads its arguments from the process's own command line";
#endif
  struct Case {
    std::vector<std::string> switches;
    int code;
    const char* firstVolume;  // made, when the code is 0
  };
  // The size may be attached to -v or given as the next argument. A missing, malformed or zero
  // size, or --old-naming without -v, exits with 2.
  const Case cases[] = {
      {{"-v100k"}, 0, "cli.part1.kaz"},
      {{"-v", "100k", "--old-naming"}, 0, "cli.kaz"},
      {{"-v"}, 2, nullptr},
      {{"-v", "5x"}, 2, nullptr},
      {{"-v0"}, 2, nullptr},
      {{"--old-naming"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& s : c.switches) shown += s + " ";
    SCOPED_TRACE(shown);
    // Files from the previous case that start with "cli" are removed, so the existence checks
    // below see only this run's output.
    for (const auto& item : fs::directory_iterator(scratch.path()))
      if (item.path().filename().string().compare(0, 3, "cli") == 0) fs::remove(item.path());
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    args.push_back(path("cli.kaz"));
    args.push_back(path("tree"));
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay unchanged while the command runs.
    for (std::string& a : args) argv.push_back(&a[0]);
    EXPECT_EQ(KazAddCommand((int)argv.size(), argv.data()), c.code);
    TestUi.install();
    if (c.firstVolume) {
      EXPECT_TRUE(fs::exists(PathOf(path(c.firstVolume))));
    } else {
      // After a refusal neither possible first volume may exist: not the part1 name, and not the
      // plain name that old naming would use.
      EXPECT_FALSE(fs::exists(PathOf(path("cli.part1.kaz"))) || fs::exists(PathOf(path("cli.kaz"))));
    }
  }
}

}  // namespace
