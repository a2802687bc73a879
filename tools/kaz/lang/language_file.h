// The language file a translator writes for kaz sfx-lang: UTF-8 text, one
// line per text, keyed by where the text is shown and its English form.
//
//   # a comment                        (blank lines and comments are skipped)
//   codepage 1255                      the module's ANSI code page (1252 when absent)
//   layout rtl                         mirrored dialogs (right to left); ltr is the default
//   size STARTDLG 120 110              a dialog this much wider and taller, in percent
//   message "Not enough memory" = "Nicht genug Arbeitsspeicher"
//   STARTDLG "Install" = "Installieren"
//
// A text is written in double quotes, where \n is a line feed, and \r, \t,
// \" and \\ are what they are in C. "message" names the message table; a dialog is
// named by its template (STARTDLG, LICENSEDLG, GETPASSWORD1, ASKNEXTVOL,
// REPLACEFILEDLG, RENAMEDLG), its caption included.
#pragma once
#include <string>
#include <vector>

struct LanguageText {
  int line;
  std::string where;  // "message" or a dialog's name
  std::string english, translation;  // UTF-8
};

struct DialogScale {
  int line;
  std::string dialog;
  int width, height;  // percent
};

struct LanguageFile {
  int codePage = 1252;
  bool rightToLeft = false;
  std::vector<DialogScale> scales;
  std::vector<LanguageText> texts;
};

const char* const MessageTable = "message";

// Reads the file's text (name for the messages). Each line that cannot be
// read adds "name:line: why" to errors; the rest is still read.
void ParseLanguageFile(const std::string& text, const std::string& name, LanguageFile* file,
                       std::vector<std::string>* errors);
