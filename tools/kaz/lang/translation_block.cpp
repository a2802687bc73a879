/*
 * Turns a parsed language file into the text block a translated module carries, after checking it
 * against the module's own texts. CheckTranslation matches each line to the module's messages and
 * dialogs by place and English text, reports unknown, repeated, empty and placeholder-changing
 * lines, and lists every untranslated text. BuildTranslationBlock converts each line to the file's
 * code page, keys it with LocalizationKey and writes it as one hex-keyed, escaped line, then adds
 * dialog scales, the layout line and a NUL. Its result reflects only the errors it adds, not ones
 * already in the list.
 */
#include "kaz/lang/translation_block.h"

#include <stdio.h>

#include <map>

#include "format/localization_block.h"
#include "kaz/lang/code_page_text.h"
#include "support/localization.h"

namespace {

std::string Where(const std::string& name, int line) { return name + ":" + std::to_string(line) + ": "; }

// Messages are filed under the MessageTable name; errors spell it out, while dialog resource names
// are shown as they stand.
std::string ShownWhere(const std::string& where) { return where == MessageTable ? "the message table" : where; }

// Line ends would end the block's line; a backslash would start an escape.
// Done on the converted bytes: in a double-byte code page a backslash byte
// may be the second half of a character, and is escaped all the same.
std::string Escaped(const std::string& bytes) {
  std::string out;
  // A backslash becomes two backslashes and a line feed the two characters \n; tabs and double
  // quotes pass through unchanged.
  for (char c : bytes) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Tab, line feed and carriage return are let through; every other C0 byte and DEL (0x7F) counts.
// Bytes from 0x80 up pass, so UTF-8 text is never flagged.
bool HasControlCharacters(const std::string& text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
  return false;
}

void AddLine(std::string* block, uint32_t key, const std::string& value) {
  char hex[16];
  snprintf(hex, sizeof hex, "%08x", key);
  *block += hex;
  *block += "=\"" + value + "\"\r\n";
}

}  // namespace

// Escapes more than Escaped, tabs and double quotes too, since the result is read back as a quoted
// language-file string: a"b gives "a\"b".
std::string QuotedText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

void CheckTranslation(const LanguageFile& file, const ModuleTexts& module, const std::string& name,
                      std::vector<std::string>* errors, std::vector<std::string>* missing) {
  // Place and English text of each accepted line, mapped to its line, so a second translation of
  // the same text in the same place can name the first.
  std::map<std::pair<std::string, std::string>, int> seen;
  for (const LanguageText& t : file.texts) {
    std::string at = Where(name, t.line);
    bool message = t.where == MessageTable;
    bool known = message ? ModuleHasMessage(module, t.english) : ModuleHasDialogText(module, t.where, t.english);
    // An unknown text is not recorded in seen, so a repeat of it is reported as unknown again
    // rather than as a duplicate.
    if (!known) {
      errors->push_back(at + ShownWhere(t.where) + " has no text " + QuotedText(t.english));
      continue;
    }
    auto first = seen.emplace(std::make_pair(t.where, t.english), t.line);
    if (!first.second) {
      errors->push_back(at + QuotedText(t.english) + " is translated on line " +
                        std::to_string(first.first->second) + " already");
      continue;
    }
    // Only message-table texts must keep the English text's % directives; dialog texts are checked
    // for emptiness alone.
    if (t.translation.empty())
      errors->push_back(at + "the translation of " + QuotedText(t.english) + " is empty");
    else if (message && !SameFormatDirectives(t.english.c_str(), t.translation.c_str()))
      errors->push_back(at + "the translation of " + QuotedText(t.english) +
                        " must have the same % placeholders in the same order");
  }
  // Every module text with no accepted line becomes a ready-to-edit line with an empty
  // translation, messages first, then dialogs in name order.
  for (const auto& m : module.messages)
    if (!seen.count(std::make_pair(std::string(MessageTable), m.second)))
      missing->push_back(std::string(MessageTable) + " " + QuotedText(m.second) + " = \"\"");
  for (const auto& d : module.dialogs)
    for (const std::string& text : d.second)
      if (!seen.count(std::make_pair(d.first, text)))
        missing->push_back(d.first + " " + QuotedText(text) + " = \"\"");
}

bool BuildTranslationBlock(const LanguageFile& file, const std::string& name, std::string* block,
                           std::vector<std::string>* errors) {
  // The list may already hold errors; success means this call added none.
  size_t errorsBefore = errors->size();
  uint8_t marker[LocalizationMarkerSize];
  GetLocalizationMarker(marker);
  // The raw marker bytes come first, then CR LF, so each text line starts on a line of its own.
  block->assign((const char*)marker, sizeof marker);
  *block += "\r\n";
  for (const LanguageText& t : file.texts) {
    std::string at = Where(name, t.line);
    if (HasControlCharacters(t.translation)) {
      errors->push_back(at + "the translation holds a control character (only \\n, \\r and \\t are allowed)");
      continue;
    }
    std::string english, translation;
    uint32_t bad = 0;
    // One bad value serves both conversions; it stays 0 when the failure is not about a character,
    // and that is reported as an unknown code page.
    if (!Utf8ToCodePage(t.english, file.codePage, &english, &bad) ||
        !Utf8ToCodePage(t.translation, file.codePage, &translation, &bad)) {
      char why[128];
      if (bad)
        snprintf(why, sizeof why, "the character U+%04X has no form in code page %d", (unsigned)bad, file.codePage);
      else
        snprintf(why, sizeof why, "code page %d is not known here", file.codePage);
      errors->push_back(at + why);
      continue;
    }
    bool message = t.where == MessageTable;
    // Keys are computed from the converted English, not the UTF-8 one, with the dialog's resource
    // name added for dialog texts.
    uint32_t key = message ? LocalizationKey(LocalizationMessagePrefix, nullptr, english.c_str())
                           : LocalizationKey(LocalizationDialogPrefix, t.where.c_str(), english.c_str());
    AddLine(block, key, Escaped(translation));
  }
  // A scale line is keyed by the dialog with an empty text and holds width*height, such as
  // 120*100.
  for (const DialogScale& s : file.scales)
    AddLine(block, LocalizationKey(LocalizationDialogPrefix, s.dialog.c_str(), ""),
            std::to_string(s.width) + "*" + std::to_string(s.height));
  if (file.rightToLeft)
    AddLine(block, LocalizationKey(LocalizationDialogPrefix, LocalizationLayoutName, LocalizationLayoutName),
            LocalizationRightToLeft);
  *block += '\0';
  // The size includes the marker and the closing NUL; a block that is too long is still returned
  // in full, with an error added.
  if (block->size() > LocalizationBlockLimit)
    errors->push_back(name + ": the translation makes a block of " + std::to_string(block->size()) +
                      " bytes; a module reads " + std::to_string((unsigned)LocalizationBlockLimit) + " at most");
  return errors->size() == errorsBefore;
}
