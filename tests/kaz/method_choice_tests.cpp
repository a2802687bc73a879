// kaz -m5's choice of coder per file: PPM for text, LZ for binaries whose
// short repeats LZ codes better, a running solid stream kept on a near tie,
// and solid archives that change coder between files. Every archive is
// extracted again by the installer's own driver, so the decoder's state
// across entries (window, PPM model, escape byte) is proved to match what
// the writer assumed.
#include <random>

#include "common/test_front_end.h"
#include "extract/extract_session.h"
#include "kaz/cli/cmd_add.h"
#include "kaz/choice/method_choice.h"
#include "kaz_test_util.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/fatal_finish.h"
#include "support/reporting.h"
#include "support/paths.h"

namespace {

// Words of a vocabulary of 32, the first ones far more often, in lines of
// varying length: what context modelling predicts better than repeats do.
std::string Text(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",    "of",      "and",    "to",     "a",      "in",      "is",     "that",
      "file",   "archive", "model",  "byte",   "order",  "window",  "escape", "context",
      "entry",  "folder",  "setup",  "script", "volume", "header",  "block",  "stream",
      "decode", "install", "memory", "filter", "record", "program", "length", "symbol"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    uint32_t r = rng();
    s += words[(r & 31) & ((r >> 5) & 31)];
    s += (r >> 10) % 9 == 0 ? ".\n" : (r >> 10) % 7 == 0 ? ", " : " ";
  }
  s.resize(size);
  return s;
}

// Pieces of 14..24 bytes copied from an 8 KiB pool of random bytes: LZ
// codes each as one short match, while PPM cannot repeat fewer than 32
// bytes and pays for the first bytes of every piece (about 12 % more).
std::string Pieces(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(8192, '\0');
  for (char& c : s) c = (char)rng();
  while (s.size() < size) {
    size_t length = 14 + rng() % 11, at = rng() % (8192 - length);
    s += s.substr(at, length);
  }
  s.resize(size);
  return s;
}

// Chunks of 40 random bytes picked from 500: both coders pack it within
// a per cent of each other.
std::string NearTie(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> table(500);
  for (std::string& t : table) {
    t.resize(40);
    for (char& c : t) c = (char)rng();
  }
  std::string s;
  while (s.size() < size) s += table[rng() % table.size()];
  s.resize(size);
  return s;
}

// Real x86 code: the first bytes of this test program, which kaz filters at
// -m4/-m5 by its executable header.
std::string OwnCode(size_t size) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  fs::path program(std::wstring(self, n));
#else
  fs::path program("/proc/self/exe");
#endif
  std::string code = ScratchFolder::Read(program.string());
  return code.substr(0, size);
}

CoderChoice Choose(const std::string& data, const CoderChoice* running) {
  static CoderTrials trials;
  return ChooseCoder(trials, (const uint8_t*)data.data(), data.size(), true, data.size(), running);
}

CoderChoice Running(uint32_t ppmOrder, uint32_t ppmMemoryMb) {
  CoderChoice c;
  c.chosen = true;
  c.ppmOrder = ppmOrder;
  c.ppmMemoryMb = ppmMemoryMb;
  return c;
}

TEST(ChooseCoder, PicksTheSmallerCoderAndKeepsARunningOneOnANearTie) {
  const CoderChoice lz = Running(0, 0), ppm = Running(6, 16);
  struct Case {
    const char* name;
    std::string data;
    const CoderChoice* running;
    bool expectPpm;
  } cases[] = {
      {"text", Text(100000, 1), nullptr, true},
      {"short repeats of random bytes", Pieces(120000, 2), nullptr, false},
      {"text while LZ runs", Text(100000, 3), &lz, true},
      {"short repeats while PPM runs", Pieces(120000, 4), &ppm, false},
      {"near tie while LZ runs", NearTie(100000, 5), &lz, false},
      {"near tie while PPM runs", NearTie(100000, 5), &ppm, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoderChoice got = Choose(c.data, c.running);
    EXPECT_TRUE(got.chosen);
    EXPECT_EQ(got.ppmOrder != 0, c.expectPpm) << "LZ " << got.lzBytes << ", PPM " << got.ppmBytes;
    EXPECT_GT(got.lzBytes, 0u);
    EXPECT_GT(got.ppmBytes, 0u);
    // A running PPM stream goes on with its own model, or not at all.
    if (c.running == &ppm && got.ppmOrder) {
      EXPECT_EQ(got.ppmOrder, 6u);
      EXPECT_EQ(got.ppmMemoryMb, 16u);
    }
  }
}

TEST(ChooseCoder, ModelsForSmallAndLargeStreams) {
  uint32_t order, mb;
  PpmTrialModel(0, 100u << 20, &order, &mb);
  EXPECT_EQ(order, 6u);
  EXPECT_EQ(mb, 16u);
  const struct {
    uint64_t bytes;
    uint32_t mb;
  } sizes[] = {{1000, 32}, {3u << 20, 48}, {12u << 20, 192}, {1ull << 33, 192}};
  for (const auto& s : sizes) {
    PpmTrialModel(1, s.bytes, &order, &mb);
    EXPECT_EQ(order, 16u);
    EXPECT_EQ(mb, s.mb) << s.bytes;
  }
}

// One compressed entry as the archive holds it.
struct Stored {
  std::string name;
  uint16_t flags;
  uint8_t firstByte;  // of the packed data: bit 7 set for a PPM block
};

// Walks the blocks of a plain (unencrypted) archive.
std::vector<Stored> CompressedEntries(const std::string& bytes) {
  std::vector<Stored> out;
  const uint8_t* p = (const uint8_t*)bytes.data();
  auto get2 = [&](size_t at) { return (uint32_t)p[at] | (uint32_t)p[at + 1] << 8; };
  auto get4 = [&](size_t at) { return get2(at) | get2(at + 2) << 16; };
  size_t at = 7;
  while (at + 7 <= bytes.size()) {
    uint8_t type = p[at + 2];
    uint16_t flags = (uint16_t)get2(at + 3);
    size_t head = get2(at + 5), data = 0;
    if (type == 0x7B) break;
    if (type == 0x74) {
      data = get4(at + 7);
      size_t nameSize = get2(at + 26);
      std::string name((const char*)p + at + 32 + ((flags & 0x100) ? 8 : 0), nameSize);
      name = name.substr(0, name.find('\0'));
      if (data > 0 && (flags & 0xE0) != 0xE0 && p[at + 25] != 0x30)
        out.push_back(Stored{name.substr(name.rfind('\\') + 1), flags, p[at + head]});
    } else if (flags & 0x8000) {
      data = get4(at + 7);
    }
    at += head + data;
  }
  return out;
}

class M5Archives : public WithTestFrontEnd {
 protected:
  ScratchFolder scratch;

  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
    InitLeadByteTable();
  }

  int add(const std::string& archive, const AddOptions& options) {
    fs::path previous = fs::current_path();
    fs::current_path(scratch.path());
    int code = CreateArchive(archive, {"tree"}, options);
    fs::current_path(previous);
    return code;
  }

  // Extracts with the installer's driver into a fresh folder.
  int extract(const std::string& archive, const fs::path& dest) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    char before[NameSize];
    EXPECT_TRUE(PlatGetCurrentDir(before, sizeof before));
    EXPECT_TRUE(PlatSetCurrentDir(Utf8Of(dest).c_str()));
    bool completed = ExtractArchive(archive.c_str(), false);
    int code = completed ? Errors.exitCode : FinishFatalFailure();
    EXPECT_TRUE(PlatSetCurrentDir(before));
    return code;
  }
};

TEST_F(M5Archives, EachFileByItsCoderAndSolidStreamsThatChangeCoder) {
  // Named so that they are added in this order: two texts, two binaries,
  // text again, and small x86 code (filtered) last.
  const std::pair<const char*, std::string> files[] = {
      {"1.txt", Text(90000, 11)},     {"2.txt", Text(70000, 12)},  {"3.bin", Pieces(100000, 13)},
      {"4.bin", Pieces(90000, 14)},   {"5.txt", Text(60000, 15)},  {"6.exe", OwnCode(120000)},
  };
  for (const auto& f : files) WriteFile(scratch.path() / "tree" / f.first, f.second);
  struct Case {
    const char* name;
    int method;
    unsigned ppmOrder;
    bool solid;
  } cases[] = {{"-m5", 5, 0, false}, {"-m5 -s", 5, 0, true}, {"-mppm", 5, 6, false}, {"-mppm -s", 5, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AddOptions options;
    options.method = c.method;
    options.ppmOrder = c.ppmOrder;
    options.solid = c.solid;
    std::string archive = Utf8Of(scratch.path() / "m5.kaz");
    ASSERT_EQ(add(archive, options), 0);
    std::vector<Stored> entries = CompressedEntries(ScratchFolder::Read(archive));
    ASSERT_EQ(entries.size(), 6u);
    // A PPM entry always starts with a PPM block header (bit 7), a fresh
    // LZ entry with an LZ one (bit 7 clear); a solid LZ entry may start
    // with the tables of the one before, so its coder is its stream's.
    std::vector<bool> ppm(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      const Stored& e = entries[i];
      SCOPED_TRACE(e.name);
      bool continues = (e.flags & 0x10) != 0;
      ASSERT_TRUE(!continues || (c.solid && i > 0));
      ppm[i] = continues ? ppm[i - 1] : (e.firstByte & 0x80) != 0;
      if (ppm[i]) {
        // Bit 5: the model restarts, as every stream's first PPM block must.
        EXPECT_TRUE(e.firstByte & 0x80);
        EXPECT_EQ((e.firstByte & 0x20) != 0, !continues);
      }
      if (c.ppmOrder) {
        EXPECT_TRUE(ppm[i]);
        EXPECT_EQ(continues, c.solid && i > 0);
        continue;
      }
      if (e.name.find(".txt") != std::string::npos) {
        EXPECT_TRUE(ppm[i]);
      }
      if (e.name.find(".bin") != std::string::npos) {
        EXPECT_FALSE(ppm[i]);
      }
      // In a solid stream a fresh start only where the coder changes.
      if (c.solid && i > 0) {
        EXPECT_EQ(continues, ppm[i] == ppm[i - 1]);
      }
    }
    fs::path dest = scratch.path() / "dest";
    ASSERT_EQ(extract(archive, dest), 0);
    for (const auto& f : files) EXPECT_TRUE(ScratchFolder::Read(Utf8Of(dest / "tree" / f.first)) == f.second) << f.first;
  }
}

// One file of text and binary stretches side by side (a document with
// embedded data, an installer payload): LZ with the text through PPM beats
// both coders alone, and the stream switching between them inside the entry
// (and on into solid entries after it) extracts again.
std::string TextAndCode() {
  const size_t R = 128 << 10;
  return Text(R, 21) + OwnCode(R) + Text(R, 22) + Pieces(R, 23) + Text(R, 24) + OwnCode(R + 5000).substr(R);
}

TEST(ChooseCoder, TextBesideCodeGoesThroughPpmInAnLzEntry) {
  std::string data = TextAndCode();
  CoderChoice got = Choose(data, nullptr);
  EXPECT_EQ(got.ppmOrder, 0u);
  EXPECT_EQ(got.textPpmOrder, 16u);
  EXPECT_LT(got.regionBytes, got.lzBytes);
  EXPECT_LT(got.regionBytes, got.ppmBytes);
  // Text alone or code alone is not split.
  EXPECT_EQ(Choose(Text(300000, 25), nullptr).regionBytes, 0u);
  EXPECT_EQ(Choose(Pieces(300000, 26), nullptr).regionBytes, 0u);
}

TEST_F(M5Archives, TextAndCodeInOneFileSwitchCoders) {
  const std::pair<const char*, std::string> files[] = {
      {"1.txt", Text(90000, 31)}, {"2.dat", TextAndCode()}, {"3.bin", Pieces(100000, 32)}, {"4.dat", TextAndCode()},
      {"5.txt", Text(70000, 33)},
  };
  for (const auto& f : files) WriteFile(scratch.path() / "tree" / f.first, f.second);
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "-m5 -s" : "-m5");
    AddOptions options;
    options.method = 5;
    options.solid = solid;
    std::string archive = Utf8Of(scratch.path() / "mixed.kaz");
    ASSERT_EQ(add(archive, options), 0);
    std::vector<Stored> entries = CompressedEntries(ScratchFolder::Read(archive));
    ASSERT_EQ(entries.size(), 5u);
    // The split file opens with text: a fresh entry's stream starts with
    // the PPM block header that restarts the model (the LZ side has
    // written nothing yet).
    if (!solid) {
      EXPECT_EQ(entries[1].firstByte & 0xA0, 0xA0);
      EXPECT_EQ(entries[3].firstByte & 0xA0, 0xA0);
    }
    fs::path dest = scratch.path() / "dest";
    ASSERT_EQ(extract(archive, dest), 0);
    for (const auto& f : files) EXPECT_TRUE(ScratchFolder::Read(Utf8Of(dest / "tree" / f.first)) == f.second) << f.first;
  }
}

}  // namespace
