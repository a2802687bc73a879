// kaz sfx-lang: the module's texts read from its resources, the language
// file, the block it writes (read back by the module's own reader), the
// translated module, and the translations shipped in lang/.
#include <fstream>
#include <map>
#include <sstream>

#include "archive/archive_reader.h"
#include "kaz/cli/cmd_add.h"
#include "kaz/cli/cmd_lang.h"
#include "kaz/lang/language_file.h"
#include "kaz/lang/module_texts.h"
#include "kaz/lang/translation_block.h"
#include "kaz_test_util.h"
#include "support/localization.h"

namespace {

// ------------------------------------------------------------ a module

// Little-endian pieces of a file being built.
struct Bytes {
  // The bytes built so far; put32 patches places in it that were written earlier.
  std::string data;
  void u8(uint32_t v) { data += (char)v; }
  // Low byte first, as every multi-byte value here.
  void u16(uint32_t v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  // Each ASCII character becomes one UTF-16 code unit, ended by a zero unit.
  void text(const std::string& ascii) {
    for (char c : ascii) u16((uint8_t)c);
    u16(0);
  }
  // Pads with zero bytes up to the next multiple of n.
  void align(size_t n) {
    while (data.size() % n) u8(0);
  }
  // Overwrites four bytes already written, for offsets known only after later data is placed.
  void put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) data[at + i] = (char)(v >> (8 * i));
  }
};

struct TestDialog {
  std::string name, caption;
  // The first text of a dialog's list in ModuleTexts is its caption, followed by the control
  // texts.
  std::vector<std::string> controls;  // "" for a control without text
};

// An extended dialog template with a font; each control a static with its text.
std::string DialogTemplate(const TestDialog& d) {
  Bytes t;
  // Extended template header: version 1, signature 0xFFFF, help id, extended style, style with
  // only DS_SETFONT, then the control count.
  t.u16(1), t.u16(0xFFFF), t.u32(0), t.u32(0), t.u32(0x40 /* DS_SETFONT */), t.u16((uint32_t)d.controls.size());
  t.u16(0), t.u16(0), t.u16(100), t.u16(50);
  t.u16(0), t.u16(0), t.text(d.caption);  // no menu, the standard class
  // Font block: point size 8, weight 400, not italic, character set 1, then the face name.
  t.u16(8), t.u16(400), t.u8(0), t.u8(1), t.text("MS Shell Dlg");
  for (size_t i = 0; i < d.controls.size(); i++) {
    // Every extended control record starts on a four-byte boundary.
    t.align(4);
    // Help id, extended style, style WS_CHILD|WS_VISIBLE, position and size, then the control id
    // 100 plus its index.
    t.u32(0), t.u32(0), t.u32(0x50000000), t.u16(1), t.u16(1), t.u16(10), t.u16(8), t.u32(100 + (uint32_t)i);
    t.u16(0xFFFF), t.u16(0x0082);  // the static class by number
    // A control without text has a single zero unit in place of its title.
    if (d.controls[i].empty())
      t.u16(0);
    else
      t.text(d.controls[i]);
    t.u16(0);  // no creation data
  }
  return t.data;
}

// A 64-bit Windows program of one resource section: the dialogs under their
// names and the string table.
std::string TestModule(const std::vector<TestDialog>& dialogs, const std::map<int, std::string>& messages) {
  // The one section lies at RVA 0x1000 and file offset 0x200; the headers are padded to exactly
  // 0x200 bytes.
  const uint32_t SectionRva = 0x1000, SectionFile = 0x200;
  // The resource tree: root -> type -> name or id -> language -> data.
  std::map<int, std::string> blocks;  // string table blocks by block id
  for (const auto& m : messages) {
    // A string table block holds ids 16 apart from block number minus one: id 101 falls in block 7
    // (ids 96 to 111), 150 in block 10.
    int block = m.first / 16 + 1;
    if (!blocks.count(block)) blocks[block] = std::string();
  }
  for (auto& b : blocks) {
    Bytes s;
    // Each block holds 16 counted strings, a length and then UTF-16 units without a terminator;
    // ids with no message get length zero.
    for (int i = 0; i < 16; i++) {
      auto m = messages.find((b.first - 1) * 16 + i);
      std::string text = m == messages.end() ? std::string() : m->second;
      s.u16((uint32_t)text.size());
      for (char c : text) s.u16((uint8_t)c);
    }
    b.second = s.data;
  }
  struct Leaf {
    bool named;
    std::string name;
    uint32_t id;
    std::string data;
  };
  std::vector<Leaf> dialogLeaves, stringLeaves;
  // Dialogs are named leaves, string blocks numbered ones.
  for (const TestDialog& d : dialogs) dialogLeaves.push_back({true, d.name, 0, DialogTemplate(d)});
  for (const auto& b : blocks) stringLeaves.push_back({false, "", (uint32_t)b.first, b.second});

  Bytes r;
  // Each leaf gets its own language directory and data entry, indexed by k in the order the leaves
  // are placed.
  size_t leafCount = dialogLeaves.size() + stringLeaves.size();
  // Directories first, at fixed places; their targets are filled in after.
  auto directory = [&](uint32_t named, uint32_t ids) {
    size_t at = r.data.size();
    r.u32(0), r.u32(0), r.u16(0), r.u16(0), r.u16(named), r.u16(ids);
    for (uint32_t i = 0; i < named + ids; i++) r.u32(0), r.u32(0);
    return at;
  };
  // The root has two numbered entries: the dialog type and the string table type.
  size_t root = directory(0, 2);
  size_t dialogDir = directory((uint32_t)dialogLeaves.size(), 0);
  size_t stringDir = directory(0, (uint32_t)stringLeaves.size());
  std::vector<size_t> languageDirs;
  for (size_t i = 0; i < leafCount; i++) languageDirs.push_back(directory(0, 1));
  std::vector<size_t> dataEntries;
  for (size_t i = 0; i < leafCount; i++) {
    dataEntries.push_back(r.data.size());
    r.u32(0), r.u32(0), r.u32(0), r.u32(0);
  }
  // Type 5 is dialogs and type 6 string tables; the high bit marks an offset to a subdirectory
  // rather than to data.
  r.put32(root + 16, 5), r.put32(root + 20, 0x80000000u | (uint32_t)dialogDir);
  r.put32(root + 24, 6), r.put32(root + 28, 0x80000000u | (uint32_t)stringDir);
  size_t k = 0;
  // Dialogs are placed before string blocks, the same order in which languageDirs and dataEntries
  // were allocated, so k matches them.
  auto place = [&](size_t dir, size_t slot, const Leaf& leaf) {
    size_t entry = dir + 16 + slot * 8;
    if (leaf.named) {
      r.align(2);
      // A named entry points, with the high bit set, to the name as a count followed by UTF-16
      // units, placed on a two-byte boundary.
      r.put32(entry, 0x80000000u | (uint32_t)r.data.size());
      r.u16((uint32_t)leaf.name.size());
      for (char c : leaf.name) r.u16((uint8_t)c);
    } else {
      r.put32(entry, leaf.id);
    }
    r.put32(entry + 4, 0x80000000u | (uint32_t)languageDirs[k]);
    // Each leaf has one language, 0x409, whose entry points to the data entry with the high bit
    // clear.
    r.put32(languageDirs[k] + 16, 0x409), r.put32(languageDirs[k] + 20, (uint32_t)dataEntries[k]);
    r.align(4);
    // A data entry holds the data's RVA, the section's RVA plus its offset in the section, and
    // then its size.
    r.put32(dataEntries[k], SectionRva + (uint32_t)r.data.size());
    r.put32(dataEntries[k] + 4, (uint32_t)leaf.data.size());
    r.data += leaf.data;
    k++;
  };
  for (size_t i = 0; i < dialogLeaves.size(); i++) place(dialogDir, i, dialogLeaves[i]);
  for (size_t i = 0; i < stringLeaves.size(); i++) place(stringDir, i, stringLeaves[i]);
  // Together with the alignment after it, this leaves at least the last 0x40 bytes of the file
  // zero inside the section, where marked.exe writes its marker.
  r.data.append(0x40, '\0');  // padding, where a test puts bytes of its own
  r.align(0x200);

  Bytes m;
  // DOS header: MZ, then at 0x3C the offset 0x40 of the PE signature.
  m.u16(0x5A4D);
  while (m.data.size() < 0x3C) m.u8(0);
  m.u32(0x40);
  m.u32(0x00004550);
  // File header: AMD64, one section, optional header of 240 bytes (112 fixed plus 16 directories
  // of 8), executable and large-address-aware.
  m.u16(0x8664), m.u16(1), m.u32(0), m.u32(0), m.u32(0), m.u16(240), m.u16(0x22);
  size_t optional = m.data.size();
  // PE32+ magic; zeros up to offset 108, the count of data directories.
  m.u16(0x20B);
  while (m.data.size() < optional + 108) m.u8(0);
  m.u32(16);
  for (int i = 0; i < 16; i++) {
    // Directory 2 is the resource table, covering the whole section.
    m.u32(i == 2 ? SectionRva : 0);
    m.u32(i == 2 ? (uint32_t)r.data.size() : 0);
  }
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  m.data.append(name, 8);
  // Section header: virtual size, RVA, raw size and raw file offset; its raw data ends exactly at
  // the file's end.
  m.u32((uint32_t)r.data.size()), m.u32(SectionRva), m.u32((uint32_t)r.data.size()), m.u32(SectionFile);
  // Characteristics: initialized data, readable.
  m.u32(0), m.u32(0), m.u16(0), m.u16(0), m.u32(0x40000040);
  while (m.data.size() < SectionFile) m.u8(0);
  return m.data + r.data;
}

const std::vector<TestDialog> Dialogs = {
    {"STARTDLG", "Setup", {"", "Install", "Cancel"}},
    {"RENAMEDLG", "Rename", {"to", "OK"}},
};
const std::map<int, std::string> Messages = {
    {101, "Extracting %s"}, {107, "Not enough memory"}, {127, "Errors\nLook"}, {150, "<b>Help</b>"}};

// The control of STARTDLG without text is left out of its list, and imageEnd is where the last
// section's raw data ends.
TEST(ModuleTexts, FromTheResources) {
  std::string module = TestModule(Dialogs, Messages);
  ModuleTexts texts;
  std::string why;
  ASSERT_TRUE(ReadModuleTexts(module, &texts, &why)) << why;
  EXPECT_EQ(texts.messages, Messages);
  ASSERT_EQ(texts.dialogs.size(), 2u);
  EXPECT_EQ(texts.dialogs["STARTDLG"], (std::vector<std::string>{"Setup", "Install", "Cancel"}));
  EXPECT_EQ(texts.dialogs["RENAMEDLG"], (std::vector<std::string>{"Rename", "to", "OK"}));
  EXPECT_EQ(texts.imageEnd, module.size());
  EXPECT_TRUE(ModuleHasDialogText(texts, "STARTDLG", "Install"));
  EXPECT_FALSE(ModuleHasDialogText(texts, "RENAMEDLG", "Install"));
  EXPECT_TRUE(ModuleHasMessage(texts, "Errors\nLook"));
}

TEST(ModuleTexts, RefusesWhatIsNoModule) {
  std::string module = TestModule(Dialogs, Messages);
  // Empty input, a bare MZ, a script, only the headers, the section cut 8 bytes short, and the PE
  // signature replaced by NE.
  const std::string cases[] = {
      "", "MZ", "#!/bin/sh\n", module.substr(0, 0x100), module.substr(0, module.size() - 8),
      std::string(module).replace(0x40, 2, "NE"),
  };
  for (const std::string& bytes : cases) {
    ModuleTexts texts;
    std::string why;
    EXPECT_FALSE(ReadModuleTexts(bytes, &texts, &why)) << bytes.size();
    EXPECT_FALSE(why.empty());
  }
  // Damage anywhere in the resources is refused or read within bounds.
  for (size_t at = 0x200; at < module.size(); at += 3) {
    std::string damaged = module;
    damaged[at] = (char)(damaged[at] ^ 0xA5);
    ModuleTexts texts;
    std::string why;
    ReadModuleTexts(damaged, &texts, &why);
  }
}

// ------------------------------------------------------------ the language file

LanguageFile Parse(const std::string& text, std::vector<std::string>* errors) {
  LanguageFile file;
  // The name t.lang starts every error as t.lang:N.
  ParseLanguageFile(text, "t.lang", &file, errors);
  return file;
}

TEST(LanguageFile, Lines) {
  std::vector<std::string> errors;
  LanguageFile file = Parse(
      "\xEF\xBB\xBF# a comment\r\n"
      "\n"
      "codepage 1255\n"
      "layout rtl\n"
      "size STARTDLG 120 110\n"
      "  message \"Errors\\nLook\" = \"Fehler\\nSiehe \\\"Liste\\\" \\\\ \\t\"\n"
      "STARTDLG \"Install\"=\"Installieren\"\n",
      &errors);
  EXPECT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(file.codePage, 1255);
  EXPECT_TRUE(file.rightToLeft);
  ASSERT_EQ(file.scales.size(), 1u);
  EXPECT_EQ(file.scales[0].dialog + " " + std::to_string(file.scales[0].width) + " " +
                std::to_string(file.scales[0].height),
            "STARTDLG 120 110");
  ASSERT_EQ(file.texts.size(), 2u);
  EXPECT_EQ(file.texts[0].line, 6);
  EXPECT_EQ(file.texts[0].where, "message");
  EXPECT_EQ(file.texts[0].english, "Errors\nLook");
  EXPECT_EQ(file.texts[0].translation, "Fehler\nSiehe \"Liste\" \\ \t");
  EXPECT_EQ(file.texts[1].where + "|" + file.texts[1].english + "|" + file.texts[1].translation,
            "STARTDLG|Install|Installieren");
}

TEST(LanguageFile, LinesThatCannotBeRead) {
  // Each line is refused while parsing, before any module is read; dialog names such as MAINDLG or
  // NODLG are refused here too.
  const char* cases[] = {
      "STARTDLG Install = \"x\"",         "STARTDLG \"Install\" \"x\"",     "STARTDLG \"Install\" = \"x",
      "STARTDLG \"Install\" = \"x\" y",   "STARTDLG \"In\\qstall\" = \"x\"", "MAINDLG \"Install\" = \"x\"",
      "codepage",                         "codepage 12x",                    "layout up",
      "size STARTDLG 120",                "size STARTDLG 10 100",            "size NODLG 120 110",
      "translate \"a\" = \"b\"",
  };
  for (const char* line : cases) {
    std::vector<std::string> errors;
    Parse(std::string("# first\n") + line + "\n", &errors);
    ASSERT_EQ(errors.size(), 1u) << line;
    EXPECT_EQ(errors[0].compare(0, 8, "t.lang:2"), 0) << errors[0];
  }
}

// ------------------------------------------------------------ checks and block

ModuleTexts Texts() {
  ModuleTexts texts;
  std::string why;
  EXPECT_TRUE(ReadModuleTexts(TestModule(Dialogs, Messages), &texts, &why)) << why;
  return texts;
}

TEST(CheckTranslation, AgainstTheModulesTexts) {
  std::vector<std::string> errors, missing;
  // Each faulty line is numbered in its trailing comment.
  LanguageFile file = Parse(
      "message \"Extracting %s\" = \"Entpacke %s\"\n"
      "message \"Extracting %s\" = \"Nochmal %s\"\n"        // 2: twice
      "message \"Not enough memory\" = \"%s fehlt\"\n"      // 3: a placeholder more
      "message \"Installing\" = \"Installiere\"\n"          // 4: no such message
      "RENAMEDLG \"Install\" = \"Installieren\"\n"          // 5: in another dialog
      "STARTDLG \"Cancel\" = \"\"\n"                        // 6: empty
      "STARTDLG \"Install\" = \"Installieren\"\n",
      &errors);
  ASSERT_TRUE(errors.empty());
  CheckTranslation(file, Texts(), "t.lang", &errors, &missing);
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_EQ(errors[0], "t.lang:2: \"Extracting %s\" is translated on line 1 already");
  EXPECT_EQ(errors[1], "t.lang:3: the translation of \"Not enough memory\" must have the same % placeholders in the same order");
  EXPECT_EQ(errors[2], "t.lang:4: the message table has no text \"Installing\"");
  EXPECT_EQ(errors[3], "t.lang:5: RENAMEDLG has no text \"Install\"");
  EXPECT_EQ(errors[4], "t.lang:6: the translation of \"Cancel\" is empty");
  EXPECT_EQ(missing, (std::vector<std::string>{"message \"Errors\\nLook\" = \"\"", "message \"<b>Help</b>\" = \"\"",
                                               "RENAMEDLG \"Rename\" = \"\"", "RENAMEDLG \"to\" = \"\"",
                                               "RENAMEDLG \"OK\" = \"\"", "STARTDLG \"Setup\" = \"\""}));
}

// What the module's reader finds in the block kaz writes.
class WrittenBlock : public testing::Test {
 protected:
  // Holds the loaded block; TearDown releases it after each test.
  Localizer localizer;
  void TearDown() override { ReleaseLocalization(&localizer); }

  bool build(const std::string& text, std::vector<std::string>* errors) {
    LanguageFile file = Parse(text, errors);
    std::string block;
    bool built = BuildTranslationBlock(file, "t.lang", &block, errors);
    // Only a block that was built is handed to the module's reader.
    if (built) UseLocalizationBlock(&localizer, block.data(), block.size());
    return built;
  }
  std::string message(const std::string& english) {
    char out[256];
    // Kind 's' with no dialog looks the text up among messages.
    LocalizedText(&localizer, 's', nullptr, english.c_str(), out, sizeof out);
    return out;
  }
};

TEST_F(WrittenBlock, ReadBackByTheModule) {
  std::vector<std::string> errors;
  ASSERT_TRUE(build("message \"Errors\\nLook\" = \"Fehler \\\"hier\\\"\\r\\nC:\\\\Pfad\\\\ \\\\n\\tEnde\"\n"
                    "message \"Not enough memory\" = \"Zu wenig Speicher f\xC3\xBCr \\\"x\\\"\"\n"
                    "STARTDLG \"Install\" = \"Installieren\"\n"
                    "size STARTDLG 120 110\nlayout rtl\n",
                    &errors));
  // Decoded \r\n pairs and backslashes come through as bytes; \\n stays a backslash followed by n.
  EXPECT_EQ(message("Errors\nLook"), "Fehler \"hier\"\r\nC:\\Pfad\\ \\n\tEnde");
  // Without a codepage line the block uses 1252, where ü is the single byte 0xFC.
  EXPECT_EQ(message("Not enough memory"), "Zu wenig Speicher f\xFCr \"x\"");  // code page 1252
  char out[64];
  LocalizedText(&localizer, '$', "STARTDLG", "Install", out, sizeof out);
  EXPECT_STREQ(out, "Installieren");
  int32_t width, height;
  LocalizedDialogScale(&localizer, "STARTDLG", &width, &height);
  // Width and height compared in one number.
  EXPECT_EQ(width * 1000 + height, 120110);
  EXPECT_TRUE(LocalizedRightToLeft(&localizer));
}

TEST_F(WrittenBlock, CodePages) {
  std::vector<std::string> errors;
  // Code page 1255 stores each Hebrew letter as one byte.
  ASSERT_TRUE(build("codepage 1255\nmessage \"Error\" = \"\xD7\xA9\xD7\x92\xD7\x99\xD7\x90\xD7\x94\"\n", &errors));
  EXPECT_EQ(message("Error"), "\xF9\xE2\xE9\xE0\xE4");
  // Hebrew has no form in the Western code page: refused, with the character.
  errors.clear();
  EXPECT_FALSE(build("message \"Error\" = \"\xD7\xA9\"\n", &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "t.lang:1: the character U+05E9 has no form in code page 1252");
  errors.clear();
  // An unknown code page gives a single error.
  EXPECT_FALSE(build("codepage 7\nmessage \"Error\" = \"x\"\n", &errors));
  EXPECT_EQ(errors.size(), 1u);
}

TEST_F(WrittenBlock, Refused) {
  std::vector<std::string> errors;
  // A control character in a translation is refused.
  EXPECT_FALSE(build("message \"Error\" = \"bell\x07\"\n", &errors));
  EXPECT_EQ(errors.size(), 1u);
  errors.clear();
  std::string many;
  // 400 translations of 200 bytes each make about 80000 bytes, above the 65536 the module reads.
  for (int i = 0; i < 400; i++) many += "message \"Error\" = \"" + std::string(200, 'x') + "\"\n";
  EXPECT_FALSE(build(many, &errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("a module reads 65536 at most"), std::string::npos) << errors[0];
}

// ------------------------------------------------------------ the command

class SfxLang : public testing::Test {
 protected:
  ScratchFolder scratch;
  Localizer localizer;
  void TearDown() override { ReleaseLocalization(&localizer); }

  std::string path(const char* name) { return scratch.file(name); }
  void write(const char* name, const std::string& bytes) { ScratchFolder::Write(path(name), bytes); }
  std::string translationOf(const char* file, const char* english) {
    // Reads the block back from the file on disk, so a file without one gives a marker text
    // instead.
    if (!LoadLocalization(&localizer, path(file).c_str())) return "(no block)";
    char out[256];
    LocalizedText(&localizer, '$', "STARTDLG", english, out, sizeof out);
    return out;
  }
  static size_t Count(const std::string& bytes, const std::string& what) {
    size_t n = 0;
    // Counts overlapping matches, since the search goes on one byte after each hit.
    for (size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) n++;
    return n;
  }
};

// Translates every text of the test module, so TranslateModule reports nothing left English.
const char Complete[] =
    "STARTDLG \"Setup\" = \"Einrichtung\"\nSTARTDLG \"Install\" = \"Installieren\"\n"
    "STARTDLG \"Cancel\" = \"Abbrechen\"\nRENAMEDLG \"Rename\" = \"Umbenennen\"\nRENAMEDLG \"to\" = \"in\"\n"
    "RENAMEDLG \"OK\" = \"OK\"\nmessage \"Extracting %s\" = \"Entpacke %s\"\n"
    "message \"Not enough memory\" = \"Zu wenig Speicher\"\nmessage \"Errors\\nLook\" = \"Fehler\\nSiehe\"\n"
    "message \"<b>Help</b>\" = \"<b>Hilfe</b>\"\n";

TEST_F(SfxLang, WritesTheModuleWithItsBlock) {
  std::string module = TestModule(Dialogs, Messages);
  write("kazsfx.exe", module);
  write("de.lang", Complete);
  ASSERT_EQ(TranslateModule(path("kazsfx.exe"), path("de.lang"), path("de.exe")), 0);
  std::string translated = ScratchFolder::Read(path("de.exe"));
  // The block is appended: the module's own bytes are kept unchanged in front of it.
  EXPECT_EQ(translated.compare(0, module.size(), module), 0);
  EXPECT_EQ(translationOf("de.exe", "Install"), "Installieren");

  // Translated again: the new block replaces the old one.
  write("de2.lang", "STARTDLG \"Install\" = \"Los\"\n");
  // Exit code 1 means the file is still written with untranslated texts left English.
  EXPECT_EQ(TranslateModule(path("de.exe"), path("de2.lang"), path("de2.exe")), 1);  // texts left English
  std::string again = ScratchFolder::Read(path("de2.exe"));
  // One marker only: translating a translated module replaces its block rather than adding a
  // second.
  EXPECT_EQ(Count(again, "***messages**"), 1u);
  EXPECT_EQ(translationOf("de2.exe", "Install"), "Los");

  // kaz a --sfx takes the translated module as it is; the installer finds
  // both its archive and its translation.
  write("payload.txt", "payload");
  AddOptions options;
  options.sfxModule = path("de.exe");
  ASSERT_EQ(CreateArchive(path("setup.exe"), {path("payload.txt")}, options), 0);
  std::string installer = ScratchFolder::Read(path("setup.exe"));
  // The installer starts with the translated module as it is, and the archive begins right after
  // it.
  EXPECT_EQ(installer.compare(0, translated.size(), translated), 0);
  ArchiveReader reader;
  EXPECT_TRUE(reader.open(path("setup.exe").c_str(), nullptr));
  EXPECT_EQ(reader.startOffset, translated.size());
  EXPECT_EQ(translationOf("setup.exe", "Install"), "Installieren");
}

TEST_F(SfxLang, RefusesAndWritesNothing) {
  std::string module = TestModule(Dialogs, Messages);
  write("kazsfx.exe", module);
  write("bad.lang", "STARTDLG \"Instal\" = \"Installieren\"\n");
  write("de.lang", Complete);
  write("payload.txt", "payload");
  AddOptions options;
  options.sfxModule = path("kazsfx.exe");
  // setup.exe carries an archive after the module, so it is one of the refused inputs.
  ASSERT_EQ(CreateArchive(path("setup.exe"), {path("payload.txt")}, options), 0);
  write("appended.exe", module + "extra bytes");
  // The marker is written into the zero padding inside the module's section, not after the image.
  write("marked.exe", std::string(module).replace(module.size() - 0x20, 13, "***messages**"));
  struct {
    const char* label;
    const char* module;
    const char* language;
  } cases[] = {
      {"an unknown English text", "kazsfx.exe", "bad.lang"},
      {"an installer", "setup.exe", "de.lang"},
      {"something appended", "appended.exe", "de.lang"},
      {"the marker in the module's own bytes", "marked.exe", "de.lang"},
      {"no module", "missing.exe", "de.lang"},
      {"no language file", "kazsfx.exe", "missing.lang"},
      {"not a Windows program", "de.lang", "de.lang"},
  };
  for (const auto& c : cases) {
    // Exit code 2 for every refusal, and no output file is left behind.
    EXPECT_EQ(TranslateModule(path(c.module), path(c.language), path("out.exe")), 2) << c.label;
    EXPECT_FALSE(ScratchFolder::Exists(path("out.exe"))) << c.label;
  }
}

// ------------------------------------------------------------ lang/

#ifdef KAZ_SOURCE_DIR
std::string SourceFile(const std::string& name) {
  std::ifstream in(std::string(KAZ_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first text in double quotes on a line of the resource script ("" is
// a quote there); false without one.
bool QuotedOnLine(const std::string& line, std::string* text) {
  // Only the first quoted text on the line is read; a line without a closing quote gives false.
  size_t open = line.find('"');
  if (open == std::string::npos) return false;
  text->clear();
  for (size_t i = open + 1; i < line.size(); i++) {
    // A doubled quote stands for one quote, so "say ""hi""" yields say "hi".
    if (line[i] != '"') {
      *text += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '"') {
      *text += '"';
      i++;
    } else {
      return true;
    }
  }
  return false;
}

// The module's English texts from its sources: every message of
// message_texts.inc (the Windows form), every caption and control text of
// the dialogs in kazsfx.rc.
ModuleTexts SourceTexts() {
  ModuleTexts texts;
  std::istringstream inc(SourceFile("src/support/message_texts.inc"));
  std::string line;
  // Only one level of conditionals is followed: any #endif returns to Windows lines.
  bool windows = true;
  while (std::getline(inc, line)) {
    if (line.compare(0, 6, "#ifdef") == 0) windows = line.find("_WIN32") != std::string::npos;
    if (line.compare(0, 7, "#ifndef") == 0) windows = line.find("_WIN32") == std::string::npos;
    if (line.compare(0, 5, "#else") == 0) windows = !windows;
    if (line.compare(0, 6, "#endif") == 0) windows = true;
    if (!windows || line.compare(0, 12, "KAZ_MESSAGE(") != 0) continue;
    // The id is the number after KAZ_MESSAGE(, the text lies between the line's first and last
    // quotes.
    int id = atoi(line.c_str() + 12);
    std::string raw = line.substr(line.find('"') + 1);
    raw = raw.substr(0, raw.rfind('"'));
    std::string text;
    // Only the escapes \x22 and \n are decoded; every other character is copied as written.
    for (size_t i = 0; i < raw.size(); i++) {
      if (raw.compare(i, 4, "\\x22") == 0) {
        text += '"';
        i += 3;
      } else if (raw.compare(i, 2, "\\n") == 0) {
        text += '\n';
        i += 1;
      } else {
        text += raw[i];
      }
    }
    texts.messages[id] = text;
  }
  std::istringstream rc(SourceFile("src/resources/kazsfx.rc"));
  std::string dialog;
  bool inside = false;
  while (std::getline(rc, line)) {
    // Drops the CR of a CRLF line so that BEGIN and END compare equal.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t space = line.find(' ');
    if (line.find(" DIALOGEX ") != std::string::npos) {
      dialog = line.substr(0, space);
      // A dialog's entry is made even if it turns out to have no texts.
      texts.dialogs[dialog];
      continue;
    }
    if (dialog.empty()) continue;
    if (line == "BEGIN") inside = true;
    // END closes the dialog, so lines up to the next DIALOGEX line are skipped.
    if (line == "END") inside = false, dialog.clear();
    std::string text;
    bool caption = line.compare(0, 8, "CAPTION ") == 0;
    // The caption comes before BEGIN; FONT lines are skipped because they quote a face name, and
    // empty texts are dropped.
    if ((caption || inside) && line.compare(0, 5, "FONT ") != 0 && QuotedOnLine(line, &text) && !text.empty())
      texts.dialogs[dialog].push_back(text);
  }
  return texts;
}

TEST(ShippedTranslations, CoverEveryTextOfTheModule) {
  ModuleTexts texts = SourceTexts();
  // The reading of the sources, where it is least plain.
  ASSERT_GE(texts.messages.size(), 39u);
  EXPECT_EQ(texts.messages[104], "The file \"%s\" header is corrupt");
  EXPECT_EQ(texts.messages[131].substr(texts.messages[131].size() - 44), "reboot Windows and restart this installation");
  ASSERT_EQ(texts.dialogs.size(), 6u);
  ASSERT_EQ(texts.dialogs["STARTDLG"].size(), 6u);  // the caption and five controls
  EXPECT_EQ(texts.dialogs["ASKNEXTVOL"][3].substr(0, 45), "Insert a disk with this volume and press \"OK\"");
  for (const char* name : {"lang/de.txt", "lang/he.txt"}) {
    std::vector<std::string> errors, missing;
    LanguageFile file;
    // Each shipped file goes through parsing, the check against the module's texts and building
    // its block; every error and every missing text fails the test.
    ParseLanguageFile(SourceFile(name), name, &file, &errors);
    CheckTranslation(file, texts, name, &errors, &missing);
    std::string block;
    BuildTranslationBlock(file, name, &block, &errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    for (const std::string& m : missing) ADD_FAILURE() << name << " has no translation for " << m;
  }
}
#endif

}  // namespace
