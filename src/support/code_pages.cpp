#include "support/code_pages.h"

#include "platform/plat_text.h"
#include "platform/plat_utf8.h"
#include "support/memory.h"
#include "support/string_ops.h"

LeadByteTableType LeadByteTable;

void InitLeadByteTable() {
  for (int b = 0; b < 256; b++) LeadByteTable.lead[b] = PlatIsLeadByte((uint8_t)b) ? 1 : 0;
  LeadByteTable.multiByte = PlatAnsiMaxCharSize() > 1 ? 1 : 0;
}

const char* NextChar(const char* p) {
  // A lead byte right before the terminator is taken alone, so that no
  // scan ever steps over the end of the string.
  if (LeadByteTable.multiByte && LeadByteTable.lead[(uint8_t)*p] && p[1] != 0) return p + 2;
  return p + 1;
}

char* NextChar(char* p) { return (char*)NextChar((const char*)p); }

const char* FindCharMB(const char* s, char c) {
  for (; *s; s = NextChar(s))
    if (*s == c) return s;
  return c == 0 ? s : nullptr;
}

const char* FindLastCharMB(const char* s, char c) {
  const char* found = nullptr;
  for (; *s; s = NextChar(s))
    if (*s == c) found = s;
  return c == 0 ? s : found;
}

// On failure the output is left empty rather than holding an unterminated
// part of the text.
bool AnsiToWide(const char* src, WChar* dst, size_t capacity) {
  if (capacity == 0) return false;
  int cap = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : (int)capacity;
  if (PlatAnsiToWide(src, -1, dst, cap) > 0) return true;
  dst[0] = 0;
  return false;
}

bool WideToAnsi(const WChar* src, char* dst, size_t capacity) {
  if (capacity == 0) return false;
  int cap = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : (int)capacity;
  if (PlatWideToAnsi(src, -1, dst, cap) > 0) return true;
  dst[0] = 0;
  return false;
}

bool OemToAnsi(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  PlatOemToAnsi(src, dst, dstSize > 0x7FFFFFFF ? 0x7FFFFFFF : (int)dstSize);
  return true;
}

bool AnsiToOem(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  PlatAnsiToOem(src, dst, dstSize > 0x7FFFFFFF ? 0x7FFFFFFF : (int)dstSize);
  return true;
}

const char* OemToAnsiShared(const char* src) {
  static char shared[NameSize];
  OemToAnsi(src, shared, sizeof(shared));
  return shared;
}

bool IsUtf8Text(const char* s) {
  bool beyondAscii = false;
  for (const uint8_t* p = (const uint8_t*)s; *p;) {
    size_t used;
    uint32_t cp = DecodeUtf8(p, 4, &used);
    if (cp == Utf8Invalid) return false;
    if (cp >= 0x80) beyondAscii = true;
    p += used;
  }
  return beyondAscii;
}

namespace {

const char ByteOrderMark[] = "\xEF\xBB\xBF";

char* CopyText(const char* text) {
  size_t length = StrLength(text);
  char* copy = (char*)Allocate(length + 1);
  if (copy) MemCopy(copy, text, length + 1);
  return copy;
}

// UTF-8 script, narrow code page of its own (a system that keeps its ANSI
// code page): through UTF-16, which never has more units than the text has
// bytes, and the ANSI form never more than two bytes a unit.
char* Utf8ToNarrow(const char* text) {
  size_t length = StrLength(text);
  WChar* wide = (WChar*)Allocate((length + 1) * sizeof(WChar));
  if (!wide) return nullptr;
  Utf8ToWide(text, wide, length + 1);
  char* narrow = (char*)Allocate(2 * length + 1);
  if (narrow && !WideToAnsi(wide, narrow, 2 * length + 1)) narrow[0] = 0;
  Release(wide);
  return narrow;
}

}  // namespace

// Each unit gives at most three bytes (a pair four for two).
char* LocaleAnsiAsNarrow(const char* text) {
  int units = PlatLocaleAnsiToWide(text, -1, nullptr, 0);
  if (units <= 0) return CopyText(text);
  WChar* wide = (WChar*)Allocate((size_t)units * sizeof(WChar));
  if (!wide) return nullptr;
  char* utf8 = (char*)Allocate((size_t)units * 3 + 1);
  if (utf8) {
    int n = PlatLocaleAnsiToWide(text, -1, wide, units);
    size_t at = 0;
    for (int i = 0; i < n && wide[i] != 0;) {
      size_t used;
      uint32_t cp = DecodeUtf16(wide + i, (size_t)(n - i), &used);
      at += (size_t)EncodeUtf8(cp, (uint8_t*)utf8 + at);
      i += (int)used;
    }
    utf8[at] = 0;
  }
  Release(wide);
  return utf8;
}

char* ScriptTextAsNarrow(const char* text) {
  if (!text) text = "";
  bool marked = StrEqualN(text, ByteOrderMark, 3) == 0;
  if (marked) text += 3;
  bool utf8 = marked || IsUtf8Text(text);
  if (utf8 == PlatAnsiIsUtf8()) return CopyText(text);
  return utf8 ? Utf8ToNarrow(text) : LocaleAnsiAsNarrow(text);
}

bool IsPlainAscii(const char* s) {
  for (; *s; s++)
    if ((uint8_t)*s < 32 || (uint8_t)*s > 127) return false;
  return true;
}

bool IsPlainAscii(const WChar* s) {
  for (; *s; s++)
    if (*s < 32 || *s > 127) return false;
  return true;
}

const WChar* EmptyIfNone(const WChar* ws) {
  static const WChar empty[1] = {0};
  return ws ? ws : empty;
}

int CompareNoCase(const char* a, const char* b) { return PlatCompareNoCase(a, -1, b, -1); }

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  // Only the first n bytes of each take part, and never bytes past a
  // terminator: a string that ends earlier is shorter, hence different.
  size_t aLength = 0, bLength = 0;
  while (aLength < n && a[aLength]) aLength++;
  while (bLength < n && b[bLength]) bLength++;
  if (aLength > 0x7FFFFFFF) aLength = 0x7FFFFFFF;
  if (bLength > 0x7FFFFFFF) bLength = 0x7FFFFFFF;
  return PlatCompareNoCase(a, (int)aLength, b, (int)bLength);
}

uint8_t UpperCaseChar(uint8_t c) { return PlatUpperChar(c); }

uint8_t UpperCaseOemChar(uint8_t c) {
  // Where the ANSI form of an OEM character takes more than one byte (POSIX,
  // UTF-8), no single-character upper-casing applies and it stays as it is.
  char one[2] = {(char)c, 0};
  char ansi[8];
  if (PlatOemToAnsi(one, ansi, sizeof(ansi)) != 1) return c;
  ansi[0] = (char)PlatUpperChar((uint8_t)ansi[0]);
  char back[8];
  if (PlatAnsiToOem(ansi, back, sizeof(back)) != 1) return c;
  return (uint8_t)back[0];
}
