#include "support/name_match.h"

#include "platform/plat_text.h"
#include "support/code_pages.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

inline uint8_t Fold(char c, bool caseSensitive) {
  return caseSensitive ? (uint8_t)c : UpperCaseChar((uint8_t)c);
}

bool HasWildcard(const char* s, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (s[i] == '*' || s[i] == '?') return true;
  return false;
}

// Equality of two counted strings, by bytes or by the locale's
// case-insensitive comparison.
bool SameText(const char* a, size_t aLength, const char* b, size_t bLength, bool caseSensitive) {
  if (caseSensitive || aLength == 0 || bLength == 0)
    return aLength == bLength && MemEqual(a, b, aLength) == 0;
  return PlatCompareNoCase(a, (int)aLength, b, (int)bLength) == 0;
}

bool Match(const char* mask, const char* name, bool caseSensitive) {
  for (;;) {
    char m = *mask;
    if (m == 0) return *name == 0;
    if (m == '?') {
      if (*name == 0) return false;
      mask++;
      name++;
      continue;
    }
    if (m == '*') {
      const char* rest = mask + 1;
      if (*rest == 0) return true;  // the star spans separators too
      if (*rest == '.') {
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = StrFindChar(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot) {
          name = dot;
          if (!HasWildcard(rest, StrLength(rest)) && StrFindChar(dot + 1, '.') == nullptr) {
            if (caseSensitive) return StrEqual(rest + 1, dot + 1) == 0;
            return CompareNoCase(rest + 1, dot + 1) == 0;
          }
        }
      }
      for (;; name++) {
        if (Match(rest, name, caseSensitive)) return true;
        if (*name == 0) return false;
      }
    }
    if (Fold(m, caseSensitive) == Fold(*name, caseSensitive)) {
      mask++;
      name++;
      continue;
    }
    // "name.*" and "name." also take "name".
    if (m == '.' && *name == 0) return Match(mask + 1, name, caseSensitive);
    return false;
  }
}

}  // namespace

bool WildcardMatch(const char* mask, const char* name, bool caseSensitive) {
  return Match(mask, name, caseSensitive);
}

bool MatchEntryName(const char* mask, const char* name, uint32_t mode) {
  // Every selection rule the system uses is rule 4, so it is the only one.
  bool caseSensitive = (mode & MatchCaseSensitive) != 0;

  size_t maskLength = StrLength(mask);
  size_t nameLength = StrLength(name);
  // The mask names the entry, or a folder that holds it.
  if (nameLength >= maskLength && SameText(name, maskLength, mask, maskLength, caseSensitive) &&
      (name[maskLength] == 0 || IsSeparator(name[maskLength])))
    return true;

  const char* maskName = NamePart(mask);
  const char* entryName = NamePart(name);
  size_t maskFolder = (size_t)(maskName - mask);
  size_t nameFolder = (size_t)(entryName - name);
  if (SameText(mask, maskLength, name, nameFolder, caseSensitive)) return true;

  if (HasWildcard(mask, maskFolder)) return WildcardMatch(mask, name, caseSensitive);
  if (HasWildcard(maskName, StrLength(maskName))) {
    // A pattern also reaches into the sub-folders of its folder.
    if (maskFolder > 0 &&
        (nameFolder < maskFolder || !SameText(name, maskFolder, mask, maskFolder, caseSensitive)))
      return false;
  } else if (!SameText(mask, maskFolder, name, nameFolder, caseSensitive)) {
    return false;
  }

  // The archiver's own service entries are never extracted.
  if (CompareNoCaseN(entryName, "__kaz_", 6) == 0) return false;
  return WildcardMatch(maskName, entryName, caseSensitive);
}
