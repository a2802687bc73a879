/*
 * Name-based file-system operations, each choosing the UTF-16 or the narrow platform call through
 * UseWide. CreateFolderPath walks a path from the left, creating each prefix folder, and records
 * in MadeFolders the length of the first prefix it created. RemoveMadeFolders takes that record
 * and removes folders deepest first, down to that length. Folder times, attributes, Unix modes,
 * links, full paths and link detection along a path make up the rest.
 */
#include "support/file_system.h"

#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/paths.h"
#include "support/string_ops.h"

// The platform value is fetched on the first call and served from the statics afterwards.
uint32_t NtMajorVersion() {
  static bool known = false;
  static uint32_t version = 0;
  if (!known) {
    version = PlatNtMajorVersion();
    known = true;
  }
  return version;
}

bool UseWide(const WChar* wideName) { return NtMajorVersion() != 0 && wideName && wideName[0]; }

// Attributes are applied only when the result is 0, the same result that CreateFolderPath counts
// as a folder made.
int CreateFolder(const char* name, const WChar* wideName, uint32_t attributes) {
  int result = UseWide(wideName) ? PlatCreateDirectoryW(wideName) : PlatCreateDirectoryA(name);
  if (result == 0) SetAttributes(name, wideName, attributes);
  return result;
}

// The separators at which CreateFolderPath makes a folder: the backslash,
// which every name the installer builds uses, and the system's own
// separator, which paths given by the user are written with. On Windows
// that is the backslash itself (a slash does not count there); on POSIX it
// adds the slash.
template <typename C>
static inline bool IsFolderBreak(C c) {
  return c == '\\' || c == (C)PlatNativeSeparator;
}

// Because prefixes grow from the left, the first success is the shallowest. For example, with "a"
// present, "a\\b\\c" fails on "a" and makes "a\\b", so shallowest becomes 3; making "a\\b\\c"
// leaves it at 3.
void CreateFolderPath(const char* name, const WChar* wideName, bool skipLast, MadeFolders* made) {
  char prefix[NameSize];
  auto note = [made](int result, size_t length) {
    if (result == 0 && made && made->shallowest == 0) made->shallowest = length;
  };
  if (wideName && wideName[0]) {
    WChar widePrefix[NameSize];
    // The narrow pointer moves one character per wide unit, so the narrow prefix follows the wide
    // one. Once the narrow name runs out, the prefix is converted from the wide name.
    const char* narrow = name;  // one character per step while it lasts
    for (size_t i = 0; i < NameSize - 1 && wideName[i]; i++) {
      // The condition i > 0 keeps a leading separator from being created as a folder of its own.
      if (IsFolderBreak(wideName[i]) && i > 0) {
        MemCopy(widePrefix, wideName, i * sizeof(WChar));
        widePrefix[i] = 0;
        if (*narrow) {
          size_t length = (size_t)(narrow - name);
          if (length > NameSize - 1) length = NameSize - 1;
          MemCopy(prefix, name, length);
          prefix[length] = 0;
        } else {
          WideToAnsi(widePrefix, prefix, sizeof(prefix));
        }
        note(CreateFolder(prefix, widePrefix, 0), i);
      }
      if (*narrow) narrow = LeadByteTable.multiByte ? NextChar(narrow) : narrow + 1;
    }
  } else {
    const char* p = name;
    for (size_t steps = 0; steps < NameSize - 1 && *p; steps++) {
      if (IsFolderBreak(*p) && p > name) {
        size_t length = (size_t)(p - name);
        if (length > NameSize - 1) length = NameSize - 1;
        MemCopy(prefix, name, length);
        prefix[length] = 0;
        note(CreateFolder(prefix, nullptr, 0), length);
      }
      p = LeadByteTable.multiByte ? NextChar(p) : p + 1;
    }
  }
  // A name that ends in a separator was already made at that break. The length is taken from the
  // same name the loop stepped through, so it matches shallowest.
  if (!skipLast && name[0] && !IsSeparator(*LastCharOf(name))) {
    size_t length = wideName && wideName[0] ? StrLength(wideName) : StrLength(name);
    note(CreateFolder(name, wideName, 0), length);
  }
}

namespace {

// Cuts the last component (at the last folder break) off; false when none
// is left.
bool CutLastFolder(char* name) {
  // Breaks at the first character are ignored. For example, "a\\b\\c" becomes "a\\b", while "\\a"
  // is not cut and the function returns false.
  char* cut = nullptr;
  for (char* p = name; *p; p = LeadByteTable.multiByte ? NextChar(p) : p + 1)
    if (IsFolderBreak(*p) && p > name) cut = p;
  if (cut) *cut = 0;
  return cut != nullptr;
}

bool CutLastFolder(WChar* name) {
  WChar* cut = nullptr;
  for (WChar* p = name; *p; p++)
    if (IsFolderBreak(*p) && p > name) cut = p;
  if (cut) *cut = 0;
  return cut != nullptr;
}

}  // namespace

void RemoveMadeFolders(const char* name, const WChar* wideName, bool skipLast, const MadeFolders& made) {
  if (made.shallowest == 0) return;
  char narrow[NameSize];
  WChar wide[NameSize];
  StrCopyBounded(narrow, name, NameSize);
  bool byWide = wideName && wideName[0];
  if (byWide) StrCopyBounded(wide, wideName, NameSize);
  // The narrow form follows the wide one only as far as its own breaks do;
  // it is used where the wide calls are not.
  bool more = !skipLast || (byWide ? CutLastFolder(wide) : CutLastFolder(narrow));
  if (skipLast && byWide) CutLastFolder(narrow);
  // Example: with shallowest 3 and the name "a\\b\\c", the loop removes "a\\b\\c", then "a\\b",
  // and stops at "a", whose length 1 is below 3. It also stops at the first folder that cannot be
  // removed.
  while (more && (byWide ? StrLength(wide) : StrLength(narrow)) >= made.shallowest) {
    bool removed = UseWide(byWide ? wide : nullptr) ? PlatRemoveEmptyFolderW(wide) : PlatRemoveEmptyFolderA(narrow);
    if (!removed) return;
    more = byWide ? CutLastFolder(wide) : CutLastFolder(narrow);
    if (byWide) CutLastFolder(narrow);
  }
}

void SetFolderTimes(const char* name, const TimeFields* created, const TimeFields* modified,
                    const TimeFields* accessed) {
  // Nothing is done when NtMajorVersion() is 0. A read-only mark is cleared so the times can be
  // set, and is put back afterwards.
  if (NtMajorVersion() == 0) return;
  uint32_t attributes = GetAttributes(name, nullptr);
  bool cleared = attributes != AttrInvalid && (attributes & AttrReadOnly) != 0;
  if (cleared) SetAttributes(name, nullptr, 0);

  uint64_t c = 0, m = 0, a = 0;
  // A year of 0 means there is no time; that time is passed as null.
  bool haveCreated = created && created->year != 0;
  bool haveModified = modified && modified->year != 0;
  bool haveAccessed = accessed && accessed->year != 0;
  if (haveCreated) c = ToFileTime(created);
  if (haveModified) m = ToFileTime(modified);
  if (haveAccessed) a = ToFileTime(accessed);
  PlatSetFolderTimesA(name, haveCreated ? &c : nullptr, haveAccessed ? &a : nullptr,
                      haveModified ? &m : nullptr);
  // Put the read-only mark back also when the folder could not be opened:
  // setting times must never lose an attribute.
  if (cleared) SetAttributes(name, nullptr, attributes);
}

bool SetUnixMode(const char* name, const WChar* wideName, uint32_t mode) {
  return UseWide(wideName) ? PlatSetModeW(wideName, mode) : PlatSetModeA(name, mode);
}

bool CreateLink(const char* target, const char* name, const WChar* wideName) {
  return UseWide(wideName) ? PlatCreateLinkW(target, wideName) : PlatCreateLinkA(target, name);
}

bool SetLinkTime(const char* name, const WChar* wideName, const TimeFields* modified) {
  if (!modified || modified->year == 0) return false;
  uint64_t time = ToFileTime(modified);
  return UseWide(wideName) ? PlatSetLinkTimeW(wideName, time) : PlatSetLinkTimeA(name, time);
}

bool PathExists(const char* name, const WChar* wideName) {
  return GetAttributes(name, wideName) != AttrInvalid;
}

// The name part is cut off until a folder is found. For example, "C:\\x\\y" with only "C:\\"
// present gives "C:\\". The loop ends when a cut no longer shortens the path, or when the path is
// empty.
bool NearestExistingFolder(char* path) {
  for (;;) {
    uint32_t attributes = GetAttributes(path, nullptr);
    if (attributes != AttrInvalid && IsFolderAttribute(attributes)) return true;
    size_t length = StrLength(path);
    if (length == 0) return false;
    CutNamePart(path);
    if (StrLength(path) == length) return false;  // a root that does not exist
  }
}

uint32_t GetAttributes(const char* name, const WChar* wideName) {
  return UseWide(wideName) ? PlatGetAttributesW(wideName) : PlatGetAttributesA(name);
}

bool SetAttributes(const char* name, const WChar* wideName, uint32_t attributes) {
  return UseWide(wideName) ? PlatSetAttributesW(wideName, attributes)
                           : PlatSetAttributesA(name, attributes);
}

bool ClearAttributes(const char* name, const WChar* wideName) { return SetAttributes(name, wideName, 0); }

bool IsFolderAttribute(uint32_t attributes) {
  return attributes != AttrInvalid && (attributes & AttrDirectory) != 0;
}

bool DeletePath(const char* name, const WChar* wideName) {
  return UseWide(wideName) ? PlatDeleteFileW(wideName) : PlatDeleteFileA(name);
}

// The result goes through `full`, so `out` may be the same buffer as `name`. On failure the name
// is copied unchanged, and the copy is skipped when the buffer is the same.
void GetFullPath(const char* name, char* out) {
  char full[NameSize];
  if (PlatGetFullPathA(name, full, sizeof(full)) > 0) {
    StrCopyBounded(out, full, NameSize);
  } else if (out != name) {
    StrCopyBounded(out, name, NameSize);
  }
}

namespace {

template <typename Char>
bool LinkOnPathOf(const Char* name, bool includeLast, bool (*isLink)(const Char*)) {
  // Each prefix that ends before a separator is tested. For "a\\b\\c" that is "a", then "a\\b",
  // and "a\\b\\c" only with includeLast. A separator at index 0 is not a break, and names beyond
  // NameSize - 1 are cut.
  Char prefix[NameSize];
  size_t i = 0;
  for (; name[i] && i < NameSize - 1; i++) {
    if (IsSeparator(name[i]) && i > 0) {
      prefix[i] = 0;
      if (isLink(prefix)) return true;
    }
    prefix[i] = name[i];
  }
  prefix[i] = 0;
  return includeLast && i > 0 && isLink(prefix);
}

}  // namespace

bool LinkOnPath(const char* name, const WChar* wideName, bool includeLast) {
  if (UseWide(wideName)) return LinkOnPathOf<WChar>(wideName, includeLast, PlatIsLinkW);
  return LinkOnPathOf<char>(name, includeLast, PlatIsLinkA);
}
