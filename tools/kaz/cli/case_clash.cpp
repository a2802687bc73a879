#include "kaz/cli/case_clash.h"

#include <stdint.h>

#include <map>

namespace {

// One code point from s at i (advanced past it). A byte that starts no
// well-formed sequence stands for itself, as LoneByte + the byte: it then
// equals no letter and is put back as it was.
const uint32_t LoneByte = 0xDC00;

uint32_t NextCodePoint(const std::string& s, size_t* i) {
  uint8_t c = (uint8_t)s[*i];
  size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  bool whole = (c < 0x80 || extra > 0) && *i + extra < s.size();
  uint32_t cp = extra ? c & (0x3Fu >> extra) : c;
  for (size_t k = 1; whole && k <= extra; k++) {
    uint8_t next = (uint8_t)s[*i + k];
    whole = (next & 0xC0) == 0x80;
    cp = cp << 6 | (next & 0x3Fu);
  }
  if (!whole) {
    *i += 1;
    return LoneByte + c;
  }
  *i += extra + 1;
  return cp;
}

uint32_t LowerCase(uint32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp == 0x178) return 0xFF;
  // Latin Extended-A pairs upper and lower case at even and odd code
  // points, except from U+0139 to U+0148 and from U+0179 to U+017E, where
  // the upper case is odd.
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return (cp & 1) ? cp + 1 : cp;
  if (cp >= 0x100 && cp <= 0x177 && cp != 0x130 && cp != 0x131 && cp != 0x138) return cp | 1;
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  return cp;
}

void PutCodePoint(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back((char)cp);
  } else if (cp < 0x800) {
    out->push_back((char)(0xC0 | cp >> 6));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back((char)(0xE0 | cp >> 12));
    out->push_back((char)(0x80 | (cp >> 6 & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  } else {
    out->push_back((char)(0xF0 | cp >> 18));
    out->push_back((char)(0x80 | (cp >> 12 & 0x3F)));
    out->push_back((char)(0x80 | (cp >> 6 & 0x3F)));
    out->push_back((char)(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string CaseFolded(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = NextCodePoint(utf8, &i);
    if (cp >= LoneByte + 0x80 && cp <= LoneByte + 0xFF)
      out.push_back((char)(cp - LoneByte));
    else
      PutCodePoint(LowerCase(cp), &out);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> CaseClashes(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> clashes;
  std::map<std::string, size_t> first;  // folded name -> index of its first name
  for (size_t i = 0; i < names.size(); i++) {
    auto placed = first.emplace(CaseFolded(names[i]), i);
    if (!placed.second && names[placed.first->second] != names[i])
      clashes.emplace_back(names[placed.first->second], names[i]);
  }
  return clashes;
}
