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

// Past MAX_PATH only the "\\?\" form of a full path reaches a file on a
// system that does not take long paths by itself (Windows without the
// long-path setting, Wine). Names handed to the platform layer take that
// form when their full path is that long; shorter ones go to the system as
// they are. On systems outside the NT family nothing changes.
class LongName {
 public:
  // A wide name: get() is the name itself or its long form.
  explicit LongName(const WChar* name);
  // A narrow name (the process's code page): get() is null while the
  // narrow call takes it, else its long wide form.
  explicit LongName(const char* name);
  ~LongName();
  LongName(const LongName&) = delete;
  LongName& operator=(const LongName&) = delete;
  const wchar_t* get() const { return name_; }

 private:
  void makeLong(const wchar_t* name);
  const wchar_t* name_ = nullptr;
  wchar_t* block_ = nullptr;  // owns the long form
};

// Narrow text (the process's code page) for a wide call: false, with out
// empty, when it does not fit `units` with its terminator.
bool NarrowToWide(const char* text, wchar_t* out, size_t units);
// A path from a wide call as narrow text, for the run's narrow names: false
// when it does not fit `size` bytes. Where the code page lacks one of its
// characters, its short alias stands for it when the volume has one.
bool WideToNarrowPath(const wchar_t* path, char* out, size_t size);
