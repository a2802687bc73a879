// Whether this process can make windows. Under Wine that takes a display
// (an X server); the test command runs these programs without one, and the
// dialog tests (tests/gui/run.sh) run them again on theirs. Windows itself
// always can.
#pragma once
#include <windows.h>

inline bool CanMakeWindows() {
  static int can = -1;
  if (can < 0) {
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    can = probe != nullptr;
    if (probe) DestroyWindow(probe);
  }
  return can == 1;
}

#define SKIP_WITHOUT_WINDOWS() \
  if (!CanMakeWindows()) GTEST_SKIP() << "no display to make windows on (tests/gui/run.sh has one)"
