/*
 * Runs the platform's find-first/find-next search for a mask and fills FoundFile records with the
 * joined name, 8.3 name, size, attributes and times. SearchStep uses the wide calls when
 * NtMajorVersion() is not 0 and the ANSI calls otherwise. The caller's handle variable carries the
 * search between steps; when the search runs out, the handle is closed and reset to invalid.
 * FileFinder keeps that handle across Next calls and skips dot entries, and SetMask restarts the
 * search. FindOneFile does one step for a name without wildcards.
 */
#include "support/file_finder.h"

#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"

namespace {

// Folder part of `searched` followed by `found`, cut to the buffer.
template <typename C>
void JoinName(const C* searched, const C* found, C* out) {
  // The folder part is everything before the name part. For example, searched "dir\\*.txt" and
  // found "a.txt" give "dir\\a.txt". The folder length is capped so the copy stays within
  // NameSize.
  size_t folder = (size_t)(NamePart(searched) - searched);
  if (folder > NameSize - 1) folder = NameSize - 1;
  MemCopy(out, searched, folder * sizeof(C));
  StrCopyBounded(out + folder, found, NameSize - folder);
}

template <typename C>
bool IsDotEntry(const C* name) {
  // Only exactly "." or ".." count as dot entries; "..a" does not.
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

template <typename Data>
void TakeCommon(const Data& d, FoundFile* f) {
  f->size = d.size;
  f->attributes = d.attributes;
  f->isFolder = IsFolderAttribute(d.attributes);
  f->foundCreated = d.created;
  f->foundAccessed = d.accessed;
  f->foundModified = d.modified;
  FromFileTime(&f->created, d.created);
  FromFileTime(&f->accessed, d.accessed);
  FromFileTime(&f->modified, d.modified);
  f->dosTime = ToDosTime(&f->modified);
}

// One step of a search: the first with no handle, else the next. *dotEntry
// tells the caller that the result is "." or "..".
bool SearchStep(const char* name, const WChar* wideName, PlatFindHandle* handle, FoundFile* f,
                bool* dotEntry) {
  *dotEntry = false;
  // A non-empty wide name is searched as it is; otherwise the narrow name is converted.
  if (NtMajorVersion() != 0) {
    WChar searched[NameSize];
    if (wideName && wideName[0])
      StrCopyBounded(searched, wideName, NameSize);
    else
      AnsiToWide(name, searched, NameSize);
    PlatFindDataW d;
    // An invalid handle means this is the first step. When a later step finds nothing, the handle
    // is closed here, so the caller never closes it twice.
    if (*handle == PlatInvalidFind) {
      *handle = PlatFindFirstW(searched, &d);
      if (*handle == PlatInvalidFind) return false;
    } else if (!PlatFindNextW(*handle, &d)) {
      PlatFindClose(*handle);
      *handle = PlatInvalidFind;
      return false;
    }
    // The platform buffers are terminated before use. The 8.3 name is cut at index 13, which
    // leaves room for 12 characters.
    d.name[NameSize - 1] = 0;
    d.shortName[13] = 0;
    *dotEntry = IsDotEntry(d.name);
    JoinName(searched, (const WChar*)d.name, f->wideName);
    WideToAnsi(f->wideName, f->name, sizeof(f->name));
    WideToAnsi(d.shortName, f->shortName, sizeof(f->shortName));
    TakeCommon(d, f);
    // The wide name is emptied for plain ASCII names, as FoundFile promises.
    if (IsPlainAscii(f->wideName)) f->wideName[0] = 0;
  } else {
    char searched[NameSize];
    if (name && name[0])
      StrCopyBounded(searched, name, NameSize);
    else
      WideToAnsi(EmptyIfNone(wideName), searched, NameSize);
    PlatFindDataA d;
    if (*handle == PlatInvalidFind) {
      *handle = PlatFindFirstA(searched, &d);
      if (*handle == PlatInvalidFind) return false;
    } else if (!PlatFindNextA(*handle, &d)) {
      PlatFindClose(*handle);
      *handle = PlatInvalidFind;
      return false;
    }
    d.name[NameSize - 1] = 0;
    d.shortName[13] = 0;
    *dotEntry = IsDotEntry(d.name);
    JoinName(searched, (const char*)d.name, f->name);
    AnsiToWide(f->name, f->wideName, NameSize);
    StrCopyBounded(f->shortName, d.shortName, sizeof(f->shortName));
    TakeCommon(d, f);
    // The wide name is built from the narrow one, then emptied for plain ASCII names, as in the
    // wide branch.
    if (IsPlainAscii(f->name)) f->wideName[0] = 0;
  }
  return true;
}

}  // namespace

// Closes a search that was left before it reached its end.
FileFinder::~FileFinder() {
  if (handle != PlatInvalidFind) PlatFindClose(handle);
}

void FileFinder::Init() {
  mask[0] = 0;
  wideMask[0] = 0;
  first = true;
  finished = false;
  handle = PlatInvalidFind;
}

// Closing the running search makes the next Next start with find-first on the new mask.
void FileFinder::SetMask(const char* newMask) {
  if (handle != PlatInvalidFind) PlatFindClose(handle);
  handle = PlatInvalidFind;
  StrCopyBounded(mask, newMask, NameSize);
  AnsiToWide(mask, wideMask, NameSize);
  first = true;
  finished = false;
}

bool FileFinder::Next(FoundFile* found) {
  // After Init the mask is empty, so nothing is searched.
  if (mask[0] == 0 || finished) return false;
  for (;;) {
    bool dotEntry;
    if (!SearchStep(mask, wideMask, &handle, found, &dotEntry)) {
      // Asked again after the end, the search must not start over.
      finished = true;
      return false;
    }
    // Dot entries are skipped by taking the next step.
    if (!dotEntry) break;
  }
  first = false;
  return true;
}

// Wildcards are refused because only the first match would be returned. The dot-entry flag is not
// looked at here. The handle is closed after the single step.
bool FindOneFile(const char* name, FoundFile* found, const WChar* wideName) {
  if (HasWildcards(name, wideName)) return false;
  PlatFindHandle handle = PlatInvalidFind;
  bool dotEntry;
  bool ok = SearchStep(name, wideName, &handle, found, &dotEntry);
  if (handle != PlatInvalidFind) PlatFindClose(handle);
  return ok;
}
