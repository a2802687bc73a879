/*
 * Converts text among UTF-8, UTF-16 and the system's ANSI and OEM code pages. UTF-8 and UTF-16 go
 * through the platform's decoders one character at a time. On Windows the code-page forms pass
 * through UTF-16 and the system's converters; elsewhere ANSI is UTF-8 and the support library
 * converts OEM. Utf16ToOemExact builds on the lossy direction and keeps only results that convert
 * back unchanged.
 */
#include "kaz/kaz_text.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif
// After the Windows headers, which would turn OemToAnsi into a macro.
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
    // EncodeUtf16 gives one unit, or a surrogate pair for a character above U+FFFF.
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

#ifdef _WIN32

std::string Utf16ToOemLossy(const std::u16string& text) {
  if (text.empty()) return std::string();
  const wchar_t* w = (const wchar_t*)text.c_str();
  // The first call only measures and the second fills a string of that size. A failed measure (0)
  // yields empty text.
  int n = WideCharToMultiByte(CP_OEMCP, 0, w, (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_OEMCP, 0, w, (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

static std::u16string CodePageToUtf16(UINT codePage, const std::string& text) {
  if (text.empty()) return std::u16string();
  int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
  std::u16string out((size_t)(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), (wchar_t*)&out[0], n);
  return out;
}

std::string AnsiToUtf8(const std::string& ansi) { return Utf16ToUtf8(CodePageToUtf16(CP_ACP, ansi)); }

std::string Utf8ToAnsi(const std::string& text) {
  std::u16string w = Utf8ToUtf16(text);
  if (w.empty()) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, (const wchar_t*)w.c_str(), (int)w.size(), nullptr, 0, nullptr, nullptr);
  std::string out((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, (const wchar_t*)w.c_str(), (int)w.size(), &out[0], n, nullptr, nullptr);
  return out;
}

#else

// POSIX: the ANSI code page is UTF-8, and the support library converts it
// to and from the OEM code page.
std::string Utf16ToOemLossy(const std::u16string& text) {
  std::string utf8 = Utf16ToUtf8(text);
  std::vector<char> out(utf8.size() + 1);
  // The output is read back only up to its first NUL, so the buffer has one byte more than the
  // UTF-8 input.
  AnsiToOem(utf8.c_str(), out.data(), out.size());
  return std::string(out.data());
}

std::string AnsiToUtf8(const std::string& ansi) { return ansi; }
std::string Utf8ToAnsi(const std::string& text) { return text; }

#endif

std::string OemToUtf8(const std::string& oem) {
  // Leaves room for three bytes of ANSI text per OEM byte, plus the terminating NUL.
  std::vector<char> ansi(oem.size() * 3 + 1);
  OemToAnsi(oem.c_str(), ansi.data(), ansi.size());
  return AnsiToUtf8(std::string(ansi.data()));
}

bool Utf16ToOemExact(const std::u16string& text, std::string* oem) {
  for (char16_t c : text)
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0xFF) return false;
  std::string narrow = Utf16ToOemLossy(text);
  // The OEM form must have one byte per unit and no control bytes, and must then survive a round
  // trip. A character the OEM page lacks comes back as a different one, so the comparison fails.
  if (narrow.size() != text.size()) return false;
  for (unsigned char b : narrow)
    if (b < 0x20 || b == 0x7F) return false;
  if (Utf8ToUtf16(OemToUtf8(narrow)) != text) return false;
  *oem = narrow;
  return true;
}
