// The narrow code page is UTF-8. The conversions follow the Windows
// converter's contract: bad input becomes U+FFFD instead of failing, a
// source length of -1 counts the terminator, and output that does not fit
// fails with 0 (a capacity of 0 asks for the size needed).
#include <errno.h>
#include <string.h>
#include "platform/plat_text.h"
#include "platform/posix/posix_internal.h"

int PlatAnsiToWide(const char* src, int srcLength, WChar* dst, int capacity) {
  if (src == nullptr || srcLength == 0 || srcLength < -1 || capacity < 0 ||
      (capacity > 0 && dst == nullptr)) {
    errno = EINVAL;
    return 0;
  }
  size_t length = srcLength == -1 ? strlen(src) + 1 : (size_t)srcLength;
  const uint8_t* p = (const uint8_t*)src;
  size_t count = 0;
  for (size_t i = 0; i < length;) {
    size_t used;
    uint32_t cp = DecodeUtf8(p + i, length - i, &used);
    i += used;
    if (cp == Utf8Invalid) cp = ReplacementCharacter;
    size_t units = (size_t)Utf16Length(cp);
    if (capacity > 0) {
      if (count + units > (size_t)capacity) {
        errno = ENOBUFS;
        return 0;
      }
      EncodeUtf16(cp, dst + count);
    }
    count += units;
    if (count > 0x7FFFFFFF) {
      errno = EOVERFLOW;
      return 0;
    }
  }
  return (int)count;
}

int ConvertFromWide(const WChar* src, int srcLength, char* dst, int capacity,
                    int (*encode)(uint32_t cp, uint8_t* out)) {
  if (src == nullptr || srcLength == 0 || srcLength < -1 || capacity < 0 ||
      (capacity > 0 && dst == nullptr)) {
    errno = EINVAL;
    return 0;
  }
  size_t length = (size_t)srcLength;
  if (srcLength == -1) {
    length = 0;
    while (src[length] != 0) length++;
    length++;
  }
  size_t count = 0;
  for (size_t i = 0; i < length;) {
    size_t used;
    uint32_t cp = DecodeUtf16(src + i, length - i, &used);  // U+FFFD for a lone surrogate
    i += used;
    uint8_t bytes[4];
    int n = encode(cp, bytes);
    if (capacity > 0) {
      if (count + n > (size_t)capacity) {
        errno = ENOBUFS;
        return 0;
      }
      memcpy(dst + count, bytes, n);
    }
    count += n;
    if (count > 0x7FFFFFFF) {
      errno = EOVERFLOW;
      return 0;
    }
  }
  return (int)count;
}

int PlatWideToAnsi(const WChar* src, int srcLength, char* dst, int capacity) {
  return ConvertFromWide(src, srcLength, dst, capacity, EncodeUtf8);
}

// No byte of UTF-8 that matters to a scanner (separators, dots, wildcards,
// quotes) ever occurs inside a longer character, so the narrow text is
// stepped byte by byte.
bool PlatIsLeadByte(uint8_t) { return false; }
int PlatAnsiMaxCharSize() { return 1; }

bool PlatAnsiIsUtf8() { return true; }

// The narrow code page is the only one a POSIX process knows.
int PlatLocaleAnsiToWide(const char*, int, WChar*, int) { return 0; }

// Terminals here take UTF-8 as it comes.
void PlatUtf8ConsoleOutput() {}
