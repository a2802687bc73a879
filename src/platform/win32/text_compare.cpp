// Locale comparison and upper-casing of narrow text.
#include <windows.h>
#include "platform/plat_text.h"

int PlatCompareNoCase(const char* a, int aLength, const char* b, int bLength) {
  int result = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, aLength, b, bLength);
  if (result != 0) return result - 2;
  // The call failed (bad arguments): fall back to an ordering by bytes.
  if (a == nullptr || b == nullptr) return a == b ? 0 : a == nullptr ? -1 : 1;
  for (int i = 0;; i++) {
    bool aEnd = (aLength >= 0 && i >= aLength) || a[i] == 0;
    bool bEnd = (bLength >= 0 && i >= bLength) || b[i] == 0;
    if (aEnd || bEnd) return aEnd == bEnd ? 0 : aEnd ? -1 : 1;
    if (a[i] != b[i]) return (uint8_t)a[i] < (uint8_t)b[i] ? -1 : 1;
  }
}

// CharUpperA treats a pointer value below 0x10000 as one character.
uint8_t PlatUpperChar(uint8_t c) {
  return (uint8_t)(uintptr_t)CharUpperA(reinterpret_cast<LPSTR>((uintptr_t)c));
}
