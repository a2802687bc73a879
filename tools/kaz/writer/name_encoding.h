// Entry names as the archive stores them: the OEM form, UTF-8, or the
// packed Unicode form (OEM name, a zero byte, then the packed UTF-16 name).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

enum class NameForm {
  Auto,        // OEM when the name fits it, else UTF-8
  AutoPacked,  // OEM when the name fits it, else the packed form
  Oem,         // always OEM ('?' for what does not map)
  Utf8,        // always UTF-8
  Packed,      // always the packed form
};

struct EncodedName {
  std::vector<uint8_t> field;  // the name field's bytes
  bool unicode = false;        // the UnicodeName flag
};

EncodedName EncodeEntryName(const std::u16string& name, NameForm form);

// The bytes after the zero of the packed form, for `name` whose narrow
// partner in the same field is `narrow`: the high byte, then flag bytes
// each followed by up to four operations.
std::vector<uint8_t> EncodePackedName(const std::string& narrow, const std::u16string& name);
