// The dialogs' HTML text pane: a child window laid over a dialog's text
// control hosts the system's web browser control, which shows the text as
// a small HTML document (ui/html_text.h builds it). Where there is no
// browser control, or no HTML engine behind it, the caller shows the text
// as plain text in the control itself. One pane per dialog (the start
// dialog's text, the license); one thread.
#pragma once
#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

struct HtmlPane {
  HWND window = nullptr;                // the pane's child window, while it exists
  IOleClientSite* site = nullptr;       // the container the browser control lives in
  IOleObject* control = nullptr;        // the browser control
  IWebBrowser2* browser = nullptr;      // its automation interface
};

// Shows text over textControl, which is hidden meanwhile. True when the
// browser control took the document; false when it could not (the pane is
// closed again and the control shown): the caller then puts the plain text
// into the control. A pane shown before is closed first.
bool ShowHtmlText(HtmlPane* pane, HWND textControl, const char* text);
// Destroys the pane window and releases its browser control; the text
// control is not touched. Also done by the window's own end (with its
// dialog).
void CloseHtmlPane(HtmlPane* pane);

// The container a browser control is given as its client site, in place
// site, in-place frame and dispatch interface; exposed for tests. It starts
// with one reference, answers for `window` (the pane), and keeps a
// reference to `control` (may be null) until its last one goes.
IOleClientSite* NewHtmlPaneSite(HWND window, IUnknown* control);
