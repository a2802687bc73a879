// The dialogs' side of a translated module: the block is loaded once before
// the first dialog, and every dialog procedure hands each message to
// DialogHook first, with its template's resource name. Texts, size and
// layout direction then come from the block (support/localization.h).
#pragma once
#include <windows.h>

// Loads the block of the module file and decides the layout direction:
// right-to-left when the module has a dialog resource named "RTL", or when
// the block says so.
void LoadDialogLocalization(const char* moduleName);

// WM_SETFONT (sent while the dialog is made, before its controls): the
// layout direction. WM_INITDIALOG: LocalizeDialog. WM_DPICHANGED: the
// dialog follows the new DPI (dialog_dpi.h). Other messages pass. True when
// the message needs nothing more: the dialog procedure returns TRUE, so the
// system's own dialog scaling does not scale the dialog a second time.
bool DialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const char* dialogName);

// The dialog's caption and every child's text through the block, and the
// dialog with its children resized by the block's percentages for it.
void LocalizeDialog(HWND dialog, const char* dialogName);
