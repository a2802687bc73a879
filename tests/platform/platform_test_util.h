// Small helpers for the platform tests: strings in the three encodings and a
// fixture with a fresh folder.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "common/scratch_folder.h"
#include "platform/plat_text.h"

#ifdef _WIN32
const char NativeSeparator = '\\';
#else
const char NativeSeparator = '/';
#endif

// UTF-16 text in the narrow (ANSI) code page of the platform.
inline std::string ToAnsi(const std::u16string& wide) {
  char buffer[4096];
  int n = PlatWideToAnsi(wide.c_str(), -1, buffer, sizeof(buffer));
  return n > 0 ? std::string(buffer) : std::string();
}

inline std::u16string ToWide(const std::string& narrow) {
  WChar buffer[4096];
  int n = PlatAnsiToWide(narrow.c_str(), -1, buffer, 4096);
  return n > 0 ? std::u16string(buffer) : std::u16string();
}

class PlatformTest : public testing::Test {
 protected:
  ScratchFolder scratch;
  std::string file(const std::string& name) const { return scratch.file(name); }
  std::u16string wideFile(const std::u16string& name) const { return ToWide(scratch.path().string()) + char16_t(NativeSeparator) + name; }
};
