// Helpers the Windows platform files share: UTF-8 names and texts meet the
// wide calls.
#pragma once
#include <windows.h>
#include "platform/plat_utf8.h"

// A UTF-8 name as the wide calls take it (bad bytes become U+FFFD); false,
// with ERROR_FILENAME_EXCED_RANGE, when it does not fit `units` with its
// terminator.
inline bool Utf8ToWideName(const char* name, wchar_t* out, size_t units) {
  if (name == nullptr || units == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const uint8_t* p = (const uint8_t*)name;
  size_t length = 0;
  while (*p != 0) {
    size_t used;
    uint32_t cp = DecodeUtf8(p, 4, &used);
    p += used;
    if (cp == Utf8Invalid) cp = ReplacementCharacter;
    if (length + Utf16Length(cp) >= units) {
      out[0] = 0;
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    length += EncodeUtf16(cp, reinterpret_cast<WChar*>(out) + length);
  }
  out[length] = 0;
  return true;
}

// UTF-16 text (up to its terminator or `length` units) as UTF-8 into out,
// cut at a whole character to fit `size` bytes with the terminator; returns
// false when it had to be cut. Lone surrogates become U+FFFD.
inline bool WideToUtf8Text(const wchar_t* text, size_t length, char* out, size_t size) {
  const WChar* w = reinterpret_cast<const WChar*>(text);
  size_t written = 0;
  bool complete = true;
  for (size_t i = 0; i < length && w[i] != 0;) {
    size_t used;
    uint32_t cp = DecodeUtf16(w + i, length - i, &used);
    if (written + Utf8Length(cp) >= size) {
      complete = false;
      break;
    }
    i += used;
    written += EncodeUtf8(cp, (uint8_t*)out + written);
  }
  if (size > 0) out[written] = 0;
  return complete;
}
