// kaz's filters end to end: which filter the archiver picks for small
// made-up files of each kind, and that what it packs behind them comes back
// exactly through the installer's decoder: every kind, blocks past the
// routines' limits fed in odd pieces, filters reused across the files of a
// solid archive, and no records at all with filters off.
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "decode/decode_harness.h"
#include "decode/filter_vm.h"
#include "decode/lz_state.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/filter/filter_choice.h"
#include "kaz/filter/filter_records.h"
#include "kaz/writer/filter_stream.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using kazlz::FilterPlan;

void Put16(Bytes& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// x86-like code behind an executable header: common instructions, and
// calls (and some jumps) to a few hundred routines.
Bytes CodeLike(size_t size, const char* header, uint32_t seed = 5) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> routines(400);
  for (uint32_t& r : routines) r = rng() % (uint32_t)size;
  Bytes b(64, 0);
  if (header == std::string("elf64")) {
    memcpy(b.data(), "\x7f" "ELF\x02\x01\x01", 7);
    b[18] = 62;
  } else if (header == std::string("pe32")) {
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = 0x40;
    b.resize(0x40);
    b.insert(b.end(), {'P', 'E', 0, 0, 0x4C, 0x01});
    b.resize(0x80, 0);
  }
  static const char* plain[] = {"\x48\x89\xe5", "\x55", "\xc3", "\x48\x83\xec\x20", "\x31\xc0", "\x8b\x45\xfc"};
  while (b.size() + 5 < size) {
    uint32_t r = rng() % 100;
    if (r < 12) {
      uint32_t rel = routines[rng() % routines.size()] - (uint32_t)(b.size() + 5);
      b.push_back(r < 9 ? 0xE8 : 0xE9);
      Put32(b, rel);
    } else {
      const char* p = plain[r % 6];
      b.insert(b.end(), p, p + strlen(p));
    }
  }
  b.resize(size, 0x90);
  return b;
}

// A WAVE file of 16-bit stereo PCM: two tones with a little noise.
Bytes Wave(uint32_t frames, uint32_t channels = 2) {
  std::mt19937 rng(9);
  Bytes b;
  uint32_t data = frames * channels * 2;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, 36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, channels);
  Put32(b, 44100);
  Put32(b, 44100 * channels * 2);
  Put16(b, channels * 2);
  Put16(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, data);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint32_t c = 0; c < channels; ++c) {
      double v = 9000 * sin(i * (0.013 + 0.007 * c)) + 3000 * sin(i * 0.0011) + (int)(rng() % 64) - 32;
      Put16(b, (uint32_t)(int32_t)v);
    }
  return b;
}

// An uncompressed 24-bit bitmap of smooth colours with some noise.
Bytes Bitmap(uint32_t width, uint32_t height) {
  std::mt19937 rng(3);
  uint32_t stride = (width * 3 + 3) & ~3u;
  Bytes b{'B', 'M'};
  Put32(b, 54 + stride * height);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, stride * height);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t g = (x * 2 + y) / 3 + rng() % 6;
      b.push_back((uint8_t)(g + y / 4));       // blue
      b.push_back((uint8_t)g);                 // green
      b.push_back((uint8_t)(g + x / 5 + 10));  // red
    }
    b.resize(b.size() + stride - width * 3, 0);
  }
  return b;
}

// A table of 12-byte records: a counter, a slowly rising time, a smooth
// measurement.
Bytes Records(uint32_t count) {
  std::mt19937 rng(4);
  Bytes b;
  uint32_t time = 1000000;
  for (uint32_t i = 0; i < count; ++i) {
    time += 50 + rng() % 20;
    Put32(b, i);
    Put32(b, time);
    Put32(b, (uint32_t)(int32_t)(200000 * sin(i * 0.002) + rng() % 200));
  }
  return b;
}

Bytes TextLike(size_t size) {
  std::mt19937 rng(8);
  static const char* words[] = {"the ", "installer ", "reads ", "archive ", "and ", "files ", "of ", "a\n", "to "};
  std::string s;
  while (s.size() < size) s += words[rng() % 9];
  return Bytes(s.begin(), s.begin() + size);
}

Bytes Random(size_t size) {
  std::mt19937 rng(6);
  Bytes b(size);
  for (uint8_t& x : b) x = (uint8_t)rng();
  return b;
}

// The bytes from `from` on set to `value`: silence, a blank page.
Bytes Flat(Bytes file, size_t from, uint8_t value) {
  std::fill(file.begin() + from, file.end(), value);
  return file;
}

FilterPlan PlanFor(const Bytes& file) {
  size_t head = file.size() < kazlz::FilterSampleSize ? file.size() : (size_t)kazlz::FilterSampleSize;
  return kazlz::ChooseFilter(file.data(), head, file.size());
}

TEST(FilterChoice, PicksTheFilterForEachKindOfFile) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t type, r0, r1;
    uint64_t start, end;
  } cases[] = {
      {"64-bit ELF: calls only", CodeLike(5000, "elf64"), X86Call, 0, 0, 0, 5000},
      {"32-bit PE: calls and jumps", CodeLike(5000, "pe32"), X86CallJump, 0, 0, 0, 5000},
      {"code without a header, by its calls", CodeLike(5000, "none"), X86CallJump, 0, 0, 0, 5000},
      {"16-bit stereo wave: 4 byte lanes after the header", Wave(3000), AudioPredict, 4, 0, 44, 44 + 12000},
      {"16-bit mono wave", Wave(3000, 1), AudioPredict, 2, 0, 44, 44 + 6000},
      {"24-bit bitmap 40 wide: stride 120, R0 = stride + 3", Bitmap(40, 30), RgbPredict, 123, 0, 54, 54 + 3600},
      {"24-bit bitmap 7 wide: padded rows of 24 bytes", Bitmap(7, 30), RgbPredict, 27, 0, 54, 54 + 720},
      {"table of 12-byte records", Records(4000), Delta, 12, 0, 0, 48000},
      {"silent wave: packs better as it is", Flat(Wave(3000), 44, 0), 0, 0, 0, 0, 0},
      {"blank bitmap: packs better as it is", Flat(Bitmap(40, 30), 54, 0xFF), 0, 0, 0, 0, 0},
      {"text", TextLike(50000), 0, 0, 0, 0, 0},
      {"random bytes", Random(50000), 0, 0, 0, 0, 0},
      {"code too small for a record", CodeLike(200, "elf64"), 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterPlan p = PlanFor(c.file);
    if (!c.type) {
      // Nothing for the file as a whole; its blocks are still looked at
      // one by one for code.
      EXPECT_TRUE(p.setting.type == 0 || p.eachBlock) << p.setting.type;
      continue;
    }
    EXPECT_EQ(p.setting.type, c.type);
    EXPECT_FALSE(p.eachBlock);
    EXPECT_EQ(p.setting.r0, c.r0);
    EXPECT_EQ(p.setting.r1, c.r1);
    EXPECT_EQ(p.start, c.start);
    EXPECT_EQ(p.end, c.end);
    // Whole records (lanes, rows) per block, within the routine's limit.
    EXPECT_LE(p.blockSize, kazlz::FilterBlockLimit(c.type));
    uint32_t width = c.type == RgbPredict ? c.r0 - 3 : c.type == X86Call || c.type == X86CallJump ? 1 : c.r0;
    EXPECT_EQ(p.blockSize % width, 0u);
  }
}

TEST(FilterChoice, BitmapRowsThatAreNoWholePixelsAreNotImageFiltered) {
  // 5 pixels: 15 bytes padded to 16, which the routine cannot walk by pixel.
  EXPECT_NE(PlanFor(Bitmap(5, 400)).setting.type, (uint32_t)RgbPredict);
}

TEST(FilterChoice, DamagedHeadersStayInsideTheFile) {
  Bytes hugeChunk = Wave(3000);
  hugeChunk[16] = hugeChunk[17] = hugeChunk[18] = hugeChunk[19] = 0xFF;  // "fmt " of 4 GiB
  Bytes longData = Wave(3000);
  longData[40] = longData[41] = longData[42] = longData[43] = 0xFF;  // data past the end
  Bytes tallBitmap = Bitmap(40, 30);
  tallBitmap[24] = 0x7F;  // 2^30 rows and more
  Bytes farPixels = Bitmap(40, 30);
  farPixels[13] = 0x10;  // pixels said to start at 256 MiB
  struct Case {
    const char* name;
    Bytes file;
    uint32_t type;
    uint64_t end;
  } cases[] = {
      {"wave chunk of 4 GiB", hugeChunk, 0, 0},
      {"wave data past the end", longData, AudioPredict, 44 + 12000},
      {"bitmap taller than the file", tallBitmap, RgbPredict, 54 + 3600},
      {"bitmap pixels past the end", farPixels, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t cut : {c.file.size(), (size_t)60, (size_t)30, (size_t)8}) {
      Bytes head(c.file.begin(), c.file.begin() + cut);
      FilterPlan p = kazlz::ChooseFilter(head.data(), head.size(), c.file.size());
      if (cut < c.file.size()) continue;  // only that nothing is read beyond the head
      if (c.type) {
        EXPECT_EQ(p.setting.type, c.type);
        EXPECT_EQ(p.end, c.end);
      } else {
        // The content filters may still take what is no usable sound or image.
        EXPECT_NE(p.setting.type, (uint32_t)AudioPredict);
        EXPECT_NE(p.setting.type, (uint32_t)RgbPredict);
      }
    }
  }
}

TEST(FilterChoice, CodePastSixteenMebibytesIsLeftAlone) {
  Bytes head = CodeLike(kazlz::FilterSampleSize, "elf64");
  FilterPlan p = kazlz::ChooseFilter(head.data(), head.size(), 40u << 20);
  EXPECT_EQ(p.setting.type, (uint32_t)X86Call);
  EXPECT_EQ(p.end, 16u << 20);
  EXPECT_EQ(p.blockSize, VmCodeFilterLimit - 1);
}

TEST(FilterRecords, DefineOnceThenNameByNumberAndRepeatLengths) {
  kazlz::FilterRecordWriter w;
  kazlz::FilterSetting x86{X86Call, 0, 0}, delta{Delta, 4, 0};
  Bytes first = w.record(x86, 1000, 0);
  EXPECT_GT(first.size(), 53u);        // the bytecode goes out once
  EXPECT_EQ(first[0] & 0xA0, 0xA0);    // with its number and length
  Bytes again = w.record(x86, 1000, 5);
  EXPECT_EQ(again.size(), 2u);         // flags and the offset only
  EXPECT_EQ(again[0] & 0xF8, 0);
  Bytes other = w.record(delta, 1000, 0);
  EXPECT_GT(other.size(), 29u);        // a second filter, defined as number 1
  EXPECT_EQ(other[0] & 0x90, 0x90);
  Bytes back = w.record(x86, 700, 0);  // number 0 again, another length
  EXPECT_EQ(back[0] & 0xF8, 0xA0);
  EXPECT_LT(back.size(), 8u);
  w.reset();
  EXPECT_EQ(w.record(x86, 700, 0).size(), first.size());
}

struct Packed {
  std::vector<Bytes> entries;       // each entry's packed data
  std::vector<FilterPlan> plans;    // what the feeder chose per file
};

// Files into an archive in memory through the feeder, fed in pieces of
// `piece` bytes.
Packed Pack(const std::vector<Bytes>& files, bool solid, bool filters, size_t piece = 7777, int level = 4) {
  ArchiveWriter w;
  w.writeSignature();
  ArchiveOptions options;
  if (solid) options.flags |= SolidArchive;
  w.writeArchiveHeader(options);
  Packed p;
  for (size_t i = 0; i < files.size(); ++i) {
    EntryOptions e;
    e.name = "file" + std::to_string(i);
    e.method = (uint8_t)(MethodStored + level);
    w.beginEntry(e);
    kazlz::FilteredFeeder feeder(w, files[i].size(), filters);
    for (size_t at = 0; at < files[i].size(); at += piece)
      feeder.feed(files[i].data() + at, std::min(piece, files[i].size() - at));
    feeder.finish();
    p.plans.push_back(feeder.plan());
    EXPECT_TRUE(w.endEntry());
  }
  w.addEnd();
  for (const BlockInfo& b : w.blocks())
    if (b.type == BlockEntry) {
      const uint8_t* data = w.bytes().data() + b.offset + b.headSize;
      p.entries.emplace_back(data, data + b.dataSize);
    }
  return p;
}

// The installer's decoder over the entries in order, one decoder for all.
struct Installer : lztest::FastDecoder {
  bool sawRecords() const { return decoder.lz.state->filters != nullptr; }
};

size_t Total(const Packed& p) {
  size_t n = 0;
  for (const Bytes& e : p.entries) n += e.size();
  return n;
}

TEST(FilteredArchives, EveryKindRoundTripsAndPacksSmaller) {
  struct Case {
    const char* name;
    Bytes file;
    uint32_t type;
  } cases[] = {
      {"x86 in one block", CodeLike(100000, "pe32"), X86CallJump},
      {"x86 in four blocks, the last short", CodeLike(3 * (VmCodeFilterLimit - 1) + 1000, "elf64", 7), X86Call},
      {"wave past one block", Wave(70000), AudioPredict},
      {"bitmap past one block", Bitmap(300, 400), RgbPredict},
      {"records past one block", Records(30000), Delta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Packed filtered = Pack({c.file}, false, true), plain = Pack({c.file}, false, false);
    ASSERT_EQ(filtered.plans[0].setting.type, c.type);
    Installer installer;
    EXPECT_TRUE(installer.bytes(filtered.entries[0], false, c.file.size()) == c.file);
    EXPECT_TRUE(installer.sawRecords());
    EXPECT_LT(Total(filtered), Total(plain));
  }
}

TEST(FilteredArchives, LargeCodeWrapsTheWindowInBlocks) {
  // 6 MiB: blocks pass the 4 MiB window's end and the decoder's flushes.
  Bytes code = CodeLike(6 << 20, "elf64", 11);
  for (int level : {2, 4}) {
    SCOPED_TRACE(level);
    Packed p = Pack({code}, false, true, 1 << 20, level);
    Installer installer;
    EXPECT_TRUE(installer.bytes(p.entries[0], false, code.size()) == code);
  }
}

TEST(FilteredArchives, SolidFilesReuseTheirFiltersByNumber) {
  std::vector<Bytes> files = {CodeLike(300000, "elf64", 1), Wave(20000), CodeLike(300000, "elf64", 2),
                              TextLike(20000), Wave(20000), CodeLike(20000, "elf64", 3)};
  Packed solid = Pack(files, true, true);
  Installer installer;
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(installer.bytes(solid.entries[i], i > 0, files[i].size()) == files[i]) << i;
  // The third file names the code filter the first defined: its data is
  // all that differs from the first's, not the bytecode as well.
  Packed alone = Pack({files[2]}, false, true);
  EXPECT_LT(solid.entries[2].size(), alone.entries[0].size());
}

TEST(FilteredArchives, CodeInsideOtherDataIsFilteredBlockByBlock) {
  // Text, then code, then random bytes, each over a block long: only the
  // code's blocks get records.
  Bytes text = TextLike(300000), code = CodeLike(300000, "none"), noise = Random(300000);
  for (const Bytes& alone : {text, noise}) {
    Packed p = Pack({alone}, false, true);
    Installer installer;
    EXPECT_TRUE(installer.bytes(p.entries[0], false, alone.size()) == alone);
    EXPECT_FALSE(installer.sawRecords());
  }
  Bytes mixed = text;
  mixed.insert(mixed.end(), code.begin(), code.end());
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  Packed filtered = Pack({mixed}, false, true), plain = Pack({mixed}, false, false);
  EXPECT_TRUE(filtered.plans[0].eachBlock);
  Installer installer;
  EXPECT_TRUE(installer.bytes(filtered.entries[0], false, mixed.size()) == mixed);
  EXPECT_TRUE(installer.sawRecords());
  EXPECT_LT(Total(filtered), Total(plain));
}

TEST(FilteredArchives, FiltersOffWriteNoRecords) {
  std::vector<Bytes> files = {CodeLike(300000, "elf64"), Wave(20000), Bitmap(40, 40), Records(3000)};
  for (bool solid : {false, true}) {
    Packed p = Pack(files, solid, false);
    Installer installer;
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_TRUE(installer.bytes(p.entries[i], solid && i > 0, files[i].size()) == files[i]) << i;
    EXPECT_FALSE(installer.sawRecords());
  }
}

}  // namespace
