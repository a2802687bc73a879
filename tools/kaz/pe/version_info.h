// A program's version resource: the fixed numbers (file and product
// version, flags, kind of file) and the strings Explorer shows (product
// and company name, description, copyright, ...), read from a module,
// changed from kaz a's --version-info text and written back.
//
// In the file it is a tree of nodes, each a 16-bit length, a value length,
// a type (1 text, 0 binary), a UTF-16 key and its value, every node and
// value starting on a 4-byte boundary: "VS_VERSION_INFO" holds the fixed
// numbers, "StringFileInfo" a table of strings per language,
// "VarFileInfo" the languages in a "Translation" value.
#pragma once
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace kazpe {

enum : size_t { FixedInfoWords = 13 };

struct VersionInfo {
  uint32_t fixed[FixedInfoWords];
  // Key of the string table: language and code page as 8 hex digits.
  std::u16string tableKey = u"040904B0";
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  std::vector<uint32_t> translations = {0x04B00409};  // language 0409, code page 1200 (UTF-16)
  VersionInfo();  // version 0.0.0.0 of an application, no strings
};

// The module's version resource. Only the first string table is kept.
bool ParseVersionResource(const std::vector<uint8_t>& data, VersionInfo* info, std::string* why);
// False when the strings make it larger than the 64 KiB a node can hold.
bool BuildVersionResource(const VersionInfo& info, std::vector<uint8_t>* out, std::string* why);

// Sets the strings of "Name=value;Name=value" (UTF-8; "\;" is a semicolon
// and "\\" a backslash in a value). FileVersion and ProductVersion must
// begin with one to four numbers joined by dots ("1.2.3.4", "2.0 beta"):
// the fixed numbers are taken from them. False, with the reason, for an
// unknown name, a malformed pair, a value too long or a version without
// numbers.
bool ApplyVersionText(const std::string& text, VersionInfo* info, std::string* why);

// The string a table holds under key, or nullptr.
const std::u16string* FindVersionString(const VersionInfo& info, const std::u16string& key);

}  // namespace kazpe
