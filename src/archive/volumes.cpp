#include "archive/volumes.h"

#include "archive/archive_reader.h"
#include "support/code_pages.h"
#include "support/paths.h"
#include "support/string_ops.h"
#include "support/frontend.h"
#include "support/messages.h"

namespace {

// The character after '9': a digit that has run over.
const char PastNine = '9' + 1;

// Numbered extension: .k00 -> .k01, .k99 -> .l00, .999 -> .A00.
void IncrementExtensionNumber(char* dot) {
  char* p = dot + 3;
  (*p)++;
  while (p > dot + 1 && *p == PastNine) {
    *p = '0';
    p--;
    (*p)++;
  }
  if (p == dot + 1 && *p == PastNine) *p = 'A';
}

// Number in the name part: name.part9.kaz -> name.part10.kaz.
bool IncrementNameNumber(char* name) {
  char* p = volumeNumberPart(name);
  (*p)++;
  while (*p == PastNine) {
    *p = '0';
    if (p == name || !IsDigit((uint8_t)p[-1])) {
      size_t length = StrLength(name);
      if (length + 1 >= (size_t)NameSize) return false;
      MemMove(p + 1, p, length - (size_t)(p - name) + 1);
      *p = '1';
      return true;
    }
    p--;
    (*p)++;
  }
  return true;
}

}  // namespace

bool advanceVolumeName(char* name, bool numberedExtension) {
  // Worked on a copy: a name that would not fit leaves the caller's intact.
  char next[NameSize];
  StrCopyBounded(next, name, NameSize);
  size_t length = StrLength(next);

  char* dot = FindExtension(next);
  if (!dot) {
    if (length + 4 >= (size_t)NameSize) return false;
    dot = next + length;
    StrCopy(dot, ".kaz");
  } else if (dot[1] == 0 || CompareNoCase(dot + 1, "exe") == 0 || CompareNoCase(dot + 1, "sfx") == 0) {
    if ((size_t)(dot - next) + 4 >= (size_t)NameSize) return false;
    StrCopy(dot + 1, "kaz");
  }

  if (numberedExtension) {
    if (dot[1] != 0 && IsDigit((uint8_t)dot[2]) && IsDigit((uint8_t)dot[3])) {
      IncrementExtensionNumber(dot);
    } else {
      if ((size_t)(dot - next) + 4 >= (size_t)NameSize) return false;
      StrCopy(dot + 2, "00");
    }
  } else if (!IncrementNameNumber(next)) {
    return false;
  }
  StrCopy(name, next);
  return true;
}

char* volumeNumberPart(char* name) {
  if (name[0] == 0) return name;
  char* s = name + StrLength(name) - 1;
  while (s > name && !IsDigit((uint8_t)*s)) s--;
  char* t = s;
  while (t > name && IsDigit((uint8_t)*t)) t--;
  const char* firstDot = StrFindChar(NamePart(name), '.');
  while (t > name && *t != '.') {
    if (IsDigit((uint8_t)*t)) {
      if (firstDot && t > firstDot) s = t;
      break;
    }
    t--;
  }
  return s;
}

// Seam for the volume switch: multi-volume sets are not read yet, so every
// next volume counts as absent. The reader stays on its current volume.
bool mergeVolume(ArchiveReader* reader, DataPipe* pipe) {
  (void)pipe;
  ReportError(reader->name, MessageText(MsgVolumeAbsent));
  return false;
}
