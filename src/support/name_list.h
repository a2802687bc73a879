// Ordered list of narrow strings, each optionally paired with a UTF-16 one.
#pragma once
#include "support/growable_array.h"

struct NameList {
  GrowableArray<char> narrow;      // strings one after another, each NUL-ended
  GrowableArray<WChar> wide;       // UTF-16 partners of the paired entries
  GrowableArray<int32_t> pairedAt; // offset in narrow of each paired entry
  int32_t count = 0;
  int32_t readNarrow = 0, readWide = 0, readPaired = 0;  // read cursor

  // The entry's offset, or -1 (the list unchanged) when memory runs out.
  int32_t add(const char* text, const WChar* wideText);
  void rewind();
  // text is null at the end; wideText is null for an entry without partner.
  bool next(const char** text, const WChar** wideText);
  // Bounded copies into buffers of `limit` characters (terminator included,
  // so the copies always end within them); an absent partner copies as
  // empty. wideOut may be null.
  bool nextCopy(char* textOut, WChar* wideOut, size_t limit);
  void clear();
};
