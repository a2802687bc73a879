// The translation block a translated module carries: keys, the block's
// lines, its search in the module's file, and the message hook.
#include <gtest/gtest.h>

#include <string>

#include "common/scratch_folder.h"
#include "format/archive_blocks.h"
#include "support/localization.h"
#include "support/localized_message.h"
#include "support/messages.h"
#include "support/reporting.h"

namespace {

const std::string Marker = "***messages**";

std::string ArchiveSignature() {
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  return std::string((const char*)signature, SignatureSize);
}

std::string KeyOf(char prefix, const char* dialog, const char* text) {
  char hex[9];
  snprintf(hex, sizeof hex, "%08x", LocalizationKey(prefix, dialog, text));
  return hex;
}

// Loads a block given as the module would read it; released after each test.
class Block : public testing::Test {
 protected:
  Localizer localizer;
  void TearDown() override { ReleaseLocalization(&localizer); }

  void use(const std::string& bytes) {
    ASSERT_TRUE(UseLocalizationBlock(&localizer, bytes.data(), bytes.size()));
  }
  std::string find(const std::string& key, size_t size = 256) {
    char out[1024];
    uint32_t value = (uint32_t)strtoul(key.c_str(), nullptr, 16);
    if (!FindTranslation(&localizer, value, out, size)) return "(none)";
    return out;
  }
};

TEST(LocalizationKey, FollowsTheExamples) {
  EXPECT_EQ(LocalizationKey('$', "STARTDLG", ""), 0x3478d231u);             // the dialog's size
  EXPECT_EQ(LocalizationKey('s', nullptr, "Not enough memory"), 0x009537bfu);  // message 107
  EXPECT_EQ(LocalizationKey('$', "STARTDLG", "Install"), 0x077e53dfu);       // a button
}

// What one entry line gives for a lookup of its key, written as the
// block's bytes (before unescaping).
struct LineCase {
  const char* label;
  std::string line;
  std::string expected;
};

TEST_F(Block, OneLine) {
  const std::string k = "0123abcd";
  const LineCase cases[] = {
      {"plain", k + "=\"Installieren\"", "Installieren"},
      {"text to the last quote", k + "=\"a \"quoted\" word\" trailing", "a \"quoted\" word"},
      {"escaped quote and closing quote", k + "=\"say \\\"hi\"", "say \"hi"},
      {"escapes", k + "=\"a\\nb\\rc\\td\\\\e\"", "a\nb\rc\td\\e"},
      {"a backslash before anything else stays", k + "=\"C:\\dir\\x\"", "C:\\dir\\x"},
      {"empty", k + "=\"\"", ""},
      {"upper-case key never matches", "0123ABCD=\"no\"", "(none)"},
      {"no closing quote", k + "=\"open", "(none)"},
      {"no quote after the equals sign", k + "=bare\"", "(none)"},
      {"short line", k + "=\"", "(none)"},
      {"key not at the line's start", " " + k + "=\"no\"", "(none)"},
      {"bad hex", "0123abcg=\"no\"", "(none)"},
  };
  for (const LineCase& c : cases) {
    use(Marker + "\r\n" + c.line + "\r\n");
    EXPECT_EQ(find(k), c.expected) << c.label;
  }
}

TEST_F(Block, LinesAndTheirEnds) {
  // CR, LF and both end lines; the first of two lines with one key counts;
  // the block ends at its first NUL.
  use(Marker + " anything\n11111111=\"one\"\r22222222=\"two\"\r\n\r\n22222222=\"second\"\n" +
      std::string("33333333=\"three\"\0" "44444444=\"after\"\n", 34));
  EXPECT_EQ(find("11111111"), "one");
  EXPECT_EQ(find("22222222"), "two");
  EXPECT_EQ(find("33333333"), "three");
  EXPECT_EQ(find("44444444"), "(none)");
  EXPECT_EQ(find("55555555"), "(none)");
  // A translation longer than the buffer is cut to fit.
  EXPECT_EQ(find("11111111", 3), "on");
  // A last line without a line end still counts.
  use("66666666=\"last\"");
  EXPECT_EQ(find("66666666"), "last");
}

TEST_F(Block, LocalizedTextFallsBackToTheSource) {
  use(Marker + "\r\n" + KeyOf('$', "STARTDLG", "Install") + "=\"Installieren\"\r\n");
  char out[32];
  LocalizedText(&localizer, '$', "STARTDLG", "Install", out, sizeof out);
  EXPECT_STREQ(out, "Installieren");
  LocalizedText(&localizer, '$', "LICENSEDLG", "Install", out, sizeof out);  // another dialog
  EXPECT_STREQ(out, "Install");
  char same[32] = "Install";
  LocalizedText(&localizer, '$', "STARTDLG", same, same, sizeof same);
  EXPECT_STREQ(same, "Installieren");
  Localizer none;
  LocalizedText(&none, '$', "STARTDLG", "Install", out, sizeof out);
  EXPECT_STREQ(out, "Install");
}

TEST_F(Block, DialogSizeAndLayout) {
  struct {
    const char* value;
    int32_t width, height;
  } cases[] = {
      {"120*110", 120, 110}, {"120", 100, 100},         {"*90", 0, 90},
      {"90*", 90, 0},        {"150 * 80", 150, 0},      {"99999999999999*7", LocalizationMaxPercent, 7},
  };
  for (const auto& c : cases) {
    use(Marker + "\n" + KeyOf('$', "STARTDLG", "") + "=\"" + c.value + "\"\n");
    int32_t width, height;
    LocalizedDialogScale(&localizer, "STARTDLG", &width, &height);
    EXPECT_EQ(width, c.width) << c.value;
    EXPECT_EQ(height, c.height) << c.value;
    LocalizedDialogScale(&localizer, "RENAMEDLG", &width, &height);
    EXPECT_EQ(width * 1000 + height, 100100) << "another dialog keeps its size";
  }
  use(Marker + "\n" + KeyOf('$', "LTR", "LTR") + "=\"RTL\"\n");
  EXPECT_TRUE(LocalizedRightToLeft(&localizer));
  use(Marker + "\n" + KeyOf('$', "LTR", "LTR") + "=\"rtl\"\n");
  EXPECT_FALSE(LocalizedRightToLeft(&localizer));
  use(Marker + "\n");
  EXPECT_FALSE(LocalizedRightToLeft(&localizer));
}

TEST(SameFormatDirectives, ComparesTheArgumentsAFormatTakes) {
  struct {
    const char* english;
    const char* translation;
    bool same;
  } cases[] = {
      {"Extracting %s", "Entpacke %s", true},
      {"No placeholder", "Kein Platzhalter", true},
      {"a %s and %d", "%s, then %d", true},
      {"%5.2s", "x %5.2s", true},
      {"Extracting %s", "Entpacke", false},      // one argument fewer: harmless, but not the text
      {"Extracting", "Entpacke %s", false},      // would read an argument that is not there
      {"%s", "%d", false},
      {"%s %d", "%d %s", false},                 // the order counts
      {"%s", "%-20s", false},
      {"%s", "%*s", false},                      // '*' takes an argument of its own
      {"%s", "%s%n", false},
      {"Done", "100%", false},                   // a lone '%' at the end
      {"Done", "100%%", false},                  // as a format "%", as a plain text "%%"
      {"%%", "%%", true},
      {"%s", "%%s", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameFormatDirectives(c.english, c.translation), c.same) << c.english << " | " << c.translation;
}

// The block inside a file, as in a module: found by the search, or not.
class ModuleFile : public testing::Test {
 protected:
  ScratchFolder scratch;
  Localizer localizer;
  void TearDown() override { ReleaseLocalization(&localizer); }

  std::string entry(const char* text) { return KeyOf('s', nullptr, "Not enough memory") + "=\"" + text + "\"\n"; }
  // Loads the file and tells the translation of message 107 ("" for none).
  std::string load(const std::string& bytes) {
    std::string path = scratch.file("module.exe");
    ScratchFolder::Write(path, bytes);
    if (!LoadLocalization(&localizer, path.c_str())) return "";
    char out[256];
    return FindTranslation(&localizer, LocalizationKey('s', nullptr, "Not enough memory"), out, sizeof out)
               ? out
               : "(none)";
  }
};

TEST_F(ModuleFile, TheSearch) {
  std::string code(20000, 'M');
  std::string block = Marker + "\r\n" + entry("Zu wenig Speicher");
  // The search's chunks start 8176 bytes apart and test their first 8177
  // positions; the last one it reaches starts at 63 * 8176.
  struct {
    const char* label;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"behind the code", code + block, "Zu wenig Speicher"},
      {"at the start", block, "Zu wenig Speicher"},
      {"across the first chunk's end", std::string(8190, 'M') + block, "Zu wenig Speicher"},
      {"at the last position of the first chunk", std::string(8176, 'M') + block, "Zu wenig Speicher"},
      {"at the last position searched", std::string(64 * 8176, 'M') + block, "Zu wenig Speicher"},
      {"beyond the search", std::string(64 * 8176 + 1, 'M') + block, ""},
      {"behind the archive", code + ArchiveSignature() + "archive" + block, ""},
      {"before the archive", code + block + std::string(1, '\0') + ArchiveSignature(), "Zu wenig Speicher"},
      {"cut marker", code + Marker.substr(0, 12) + "\n" + entry("x"), ""},
      {"no marker", code, ""},
      {"a file shorter than the overlap", Marker.substr(0, 10), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.bytes), c.expected) << c.label;
  EXPECT_FALSE(LoadLocalization(&localizer, scratch.file("missing.exe").c_str()));
  EXPECT_EQ(localizer.text, nullptr);
}

TEST_F(ModuleFile, DamagedBlocksAreReadSafely) {
  std::string code(1000, 'M');
  // 70 000 bytes without a NUL: the block stops 65536 bytes after the
  // marker's first byte, whatever line that cuts.
  std::string lines = Marker + "\n" + entry("first");
  while (lines.size() < 70000) lines += "0000000" + std::to_string(lines.size() % 10) + "=\"filler text\"\n";
  EXPECT_EQ(load(code + lines), "first");
  EXPECT_LE(localizer.length, 65536);
  // The last line, cut by the limit before its closing quote: it starts
  // 15 bytes before the limit.
  std::string cut = Marker + "\n" + std::string(65536 - 15 - Marker.size() - 2, 'x') + "\n" + entry("cut off here");
  EXPECT_EQ(load(code + cut), "(none)");
  // Escapes at the very end of the block, bytes of every value.
  std::string every = Marker + "\n";
  for (int b = 1; b < 256; b++) every += (char)b;
  EXPECT_EQ(load(code + every + "\\"), "(none)");
  EXPECT_EQ(load(code + Marker + "\n" + entry("ok") + "\\"), "ok");
}

// MessageText hands every text through the loaded block; a translation
// whose placeholders differ from the English text's is not used.
class TranslatedMessages : public testing::Test {
 protected:
  void TearDown() override { ReleaseLocalization(&Localization); }
};

TEST_F(TranslatedMessages, ThroughMessageText) {
  std::string block = Marker + "\n" + KeyOf('s', nullptr, "Extracting %s") + "=\"Entpacke %s\"\n" +
                      KeyOf('s', nullptr, "Cannot open %s") + "=\"%d kann nicht geoeffnet werden\"\n" +
                      KeyOf('s', nullptr, "Not enough memory") + "=\"" + std::string(400, 'z') + "\"\n";
  ASSERT_TRUE(UseLocalizationBlock(&Localization, block.data(), block.size()));
  EXPECT_STREQ(MessageText(MsgExtracting), "Entpacke %s");
  EXPECT_STREQ(MessageText(MsgCannotOpen), "Cannot open %s");
  EXPECT_STREQ(MessageText(MsgCrcFailed), "CRC failed in %s");  // no entry
  EXPECT_EQ(std::string(MessageText(MsgNotEnoughMemory)), std::string(MessageSize - 1, 'z'));
  // A translation cut inside a placeholder is not used either.
  block = Marker + "\n" + KeyOf('s', nullptr, "Extracting %s") + "=\"" + std::string(MessageSize - 2, 'e') + "%s\"\n";
  ASSERT_TRUE(UseLocalizationBlock(&Localization, block.data(), block.size()));
  EXPECT_STREQ(MessageText(MsgExtracting), "Extracting %s");
  EXPECT_STREQ(LocalizedMessage("Extracting %s"), "Extracting %s");
  ReleaseLocalization(&Localization);
  EXPECT_STREQ(MessageText(MsgExtracting), "Extracting %s");
}

}  // namespace
