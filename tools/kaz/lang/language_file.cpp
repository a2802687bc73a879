/*
 * Reads a translator's language file into LanguageFile. ParseLanguageFile splits the text into
 * lines and hands each one to ParseLine. ParseLine picks the line's kind by its first word and
 * reads the rest with a LineReader. A line that fails adds one error message, and the following
 * lines are still read. Dialog sizes and texts accumulate in file order, each with its line
 * number.
 */
#include "kaz/lang/language_file.h"

#include <stdlib.h>

#include "format/localization_block.h"

namespace {

struct LineReader {
  const std::string& text;
  size_t at;

  void skipSpaces() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
  }
  bool atEnd() {
    skipSpaces();
    return at >= text.size();
  }
  std::string word() {
    skipSpaces();
    size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '"') at++;
    return text.substr(start, at - start);
  }
  bool literal(char c) {
    skipSpaces();
    if (at >= text.size() || text[at] != c) return false;
    at++;
    return true;
  }
  // A quoted text with its escapes; false when it is not there or not closed.
  bool quoted(std::string* out, std::string* why) {
    if (!literal('"')) {
      *why = "a text in double quotes is expected";
      return false;
    }
    out->clear();
    while (at < text.size()) {
      char c = text[at++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      // A backslash as the last character falls through to the message about the missing closing
      // quote.
      if (at >= text.size()) break;
      char e = text[at++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        default:
          *why = std::string("unknown escape \\") + e;
          return false;
      }
    }
    *why = "the text has no closing double quote";
    return false;
  }
};

bool IsDialogName(const std::string& word) {
  for (const char* name : LocalizedDialogNames)
    if (word == name) return true;
  return false;
}

// A whole decimal number in range.
bool Number(const std::string& word, int low, int high, int* value) {
  // At most six digits are allowed, so atoi cannot overflow; 0050 reads as 50.
  if (word.empty() || word.size() > 6 || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *value = atoi(word.c_str());
  return *value >= low && *value <= high;
}

// One line; "" when it was read, else why not.
std::string ParseLine(const std::string& line, int number, LanguageFile* file) {
  LineReader r{line, 0};
  // atEnd has already moved past leading blanks, so line[r.at] is the first visible character, and
  // a blank line never reaches it.
  if (r.atEnd() || line[r.at] == '#') return std::string();
  std::string keyword = r.word();
  std::string why;
  if (keyword == "codepage") {
    if (!Number(r.word(), 1, 65535, &file->codePage)) return "codepage needs a code page number";
  } else if (keyword == "layout") {
    std::string direction = r.word();
    if (direction != "rtl" && direction != "ltr") return "layout is rtl or ltr";
    file->rightToLeft = direction == "rtl";
  } else if (keyword == "size") {
    DialogScale scale = {number, r.word(), 0, 0};
    // The dialog's name is checked before its numbers, so a misspelt name gets the message that
    // spells out the expected form.
    if (!IsDialogName(scale.dialog)) return "size needs a dialog's name, then width and height in percent";
    if (!Number(r.word(), 50, 400, &scale.width) || !Number(r.word(), 50, 400, &scale.height))
      return "a dialog's width and height are percentages from 50 to 400";
    file->scales.push_back(scale);
  } else if (keyword == MessageTable || IsDialogName(keyword)) {
    LanguageText text = {number, keyword, std::string(), std::string()};
    if (!r.quoted(&text.english, &why)) return why;
    if (!r.literal('=')) return "'=' is expected after the English text";
    if (!r.quoted(&text.translation, &why)) return why;
    file->texts.push_back(text);
  } else {
    return "unknown word " + keyword + " (message, a dialog's name, codepage, layout or size)";
  }
  if (!r.atEnd()) return "unexpected text at the end of the line";
  return std::string();
}

}  // namespace

void ParseLanguageFile(const std::string& text, const std::string& name, LanguageFile* file,
                       std::vector<std::string>* errors) {
  size_t at = 0;
  // These three bytes at the start are skipped so that the first keyword is not read with them
  // attached.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;  // a byte-order mark
  for (int number = 1; at < text.size(); number++) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // A CR before the line feed is dropped, so files with Windows line ends read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string why = ParseLine(line, number, file);
    if (!why.empty()) errors->push_back(name + ":" + std::to_string(number) + ": " + why);
    at = end + 1;
  }
}
