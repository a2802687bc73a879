/*
 * Translates a dialog's caption and child texts through the loaded localization block, resizes the
 * dialog and its children by the block's percentages, and sets right-to-left layout when the block
 * or the module asks for it. LoadDialogLocalization fills the shared Localization state;
 * DialogHook then reads it on each message, turning WM_SETFONT into the layout style and
 * WM_INITDIALOG into LocalizeDialog.
 */
#include "ui/win32/localization.h"

#include "format/localization_block.h"
#include "support/localization.h"
#include "support/string_ops.h"
#include "ui/win32/dialog_dpi.h"
#include "ui/win32/win_dialogs.h"

namespace {

// Caps the walk over the children, so a very long sibling chain still ends.
enum : int { MostChildren = 512 };

void TranslateWindowText(HWND window, const char* dialogName) {
  char text[NameSize];
  if (GetWindowTextA(window, text, sizeof text) <= 0) return;
  char translated[NameSize];
  LocalizedText(&Localization, LocalizationDialogPrefix, dialogName, text, translated,
                sizeof translated);
  if (StrEqual(text, translated) != 0) SetWindowTextA(window, translated);
}

// The product is taken in 64 bits before dividing, so large values cannot overflow; 301 at 125
// gives 37625 / 100 = 376, truncated.
LONG Scale(LONG value, int32_t percent) { return (LONG)((int64_t)value * percent / 100); }

}  // namespace

// Mapped from the screen into a mirrored dialog, a rectangle's corners come
// out swapped.
RECT ControlBox(HWND dialog, HWND control) {
  RECT box;
  GetWindowRect(control, &box);
  MapWindowPoints(nullptr, dialog, (POINT*)&box, 2);
  if (box.left > box.right) {
    LONG left = box.right;
    box.right = box.left;
    box.left = left;
  }
  return box;
}

void LoadDialogLocalization(const char* moduleName) {
  LoadLocalization(&Localization, moduleName);
  Localization.rtl = FindResourceA(GetModuleHandleA(nullptr), "RTL", (LPCSTR)RT_DIALOG) != nullptr ||
                     LocalizedRightToLeft(&Localization);
}

void LocalizeDialog(HWND dialog, const char* dialogName) {
  int32_t widthPercent, heightPercent;
  LocalizedDialogScale(&Localization, dialogName, &widthPercent, &heightPercent);
  bool scaled = widthPercent != 100 || heightPercent != 100;
  if (scaled) {
    // The client area grows by the percentages; the frame stays as it is.
    RECT outer, client;
    GetWindowRect(dialog, &outer);
    GetClientRect(dialog, &client);
    // The client rectangle starts at 0, so its right edge is its width: outer 320 and client 300
    // leave a frame of 20, and at 150 percent the dialog becomes 450 + 20 = 470 wide.
    LONG frameWidth = (outer.right - outer.left) - client.right;
    LONG frameHeight = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(dialog, nullptr, 0, 0, Scale(client.right, widthPercent) + frameWidth,
                 Scale(client.bottom, heightPercent) + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  TranslateWindowText(dialog, dialogName);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  // The walk ends at the last sibling, after MostChildren children, or when the chain comes back
  // to the first.
  for (int visited = 0; child && visited < MostChildren; visited++) {
    TranslateWindowText(child, dialogName);
    if (scaled) ScaleChildBox(dialog, child, widthPercent, 100, heightPercent, 100);
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
}

bool DialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const char* dialogName) {
  // The DPI change is checked before the other messages.
  if (FollowDpiChange(dialog, message, wParam, lParam)) return true;
  if (message == WM_SETFONT && Localization.rtl) {
    LONG_PTR style = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
    SetWindowLongPtrA(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
  } else if (message == WM_INITDIALOG && Localization.text) {
    LocalizeDialog(dialog, dialogName);
  }
  return false;
}
