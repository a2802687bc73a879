#include "ui/win32/dialog_dpi.h"

#include "ui/win32/win_dialogs.h"

namespace {

// Window properties of a dialog that has changed DPI at least once: the DPI
// its layout is for now, and the font made for that DPI (the dialog's own
// font belongs to the dialog manager, which made it for the first DPI).
const char DpiProperty[] = "kazsfx.dpi";
const char FontProperty[] = "kazsfx.font";

enum : int { MostChildren = 512 };

LONG ScaleBy(LONG value, LONG num, LONG den) { return (LONG)((int64_t)value * num / den); }

// The DPI the dialog's layout was made for: the system's until a change.
LONG LayoutDpi(HWND dialog) {
  LONG dpi = (LONG)(INT_PTR)GetPropA(dialog, DpiProperty);
  if (dpi > 0) return dpi;
  HDC screen = GetDC(nullptr);
  dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The dialog's font, its height times newDpi / oldDpi; null when the dialog
// has none of its own.
HFONT ScaledFont(HWND dialog, LONG oldDpi, LONG newDpi) {
  HFONT current = (HFONT)GetPropA(dialog, FontProperty);
  if (!current) current = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
  LOGFONTA face;
  if (!current || GetObjectA(current, sizeof face, &face) != sizeof face) return nullptr;
  face.lfHeight = MulDiv(face.lfHeight, newDpi, oldDpi);
  face.lfWidth = MulDiv(face.lfWidth, newDpi, oldDpi);
  return CreateFontIndirectA(&face);
}

void ReleaseFont(HWND dialog) {
  HFONT font = (HFONT)RemovePropA(dialog, FontProperty);
  if (font) DeleteObject(font);
}

void ChangeDpi(HWND dialog, LONG newDpi, const RECT* suggested) {
  LONG oldDpi = LayoutDpi(dialog);
  if (newDpi <= 0 || newDpi == oldDpi) return;
  HFONT font = ScaledFont(dialog, oldDpi, newDpi);
  SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  HWND first = GetWindow(dialog, GW_CHILD);
  HWND child = first;
  for (int visited = 0; child && visited < MostChildren; visited++) {
    ScaleChildBox(dialog, child, newDpi, oldDpi, newDpi, oldDpi);
    if (font) SendMessageA(child, WM_SETFONT, (WPARAM)font, FALSE);
    child = GetWindow(child, GW_HWNDNEXT);
    if (child == first) break;
  }
  if (font) {
    ReleaseFont(dialog);
    SetPropA(dialog, FontProperty, font);
  }
  SetPropA(dialog, DpiProperty, (HANDLE)(INT_PTR)newDpi);
  FitSideBitmaps(dialog);
  InvalidateRect(dialog, nullptr, TRUE);
}

// A drop-down combo box's window height is its list's: its closed height
// alone would leave no room for the list.
LONG ChildHeight(HWND child, const RECT& box) {
  char kind[16];
  if (GetClassNameA(child, kind, sizeof kind) > 0 && lstrcmpiA(kind, "ComboBox") == 0) {
    RECT dropped;
    if (SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped) != CB_ERR &&
        dropped.bottom - dropped.top > box.bottom - box.top)
      return dropped.bottom - dropped.top;
  }
  return box.bottom - box.top;
}

}  // namespace

void ScaleChildBox(HWND dialog, HWND child, LONG xNum, LONG xDen, LONG yNum, LONG yDen) {
  RECT box = ControlBox(dialog, child);
  SetWindowPos(child, nullptr, ScaleBy(box.left, xNum, xDen), ScaleBy(box.top, yNum, yDen),
               ScaleBy(box.right - box.left, xNum, xDen),
               ScaleBy(ChildHeight(child, box), yNum, yDen), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool FollowDpiChange(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ReleaseSideBitmaps(dialog);
    return false;
  }
  if (message == WM_NCDESTROY) {
    ReleaseFont(dialog);
    RemovePropA(dialog, DpiProperty);
    return false;
  }
  if (message != WM_DPICHANGED) return false;
  ChangeDpi(dialog, HIWORD(wParam), (const RECT*)lParam);
  return true;
}
