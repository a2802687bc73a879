/*
 * Converts names between UTF-8, UTF-16 and the system's ANSI and OEM code pages. The Unicode
 * directions decode one code point at a time and encode it again. The code-page directions call
 * the platform twice: first with no buffer to learn the length, then to fill a buffer of that
 * size. A length that is not positive gives an empty string. Utf16ToOemExact chains several of
 * these to prove that a name survives the round trip.
 */
#include "kaz/io/kaz_text.h"

#include <vector>

#include "platform/plat_text.h"
#include "platform/plat_utf8.h"
#include "support/code_pages.h"

// Both directions through the system's one codec; bad input becomes U+FFFD
// per maximal bad sequence, as the platform's converters make it.
std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  const uint8_t* p = (const uint8_t*)text.data();
  for (size_t i = 0, n = text.size(); i < n;) {
    size_t used;
    uint32_t c = DecodeUtf8(p + i, n - i, &used);
    i += used;
    WChar units[2];
    out.append(units, (size_t)EncodeUtf16(c == Utf8Invalid ? ReplacementCharacter : c, units));
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0, n = text.size(); i < n;) {
    size_t used;
    uint32_t c = DecodeUtf16(text.data() + i, n - i, &used);
    i += used;
    uint8_t bytes[4];
    out.append((const char*)bytes, (size_t)EncodeUtf8(c, bytes));
  }
  return out;
}

std::string Utf16ToOemLossy(const std::u16string& text) {
  if (text.empty()) return std::string();
  int n = PlatWideToOem(text.data(), (int)text.size(), nullptr, 0);
  std::string out((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0) PlatWideToOem(text.data(), (int)text.size(), &out[0], n);
  return out;
}

// Where the ANSI code page is UTF-8 (always on POSIX) the text stays as it
// is, bytes that are no UTF-8 included.
std::string AnsiToUtf8(const std::string& ansi) {
  if (PlatAnsiIsUtf8() || ansi.empty()) return ansi;
  int n = PlatAnsiToWide(ansi.data(), (int)ansi.size(), nullptr, 0);
  std::u16string wide((size_t)(n > 0 ? n : 0), u'\0');
  if (n > 0) PlatAnsiToWide(ansi.data(), (int)ansi.size(), &wide[0], n);
  return Utf16ToUtf8(wide);
}

std::string Utf8ToAnsi(const std::string& text) {
  if (PlatAnsiIsUtf8() || text.empty()) return text;
  std::u16string w = Utf8ToUtf16(text);
  int n = PlatWideToAnsi(w.data(), (int)w.size(), nullptr, 0);
  std::string out((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0) PlatWideToAnsi(w.data(), (int)w.size(), &out[0], n);
  return out;
}

std::string OemToUtf8(const std::string& oem) {
  // The buffer has room for three bytes per OEM byte plus the terminator. The result is read only
  // up to its first NUL, so text after an embedded NUL is dropped.
  std::vector<char> ansi(oem.size() * 3 + 1);
  OemToAnsi(oem.c_str(), ansi.data(), ansi.size());
  return AnsiToUtf8(std::string(ansi.data()));
}

bool Utf16ToOemExact(const std::u16string& text, std::string* oem) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0xFF) return false;
  std::string narrow = Utf16ToOemLossy(text);
  // Each character must become exactly one OEM byte.
  if (narrow.size() != text.size()) return false;
  for (unsigned char b : narrow)
    if (b < 0x20 || b == 0x7F) return false;
  // The bytes must convert back, through ANSI, to the very same text. For example, U+00E9 passes
  // only if it returns as U+00E9, and only then is *oem set.
  if (Utf8ToUtf16(OemToUtf8(narrow)) != text) return false;
  *oem = narrow;
  return true;
}
