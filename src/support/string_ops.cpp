/*
 * Implements the string and memory routines declared in string_ops.h, sending each char and WChar
 * overload through one shared template so both widths use the same loop. Every routine writes into
 * caller buffers. The Bounded variants take the buffer's whole size and leave a terminator
 * whenever that size is nonzero. Memory routines call the C library only for nonzero lengths, and
 * FormatTextV turns every runtime's truncation report into the length actually written.
 */
#include "support/string_ops.h"

#include <stdio.h>
#include <string.h>

namespace {

template <typename C>
size_t Length(const C* s) {
  const C* p = s;
  while (*p) p++;
  return (size_t)(p - s);
}

template <typename C>
C* Copy(C* dst, const C* src) {
  while ((*dst = *src) != 0) {
    dst++;
    src++;
  }
  // Returns the address of the copied terminator, not dst; StrAppend ignores it and returns dst
  // itself.
  return dst;
}

template <typename C>
C* CopyN(C* dst, const C* src, size_t n) {
  for (size_t i = 0; i < n; i++) {
    dst[i] = src[i];
    // Stops after the terminator without padding the rest with zeros; if n is reached first, dst
    // is left unterminated.
    if (src[i] == 0) break;
  }
  return dst;
}

template <typename C>
void CopyBounded(C* dst, const C* src, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  // i + 1 < size keeps the last slot for the NUL: with size 4 and "hello", "hel" is copied and
  // dst[3] becomes 0.
  for (; i + 1 < size && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
}

template <typename C>
void AppendBounded(C* dst, const C* src, size_t size) {
  if (size == 0) return;
  size_t used = 0;
  while (used < size && dst[used]) used++;
  if (used >= size) {  // not terminated within size: end it there
    dst[size - 1] = 0;
    return;
  }
  // The room passed on counts the NUL slot: with size 8 and dst "abc", 5 units remain, so at most
  // 4 of src fit.
  CopyBounded(dst + used, src, size - used);
}

template <typename C>
const C* FindChar(const C* s, C c) {
  for (;; s++) {
    if (*s == c) return s;
    // c is tested before the end, so searching for 0 yields the terminator rather than nullptr.
    if (*s == 0) return nullptr;
  }
}

template <typename C>
const C* FindLastChar(const C* s, C c) {
  const C* found = nullptr;
  for (;; s++) {
    // Keeps overwriting found, so the last match wins; as in FindChar, c of 0 finds the
    // terminator.
    if (*s == c) found = s;
    if (*s == 0) return found;
  }
}

template <typename C>
int Equal(const C* a, const C* b) {
  for (;; a++, b++) {
    // Gives only 0 or -1, never an ordering, so callers cannot sort with it.
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

}  // namespace

size_t StrLength(const char* s) { return Length(s); }
size_t StrLength(const WChar* s) { return Length(s); }
char* StrCopy(char* dst, const char* src) { return Copy(dst, src); }
WChar* StrCopy(WChar* dst, const WChar* src) { return Copy(dst, src); }
char* StrCopyN(char* dst, const char* src, size_t n) { return CopyN(dst, src, n); }
WChar* StrCopyN(WChar* dst, const WChar* src, size_t n) { return CopyN(dst, src, n); }
void StrCopyBounded(char* dst, const char* src, size_t size) { CopyBounded(dst, src, size); }
void StrCopyBounded(WChar* dst, const WChar* src, size_t size) { CopyBounded(dst, src, size); }

char* StrAppend(char* dst, const char* src) {
  Copy(dst + Length(dst), src);
  return dst;
}
WChar* StrAppend(WChar* dst, const WChar* src) {
  Copy(dst + Length(dst), src);
  return dst;
}
void StrAppendBounded(char* dst, const char* src, size_t size) { AppendBounded(dst, src, size); }
void StrAppendBounded(WChar* dst, const WChar* src, size_t size) { AppendBounded(dst, src, size); }

const char* StrFindChar(const char* s, char c) { return FindChar(s, c); }
const WChar* StrFindChar(const WChar* s, WChar c) { return FindChar(s, c); }
const char* StrFindLastChar(const char* s, char c) { return FindLastChar(s, c); }
const WChar* StrFindLastChar(const WChar* s, WChar c) { return FindLastChar(s, c); }

const char* StrFindAny(const char* s, const char* set) {
  for (; *s; s++)
    for (const char* q = set; *q; q++)
      if (*s == *q) return s;
  return nullptr;
}

int StrEqual(const char* a, const char* b) { return Equal(a, b); }
int StrEqual(const WChar* a, const WChar* b) { return Equal(a, b); }

int StrEqualN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0) return 0;
  }
  // Equal through n characters, or n of 0, counts as equal.
  return 0;
}

// The memory routines run on every byte an installation moves (the data
// pipe copies each piece through them), so they are the C library's, which
// work a vector at a time.
int MemEqual(const void* a, const void* b, size_t n) {
  return n == 0 || memcmp(a, b, n) == 0 ? 0 : -1;
}

void MemFill(void* dst, uint8_t value, size_t n) {
  if (n) memset(dst, value, n);
}

void MemCopy(void* dst, const void* src, size_t n) {
  if (n) memcpy(dst, src, n);
}

void MemMove(void* dst, const void* src, size_t n) {
  if (n) memmove(dst, src, n);
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

uint32_t ParseDecimal(const char* s) {
  uint32_t value = 0;
  // Reads digits until the first non-digit, so "12ab" gives 12 and "" or "-5" gives 0.
  for (; IsDigit((uint8_t)*s); s++) value = value * 10 + (uint32_t)(*s - '0');
  return value;
}

int FormatTextV(char* out, size_t size, const char* format, va_list args) {
  if (size == 0) return 0;
#ifdef _WIN32
  // The system's runtime: the messages use only %s, %d and %u with widths,
  // and the C99 formatter the compiler would link instead is a fifth of
  // the Windows module.
  int n = _vsnprintf(out, size, format, args);
#else
  int n = vsnprintf(out, size, format, args);
#endif
  // Some C runtimes report a cut result as -1 and leave it unterminated.
  if (n < 0 || (size_t)n >= size) {
    // The length is measured from the cut buffer: size 8 with a 20-character result returns 7.
    out[size - 1] = 0;
    return (int)StrLength(out);
  }
  return n;
}

int FormatText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = FormatTextV(out, size, format, args);
  va_end(args);
  return n;
}

const char* DecimalU64(uint64_t value, char* out) {
  // 21 holds the 20 digits of the largest uint64_t; digits are produced lowest first, so 305
  // becomes "503" before the reversal below.
  char digits[21];
  int n = 0;
  // do-while makes a zero value write "0" rather than an empty string.
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; i++) out[i] = digits[n - 1 - i];
  out[n] = 0;
  return out;
}

size_t StrLengthBounded(const char* s, size_t limit) {
  size_t n = 0;
  while (n < limit && s[n]) n++;
  return n;
}
