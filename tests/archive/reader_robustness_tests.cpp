// Damaged archives: every truncation and thousands of seeded random byte
// changes of a small archive are walked the way the installer walks them.
// Each walk must end with a defined result and exit code, within a bounded
// number of steps, and (in the sanitizer build) without a single invalid
// memory access; read from memory, each must see what it sees in the file.
#include <random>

#include "archive_test_util.h"

namespace {

const int StepLimit = 10000;

Bytes SampleArchive() {
  ArchiveWriter w;
  const uint8_t module[40] = {'M', 'Z'};
  w.writeRaw(module, sizeof module);
  StartArchive(w);
  ServiceOptions other;
  other.name = "XYZ";
  other.serviceData = {1, 2, 3, 4};
  w.addService(other, Bytes{5, 6, 7});
  w.addComment("Title=Robust\nSilent=1\n");
  EntryOptions folder = FileEntry("docs");
  folder.folder = true;
  w.addEntry(folder, std::string());
  EntryOptions oem = FileEntry("docs/readme.txt");
  oem.modified.present = true;
  oem.modified.oddSecond = true;
  oem.modified.fraction = 1234567;
  w.addEntry(oem, std::string("read me first\n"));
  EntryOptions utf8 = FileEntry("docs/日本語.txt");
  utf8.created.present = true;
  utf8.created.dosTime = SomeDosTime;
  utf8.created.fraction = 99;
  w.addEntry(utf8, std::string(300, 'j'));
  EntryOptions packed = FileEntry("Ωmega файл.bin");
  packed.nameForm = NameForm::Packed;
  packed.largeSizes = true;
  w.addEntry(packed, std::string(64, '\x01'));
  w.addSkippedBlock(BlockAuthenticity, Bytes(4, 0), Bytes(16, 0));
  ServiceOptions utf16;
  utf16.attributes = CommentIsUtf16;
  w.addService(utf16, Bytes{'h', 0, 'i', 0});
  w.addEnd();
  return w.bytes();
}

// What a walk saw, in order: enough to tell two walks apart.
struct Trace {
  std::string text;
  void add(const char* what, uint64_t value) { text += std::string(what) + "=" + std::to_string(value) + " "; }
  void add(const char* what, const std::string& value) { text += std::string(what) + "=" + value + " "; }
};

class RobustnessTest : public ReaderTest {
 protected:
  // Opens and walks like the extraction driver; fetches the comment like
  // the installation start. Returns the number of steps. The same walk
  // over the archive held in memory must see exactly what it sees in the
  // file.
  int walk(const Bytes& bytes) {
    save(bytes);
    Trace fromFile, fromMemory;
    int steps = walk(bytes, false, &fromFile);
    walk(bytes, true, &fromMemory);
    EXPECT_EQ(fromFile.text, fromMemory.text);
    return steps;
  }

  int walk(const Bytes& bytes, bool inMemory, Trace* t) {
    TestUi.reset();
    TestUi.install();
    // A damaged archive header may announce encrypted headers: a password
    // is at hand, so that no prompt is left unanswered.
    char password[PasswordSize] = "p";
    ArchiveReader r;
    r.create(password);
    int steps = 0;
    bool opened = inMemory ? (r.openMemory(bytes.data(), (int64_t)bytes.size(), path.c_str()), true)
                           : r.openReporting(path.c_str(), nullptr);
    if (opened && r.checkArchive(true)) {
      t->add("start", r.startOffset);
      GrowableArray<uint8_t> text;
      t->add("comment", r.fetchComment(&text) ? std::string((const char*)text.data, (size_t)text.size) : "-");
      while (steps < StepLimit && r.readNextHeader() != 0) {
        steps++;
        t->add("type", r.currentType);
        t->add("at", (uint64_t)r.currentBlockPos);
        t->add("next", (uint64_t)r.nextBlockPos);
        if (r.currentType == BlockEntry) {
          r.normaliseAttributes();
          t->add("entry", r.entry.name);
          t->add("attributes", r.entry.attributes);
          t->add("folder", r.isDirectory());
          t->add("label", r.isVolumeLabel());
        } else if (r.currentType == BlockService) {
          GrowableArray<uint8_t> data;
          bool read = r.readServiceData(&data, nullptr);
          t->add("service", r.service.name);
          t->add("data", read ? std::string((const char*)data.data, (size_t)data.size) : "-");
        }
        r.skipBlock();
      }
      t->add("position", r.isOpen() ? (uint64_t)r.tell() : 0);
    }
    r.close();
    int code = Errors.exitCode;
    t->add("exit", (uint64_t)code);
    for (const std::string& e : errors()) t->add("error", e);
    EXPECT_TRUE(code == 0 || code == 1 || code == 3) << "exit code " << code;
    EXPECT_LT(steps, StepLimit);
    return steps;
  }
};

TEST_F(RobustnessTest, UndamagedSampleWalksCleanly) {
  Bytes bytes = SampleArchive();
  int steps = walk(bytes);
  EXPECT_EQ(steps, 9);  // two services, four entries, authenticity, comment, end
  EXPECT_EQ(Errors.exitCode, 0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(RobustnessTest, EveryTruncation) {
  Bytes bytes = SampleArchive();
  for (size_t size = 0; size < bytes.size(); size++) {
    SCOPED_TRACE(size);
    walk(Bytes(bytes.begin(), bytes.begin() + (long)size));
    if (HasFailure()) return;
  }
}

TEST_F(RobustnessTest, SeededRandomByteChanges) {
  Bytes original = SampleArchive();
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; round++) {
    Bytes bytes = original;
    int changes = 1 + (int)(random() % 4);
    for (int i = 0; i < changes; i++) {
      size_t at = random() % bytes.size();
      // Mostly plain byte values, sometimes the extremes a size field fears.
      uint32_t kind = random() % 4;
      bytes[at] = kind == 0 ? 0x00 : kind == 1 ? 0xFF : (uint8_t)random();
    }
    SCOPED_TRACE(round);
    walk(bytes);
    if (HasFailure()) return;
  }
}

}  // namespace
