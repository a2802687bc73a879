// Text conversions of the archiver. The tool keeps every name in UTF-8;
// the archive stores the OEM form, UTF-8 or the packed Unicode form.
#pragma once
#include <string>

std::u16string Utf8ToUtf16(const std::string& text);  // invalid bytes become U+FFFD
std::string Utf16ToUtf8(const std::u16string& text);  // lone surrogates become U+FFFD

// The OEM form of a name when it maps there exactly and a reader on a
// Western system gets it back from its ANSI conversion: every character
// is printable and lies in Latin-1. False otherwise.
bool Utf16ToOemExact(const std::u16string& text, std::string* oem);
// The OEM form with '?' for what does not map (the narrow partner of a
// packed Unicode name).
std::string Utf16ToOemLossy(const std::u16string& text);
// Narrow text in the ANSI code page (what the reader hands out) as UTF-8.
std::string AnsiToUtf8(const std::string& ansi);
// A narrow name in the OEM code page as UTF-8, through the ANSI code page
// as the installer converts it.
std::string OemToUtf8(const std::string& oem);
// UTF-8 into the ANSI code page ('?' for what does not map).
std::string Utf8ToAnsi(const std::string& text);
