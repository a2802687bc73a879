/*
 * Appends each name NUL-ended to one narrow buffer; a non-empty UTF-16 partner goes to a second
 * buffer, and the name's narrow offset goes into pairedAt. add either commits to every buffer or
 * leaves them all at their earlier sizes. next walks the buffers with three cursors, taking a
 * partner only when pairedAt's next offset equals the current name's offset. rewind restarts
 * reading; clear also frees everything.
 */
#include "support/name_list.h"

#include "support/string_ops.h"

int32_t NameList::add(const char* text, const WChar* wideText) {
  int32_t offset = narrow.size;
  size_t length = StrLength(text);
  if (length >= (size_t)INT32_MAX || !narrow.grow((int32_t)(length + 1))) return -1;
  MemCopy(narrow.data + offset, text, length + 1);
  if (wideText && wideText[0]) {
    int32_t wideOffset = wide.size;
    size_t wideLength = StrLength(wideText);
    bool added = wideLength < (size_t)INT32_MAX && pairedAt.push(offset);
    // Pops the offset pushed just before, so pairedAt and wide stay one-to-one.
    if (added && !wide.grow((int32_t)(wideLength + 1))) {
      pairedAt.size--;
      added = false;
    }
    if (!added) {
      narrow.size = offset;  // the list stays as it was
      return -1;
    }
    MemCopy(wide.data + wideOffset, wideText, (wideLength + 1) * sizeof(WChar));
  }
  count++;
  return offset;
}

void NameList::rewind() { readNarrow = readWide = readPaired = 0; }

bool NameList::next(const char** text, const WChar** wideText) {
  if (readNarrow >= narrow.size) {
    *text = nullptr;
    if (wideText) *wideText = nullptr;
    return false;
  }
  const char* current = narrow.data + readNarrow;
  const WChar* partner = nullptr;
  // Names are read in order and offsets are pushed rising, so only pairedAt's next offset needs
  // checking.
  if (readPaired < pairedAt.size && pairedAt[readPaired] == readNarrow && readWide < wide.size) {
    partner = wide.data + readWide;
    readWide += (int32_t)StrLength(partner) + 1;
    readPaired++;
  }
  readNarrow += (int32_t)StrLength(current) + 1;
  *text = current;
  if (wideText) *wideText = partner;
  return true;
}

bool NameList::nextCopy(char* textOut, WChar* wideOut, size_t limit) {
  const char* text;
  const WChar* wideText;
  if (!next(&text, &wideText)) return false;
  StrCopyBounded(textOut, text, limit);
  if (wideOut) {
    static const WChar empty[1] = {0};
    StrCopyBounded(wideOut, wideText ? wideText : empty, limit);
  }
  return true;
}

void NameList::clear() {
  rewind();
  narrow.release();
  wide.release();
  pairedAt.release();
  count = 0;
}
