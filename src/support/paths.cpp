#include "support/paths.h"

#include "platform/plat_fs.h"
#include "support/code_pages.h"
#include "support/string_ops.h"

namespace {

// One character forward: a whole double-byte character where the ANSI code
// page has them, else one byte.
inline const char* Step(const char* p) { return LeadByteTable.multiByte ? NextChar(p) : p + 1; }

// True only for a lead byte of a double-byte character. It is false whenever the code page has
// none.
inline bool IsLead(char c) { return LeadByteTable.multiByte && LeadByteTable.lead[(uint8_t)c]; }

template <typename C>
size_t StripOffset(const C* path) {
  size_t start = 0;
  // Everything up to the last \..\ goes.
  for (size_t i = 0; path[i]; i++)
    if (IsSeparator(path[i]) && path[i + 1] == '.' && path[i + 2] == '.' && IsSeparator(path[i + 3]))
      start = i + 4;

  // Repeats until a pass removes nothing, because one prefix can hide another. For example,
  // "C:.\\srv" loses "C:", then ".\\" on the same pass and leaves "srv".
  for (;;) {
    const C* p = path + start;
    // Any first character followed by a colon counts as a drive here, not only letters.
    if (p[0] && p[1] == ':') p += 2;
    if (p[0] == '\\' && p[1] == '\\') {
      const C* q = p + 2;
      while (*q && *q != '\\') q++;
      if (*q) {
        const C* r = q + 1;
        while (*r && *r != '\\') r++;
        // A share name with no backslash after it is not skipped. Only its two leading backslashes
        // go, through the separator run below.
        if (*r) p = r + 1;
      }
    }
    const C* lastSeparator = nullptr;
    // Removes the longest run of dots and separators up to its last separator. A run with no
    // separator, as in "...abc", stays.
    for (const C* q = p; *q == '.' || IsSeparator(*q); q++)
      if (IsSeparator(*q)) lastSeparator = q;
    if (lastSeparator) p = lastSeparator + 1;
    size_t next = (size_t)(p - path);
    if (next == start) break;
    start = next;
    // Nothing is left, so there is no further prefix to look at.
    if (path[start] == 0) break;
  }
  // A bare ".." would name the folder above the destination, in either form.
  if (path[start] == '.' && path[start + 1] == '.' && path[start + 2] == 0) start += 2;
  return start;
}

template <typename C>
void CopyResult(const C* from, C* out) {
  // out may be the path itself, lying at or before `from`: a forward copy.
  size_t i = 0;
  // Keeps at most NameSize - 1 units, cutting a longer result.
  for (; i < NameSize - 1 && from[i]; i++) out[i] = from[i];
  out[i] = 0;
}

}  // namespace

bool IsSeparator(int c) { return c >= 0 && PlatIsPathSeparator((uint32_t)c); }

const char* NamePart(const char* path) {
  const char* name = nullptr;
  for (const char* p = path; *p; p = Step(p))
    if (IsSeparator(*p)) name = p + 1;
  if (name) return name;
  // A colon after a lead byte is a trail byte, not a drive: "C:a.txt" gives "a.txt" only when 'C'
  // is a single-byte character.
  if (path[0] && path[1] == ':' && !IsLead(path[0])) return path + 2;
  return path;
}

char* NamePart(char* path) { return (char*)NamePart((const char*)path); }

const WChar* NamePart(const WChar* path) {
  const WChar* name = nullptr;
  for (const WChar* p = path; *p; p++)
    if (IsSeparator(*p)) name = p + 1;
  if (name) return name;
  if (path[0] && path[1] == ':') return path + 2;
  return path;
}

WChar* NamePart(WChar* path) { return (WChar*)NamePart((const WChar*)path); }

const char* LastCharOf(const char* path) {
  const char* last = path;
  // Ends on the first byte of the last character. An empty path returns path itself.
  for (const char* p = path; *p; p = Step(p)) last = p;
  return last;
}

const char* FindExtension(const char* path) {
  const char* name = NamePart(path);
  const char* dot = nullptr;
  // Only the name part is searched, so "v1.2\readme" has no extension.
  for (const char* p = name; *p; p = Step(p))
    if (*p == '.') dot = p;
  return dot;
}

char* FindExtension(char* path) { return (char*)FindExtension((const char*)path); }

bool ExtensionIs(const char* path, const char* extension) {
  const char* dot = FindExtension(path);
  return dot && CompareNoCase(dot + 1, extension) == 0;
}

bool HasWildcards(const char* narrow, const WChar* wide) {
  // A non-empty UTF-16 name decides alone. The narrow name is looked at only when it is null or
  // empty.
  if (wide && wide[0]) {
    for (; *wide; wide++)
      if (*wide == '*' || *wide == '?') return true;
    return false;
  }
  return narrow && StrFindAny(narrow, "*?") != nullptr;
}

void CopyFolderPart(const char* path, char* out, size_t outSize) {
  if (outSize == 0) return;
  // The length includes the last separator: "a\b\c.txt" copies "a\b\".
  size_t length = (size_t)(NamePart(path) - path);
  if (length > outSize - 1) length = outSize - 1;
  MemCopy(out, path, length);
  out[length] = 0;
}

void CutNamePart(char* path) {
  size_t at = (size_t)(NamePart(path) - path);
  // The separator is kept when it is the root. "\x" becomes "\", "C:\x" becomes "C:\" and "C:x"
  // becomes "C:", but "a\b" becomes "a".
  bool keepSeparator = at < 2 || ((at == 2 || at == 3) && path[1] == ':');
  if (!keepSeparator) at--;
  path[at] = 0;
}

const char* StripUnsafePrefix(const char* path, char* out) {
  const char* result = path + StripOffset(path);
  if (out) CopyResult(result, out);
  return result;
}

const WChar* StripUnsafePrefix(const WChar* path, WChar* out) {
  const WChar* result = path + StripOffset(path);
  if (out) CopyResult(result, out);
  return result;
}

bool IsPlainName(const char* name) {
  if (name[0] == 0) return false;
  int index = 0;
  for (const char* p = name; *p; p = Step(p), index++) {
    uint8_t c = (uint8_t)*p;
    if (c < 32) return false;
    // A colon is allowed only as the first or second character, where a drive puts it.
    if (c == ':' && index >= 2) return false;
    if (c == '?' || c == '*' || c == '<' || c == '>' || c == '|' || c == '"') return false;
  }
  return true;
}

void ReplaceBadChars(char* name, bool strict) {
  for (char* p = name; *p; p = (char*)Step(p)) {
    uint8_t c = (uint8_t)*p;
    bool bad = c == '?' || c == '*';
    if (strict) bad = bad || c < 32 || c == '<' || c == '>' || c == '|' || c == '"';
    // A colon is kept only in the first two bytes.
    if (c == ':' && p - name >= 2) bad = true;
    if (bad) *p = '_';
  }
}

void ReplaceControlChars(char* name) {
  // Lead and trail bytes of multibyte characters all lie above these.
  for (char* p = name; *p; p++)
    if ((uint8_t)*p < 32 || *p == 0x7F) *p = '_';
}

void ReplaceControlChars(WChar* name) {
  for (WChar* p = name; *p; p++)
    if (*p < 32 || (*p >= 0x7F && *p < 0xA0)) *p = '_';
}

char* SlashesToBackslashes(char* src, char* dst, size_t dstSize) {
  char* result = src;
  if (dst && dst != src) {
    result = dst;
    // When the copy would not fit, dst is left empty rather than holding a cut path.
    if (dstSize == 0) return dst;
    if (StrLength(src) >= dstSize) {
      dst[0] = 0;
      return dst;
    }
    StrCopy(dst, src);
  }
  for (char* p = result; *p; p = (char*)Step(p))
    if (*p == '/') *p = '\\';
  return result;
}

bool StartsWithDriveLetter(const char* path) {
  if (path[0] == 0) return false;
  // Upper-cased through the OEM table, so "c:" counts too.
  uint8_t c = UpperCaseOemChar((uint8_t)path[0]);
  return c >= 'A' && c <= 'Z' && path[1] == ':';
}

void RootOfPath(const char* path, char* out, size_t outSize) {
  if (outSize == 0) return;
  out[0] = 0;
  if (StartsWithDriveLetter(path)) {
    char root[4] = {path[0], ':', '\\', 0};
    StrCopyBounded(out, root, outSize);
    return;
  }
  if (path[0] == '\\' && path[1] == '\\') {
    const char* server = StrFindChar(path + 2, '\\');
    const char* share = server ? StrFindChar(server + 1, '\\') : nullptr;
    // "\\srv\share\dir" copies "\\srv\share\". With no separator after the share, the whole path
    // is copied.
    size_t length = share ? (size_t)(share + 1 - path) : StrLength(path);
    if (length > outSize - 1) length = outSize - 1;
    MemCopy(out, path, length);
    out[length] = 0;
  }
}

uint32_t SplitVersionSuffix(char* name, WChar* wideName, bool strip) {
  char* semicolon = nullptr;
  for (char* p = name; *p; p = (char*)Step(p))
    if (*p == ';') semicolon = p;
  uint32_t number = semicolon ? ParseDecimal(semicolon + 1) : 0;
  WChar* wideSemicolon = wideName ? (WChar*)StrFindLastChar(wideName, (WChar)';') : nullptr;
  if (number == 0 && wideSemicolon)
    for (WChar* p = wideSemicolon + 1; *p >= '0' && *p <= '9'; p++) number = number * 10 + (*p - '0');
  if (strip) {
    if (semicolon) *semicolon = 0;
    if (wideSemicolon) *wideSemicolon = 0;
  }
  return number;
}
