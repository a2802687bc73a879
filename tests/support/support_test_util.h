// Helpers shared by the support library's tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/code_pages.h"
#include "support/types.h"

// UTF-16 text shown readably in failure messages.
inline std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 32 && c < 127) {
      out += (char)c;
    } else {
      char hex[12];
      snprintf(hex, sizeof(hex), "\\u%04X", (unsigned)c);
      out += hex;
    }
  }
  return out;
}

// Every test starts from the lead-byte table of the running system.
class SupportTest : public testing::Test {
 protected:
  void SetUp() override { InitLeadByteTable(); }
  void TearDown() override { InitLeadByteTable(); }

  // A double-byte code page in the manner of the Japanese one: lead bytes
  // 0x81-0x9F and 0xE0-0xFC, trail bytes that may equal '\' or '/'.
  static void UseDoubleByteTable() {
    for (int b = 0; b < 256; b++) LeadByteTable.lead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    LeadByteTable.multiByte = 1;
  }
};
