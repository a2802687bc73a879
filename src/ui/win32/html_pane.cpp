// The pane window and the browser control in it: created over the text
// control, given the text as an HTML document read from memory, released
// with the window. Every step that fails leaves the pane unloaded, and the
// caller falls back to plain text.
#include "ui/win32/html_pane.h"

#include "support/memory.h"
#include "support/string_ops.h"
#include "ui/html_text.h"
#include "ui/win32/win_dialogs.h"

namespace {

const char PaneClassName[] = "KazHtmlClassName";
// How long the browser control may take to make its document.
const DWORD DocumentWaitMs = 10000;

// The HTML engine's document object, which the browser control makes for
// every page. A control whose engine is missing (a system without one)
// accepts navigation and never makes a document: asking for the engine
// first spares the wait for it.
const CLSID HtmlDocumentClass = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

bool HtmlEngineAvailable() {
  IUnknown* document = nullptr;
  if (FAILED(CoCreateInstance(HtmlDocumentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              (void**)&document)))
    return false;
  document->Release();
  return true;
}

void ReleaseBrowser(HtmlPane* pane) {
  if (pane->browser) pane->browser->Release();
  pane->browser = nullptr;
  if (pane->control) {
    pane->control->Close(OLECLOSE_NOSAVE);
    pane->control->SetClientSite(nullptr);
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(pane->control->QueryInterface(IID_IOleInPlaceObject, (void**)&inPlace))) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    pane->control->Release();
    pane->control = nullptr;
  }
  if (pane->site) pane->site->Release();
  pane->site = nullptr;
}

void FitBrowser(HtmlPane* pane, LONG width, LONG height) {
  if (!pane->control) return;
  IOleInPlaceObject* inPlace = nullptr;
  if (FAILED(pane->control->QueryInterface(IID_IOleInPlaceObject, (void**)&inPlace))) return;
  RECT area = {0, 0, width, height};
  inPlace->SetObjectRects(&area, &area);
  inPlace->Release();
}

LRESULT CALLBACK PaneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HtmlPane* pane = (HtmlPane*)GetWindowLongPtrA(window, GWLP_USERDATA);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        (LONG_PTR)((const CREATESTRUCTA*)lParam)->lpCreateParams);
      break;
    case WM_SIZE:
      if (pane) FitBrowser(pane, LOWORD(lParam), HIWORD(lParam));
      break;
    case WM_DESTROY:
      if (pane) {
        ReleaseBrowser(pane);
        pane->window = nullptr;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterPaneClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA windowClass;
  MemFill(&windowClass, 0, sizeof windowClass);
  windowClass.style = CS_SAVEBITS | CS_OWNDC | CS_DBLCLKS;
  windowClass.lpfnWndProc = PaneWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
  windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  windowClass.lpszClassName = PaneClassName;
  registered = RegisterClassA(&windowClass) != 0;
  return registered;
}

// The browser control in the pane window, active in place and offline.
bool CreateBrowser(HtmlPane* pane) {
  if (!HtmlEngineAvailable()) return false;
  CLSID browserClass;
  if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &browserClass))) return false;
  if (FAILED(CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              IID_IOleObject, (void**)&pane->control)))
    return false;
  pane->site = NewHtmlPaneSite(pane->window, pane->control);
  if (!pane->site) return false;
  pane->control->SetClientSite(pane->site);
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(pane->control->QueryInterface(IID_IPersistStreamInit, (void**)&persist))) {
    persist->InitNew();
    persist->Release();
  }
  RECT area;
  GetClientRect(pane->window, &area);
  pane->control->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, pane->site, 0, pane->window, &area);
  pane->control->DoVerb(OLEIVERB_SHOW, nullptr, pane->site, 0, pane->window, &area);
  pane->control->DoVerb(OLEIVERB_UIACTIVATE, nullptr, pane->site, 0, pane->window, &area);
  if (FAILED(pane->control->QueryInterface(IID_IWebBrowser2, (void**)&pane->browser))) {
    pane->browser = nullptr;
    return false;
  }
  pane->browser->put_Offline(VARIANT_TRUE);
  return true;
}

// The control's document once it has one, within DocumentWaitMs; window
// messages are dispatched meanwhile.
IDispatch* WaitForDocument(IWebBrowser2* browser) {
  DWORD start = GetTickCount();
  for (;;) {
    IDispatch* document = nullptr;
    if (SUCCEEDED(browser->get_Document(&document)) && document) return document;
    if (GetTickCount() - start > DocumentWaitMs) return nullptr;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    DispatchOneMessage();
  }
}

// A blank page first, then the document read from memory into it.
bool WriteDocument(HtmlPane* pane, const char* text) {
  BSTR blank = SysAllocString(L"about:blank");
  if (!blank) return false;
  VARIANT none;
  MemFill(&none, 0, sizeof none);  // VT_EMPTY
  HRESULT navigated = pane->browser->Navigate(blank, &none, &none, &none, &none);
  SysFreeString(blank);
  if (FAILED(navigated)) return false;

  size_t length = 0;
  uint8_t* document = BuildHtmlDocument(text, &length);
  if (!document) return false;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
  void* bytes = block ? GlobalLock(block) : nullptr;
  if (bytes) {
    MemCopy(bytes, document, length);
    GlobalUnlock(block);
  }
  Release(document);
  IStream* stream = nullptr;
  if (!bytes || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    if (block) GlobalFree(block);
    return false;
  }
  bool loaded = false;
  IDispatch* page = WaitForDocument(pane->browser);
  if (page) {
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IPersistStreamInit, (void**)&persist))) {
      loaded = SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream));
      persist->Release();
    }
    page->Release();
  }
  stream->Release();
  return loaded;
}

}  // namespace

void CloseHtmlPane(HtmlPane* pane) {
  if (pane->window) DestroyWindow(pane->window);  // its end releases the browser
  ReleaseBrowser(pane);
  pane->window = nullptr;
}

bool ShowHtmlText(HtmlPane* pane, HWND textControl, const char* text) {
  CloseHtmlPane(pane);
  HWND dialog = GetParent(textControl);
  if (!dialog || !RegisterPaneClass()) return false;
  ShowWindow(textControl, SW_HIDE);
  RECT box = ControlBox(dialog, textControl);
  pane->window = CreateWindowExA(0, PaneClassName, "", WS_CHILD, box.left + 1, box.top,
                                 box.right - box.left - 2, box.bottom - box.top, dialog, nullptr,
                                 GetModuleHandleA(nullptr), pane);
  bool loaded = pane->window && CreateBrowser(pane) && WriteDocument(pane, text ? text : "");
  if (loaded) {
    ShowWindow(pane->window, SW_SHOW);
    UpdateWindow(pane->window);
    return true;
  }
  CloseHtmlPane(pane);
  ShowWindow(textControl, SW_SHOW);
  return false;
}
