// Dialogs that follow their window to a monitor of another DPI. The module
// declares itself aware of each monitor's DPI, so the system leaves the
// scaling to it: on WM_DPICHANGED the dialog takes the rectangle the system
// suggests, its controls move and grow by the ratio of the two DPIs, and
// they get the dialog font made for the new DPI. Side pictures are fitted
// again to their grown controls (FitSideBitmaps).
#pragma once
#include <windows.h>

// WM_DPICHANGED: the whole change; true when the message was one.
// WM_DESTROY: the fitted side pictures go; WM_NCDESTROY: the font made for
// the dialog goes with it.
bool FollowDpiChange(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// A child's box in dialog coordinates, times xNum / xDen across and
// yNum / yDen down (fractions cut off).
void ScaleChildBox(HWND dialog, HWND child, LONG xNum, LONG xDen, LONG yNum, LONG yDen);
