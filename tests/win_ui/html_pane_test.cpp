// The HTML pane's container as the browser control sees it, called
// directly: which interfaces it answers for, what each call returns, and
// its references; and the pane's fallback where no browser can show HTML.
#include <gtest/gtest.h>

#include <olectl.h>

#include <string>

#include "support/memory.h"
#include "win_ui/display.h"
#include "ui/html_text.h"
#include "ui/win32/html_pane.h"

namespace {

// Stands for the browser control: only its references are looked at.
struct FakeControl : IUnknown {
  // Starts at 1 so the tests can see the site take a reference (2) and give it back (1).
  LONG references = 1;
  // Refuses every interface, clearing the out pointer as COM requires.
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Both methods only count and never free, since the object lives inside the fixture.
  STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)++references; }
  STDMETHODIMP_(ULONG) Release() override { return (ULONG)--references; }
};

// SetUp creates a 200 x 100 popup and a site for it. GTEST_SKIP in SetUp skips the test body as
// well. TearDown checks for null because some tests release the site or destroy the window
// themselves and then clear the member.
class PaneSite : public testing::Test {
 protected:
  HWND window = nullptr;
  FakeControl control;
  IOleClientSite* site = nullptr;

  void SetUp() override {
    SKIP_WITHOUT_WINDOWS();
    window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The site comes back holding one reference, which TearDown releases.
    site = NewHtmlPaneSite(window, &control);
    ASSERT_NE(site, nullptr);
  }
  void TearDown() override {
    if (site) site->Release();
    if (window) DestroyWindow(window);
  }
  // Expects S_OK. The caller owns the returned reference and must Release it.
  template <class Interface>
  Interface* query(REFIID iid) {
    Interface* out = nullptr;
    EXPECT_EQ(site->QueryInterface(iid, (void**)&out), S_OK);
    return out;
  }
};

TEST_F(PaneSite, AnswersForItsFourInterfaces) {
  struct {
    const char* label;
    const IID* iid;
    bool answered;
  } cases[] = {
      {"IUnknown", &IID_IUnknown, true},
      {"IOleClientSite", &IID_IOleClientSite, true},
      {"IOleInPlaceSite", &IID_IOleInPlaceSite, true},
      {"IOleInPlaceFrame", &IID_IOleInPlaceFrame, true},
      {"IDispatch", &IID_IDispatch, true},
      {"IOleWindow", &IID_IOleWindow, false},
      {"IOleInPlaceUIWindow", &IID_IOleInPlaceUIWindow, false},
      {"IOleContainer", &IID_IOleContainer, false},
      {"IOleObject", &IID_IOleObject, false},
  };
  for (const auto& c : cases) {
    // A non-null start value makes the refusal prove that it clears the pointer.
    void* out = (void*)1;
    HRESULT result = site->QueryInterface(*c.iid, &out);
    if (!c.answered) {
      EXPECT_EQ(result, E_NOINTERFACE) << c.label;
      EXPECT_EQ(out, nullptr) << c.label;
      continue;
    }
    ASSERT_EQ(result, S_OK) << c.label;
    // Each answer is a reference of its own, on the one object.
    EXPECT_EQ(((IUnknown*)out)->Release(), 1u) << c.label;
  }
  IUnknown* identity = query<IUnknown>(IID_IUnknown);
  // The IUnknown answer must be the site's own pointer, the COM identity rule.
  EXPECT_EQ(identity, (IUnknown*)site);
  identity->Release();
  // A null out pointer is refused with E_POINTER rather than written through.
  EXPECT_EQ(site->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(PaneSite, ReferencesAndTheControlsLife) {
  EXPECT_EQ(control.references, 2);  // the site holds the control
  // Count trace: the fixture holds 1, AddRef makes 2, the query 3, AddRef on inPlace 4. The
  // releases then step back to 1, and the control keeps its second reference until the site is
  // gone.
  EXPECT_EQ(site->AddRef(), 2u);
  IOleInPlaceSite* inPlace = query<IOleInPlaceSite>(IID_IOleInPlaceSite);
  EXPECT_EQ(inPlace->AddRef(), 4u);  // one count for every interface
  EXPECT_EQ(inPlace->Release(), 3u);
  EXPECT_EQ(inPlace->Release(), 2u);
  EXPECT_EQ(site->Release(), 1u);
  EXPECT_EQ(control.references, 2);
  EXPECT_EQ(site->Release(), 0u);  // the last one frees the site and lets the control go
  // Cleared so TearDown does not release a freed site.
  site = nullptr;
  EXPECT_EQ(control.references, 1);
}

TEST_F(PaneSite, ClientSiteCalls) {
  EXPECT_EQ(site->ShowObject(), S_OK);
  EXPECT_EQ(site->OnShowWindow(TRUE), S_OK);
  IOleContainer* container = (IOleContainer*)1;
  // The site refuses to name a container and clears the out pointer.
  EXPECT_EQ(site->GetContainer(&container), E_NOINTERFACE);
  EXPECT_EQ(container, nullptr);
  EXPECT_EQ(site->SaveObject(), E_NOTIMPL);
  IMoniker* moniker = nullptr;
  EXPECT_EQ(site->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_CONTAINER, &moniker), E_NOTIMPL);
  EXPECT_EQ(site->RequestNewObjectLayout(), E_NOTIMPL);
}

TEST_F(PaneSite, InPlaceCalls) {
  IOleInPlaceSite* inPlace = query<IOleInPlaceSite>(IID_IOleInPlaceSite);
  // Every activation notification succeeds; scrolling, undo and help are not implemented.
  EXPECT_EQ(inPlace->CanInPlaceActivate(), S_OK);
  EXPECT_EQ(inPlace->OnInPlaceActivate(), S_OK);
  EXPECT_EQ(inPlace->OnUIActivate(), S_OK);
  EXPECT_EQ(inPlace->OnUIDeactivate(FALSE), S_OK);
  EXPECT_EQ(inPlace->OnInPlaceDeactivate(), S_OK);
  RECT moved = {1, 2, 3, 4};
  EXPECT_EQ(inPlace->OnPosRectChange(&moved), S_OK);
  SIZE by = {1, 1};
  EXPECT_EQ(inPlace->Scroll(by), E_NOTIMPL);
  EXPECT_EQ(inPlace->DiscardUndoState(), E_NOTIMPL);
  EXPECT_EQ(inPlace->DeactivateAndUndo(), E_NOTIMPL);
  EXPECT_EQ(inPlace->ContextSensitiveHelp(TRUE), E_NOTIMPL);

  // The window context: the frame (a reference of its own), no document
  // window, the pane's client area, frame information for the pane.
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = (IOleInPlaceUIWindow*)1;
  RECT position = {}, clip = {};
  OLEINPLACEFRAMEINFO info = {};
  info.cb = sizeof info;
  ASSERT_EQ(inPlace->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(document, nullptr);
  // The OR is zero only when left and top are both zero.
  EXPECT_EQ(position.left | position.top, 0);
  // The window is a borderless popup, so its client area is the full 200 x 100 it was created
  // with.
  EXPECT_EQ(position.right, 200);
  EXPECT_EQ(position.bottom, 100);
  EXPECT_TRUE(EqualRect(&position, &clip));
  EXPECT_EQ(info.cb, sizeof info);
  EXPECT_FALSE(info.fMDIApp);
  EXPECT_EQ(info.hwndFrame, window);
  EXPECT_EQ(info.haccel, nullptr);
  EXPECT_EQ(info.cAccelEntries, 0u);
  EXPECT_EQ(frame->Release(), 2u);  // the context's reference, then inPlace's
  EXPECT_EQ(inPlace->Release(), 1u);
}

TEST_F(PaneSite, FrameCalls) {
  IOleInPlaceFrame* frame = query<IOleInPlaceFrame>(IID_IOleInPlaceFrame);
  // Only status text and accelerator translation succeed. Every border, menu and modeless call
  // reports E_NOTIMPL.
  EXPECT_EQ(frame->SetStatusText(L"loading"), S_OK);
  MSG message = {};
  EXPECT_EQ(frame->TranslateAccelerator(&message, 0), S_OK);
  RECT border;
  EXPECT_EQ(frame->GetBorder(&border), E_NOTIMPL);
  EXPECT_EQ(frame->RequestBorderSpace(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->SetBorderSpace(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->SetActiveObject(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->InsertMenus(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->SetMenu(nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->RemoveMenus(nullptr), E_NOTIMPL);
  EXPECT_EQ(frame->EnableModeless(TRUE), E_NOTIMPL);
  frame->Release();
}

TEST_F(PaneSite, WindowWhileItExists) {
  IOleInPlaceSite* inPlace = query<IOleInPlaceSite>(IID_IOleInPlaceSite);
  IOleInPlaceFrame* frame = query<IOleInPlaceFrame>(IID_IOleInPlaceFrame);
  HWND got = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&got), S_OK);
  EXPECT_EQ(got, window);
  got = nullptr;
  EXPECT_EQ(frame->GetWindow(&got), S_OK);
  EXPECT_EQ(got, window);
  // After the window is gone, both interfaces answer S_FALSE and hand back null instead of a stale
  // handle.
  DestroyWindow(window);
  // Cleared so TearDown does not destroy the window a second time.
  window = nullptr;
  EXPECT_EQ(inPlace->GetWindow(&got), S_FALSE);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(frame->GetWindow(&got), S_FALSE);
  EXPECT_EQ(inPlace->GetWindow(nullptr), E_POINTER);
  frame->Release();
  inPlace->Release();
}

TEST_F(PaneSite, DispatchKnowsNoName) {
  IDispatch* dispatch = query<IDispatch>(IID_IDispatch);
  OLECHAR name[] = L"AmbientUserMode";
  LPOLESTR names[] = {name};
  DISPID id = 7;
  // Every name is unknown, and the id array is set to DISPID_UNKNOWN.
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DISPPARAMS none = {};
  EXPECT_EQ(dispatch->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                             &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  UINT count = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&count), E_NOTIMPL);
  dispatch->Release();
}

// The document is UTF-8 whatever the ANSI code page (1252 here).
TEST(HtmlDocument, ConvertsFromTheAnsiCodePage) {
  // The input bytes are written for code page 1252, so the test stops at once on any other code
  // page.
  ASSERT_EQ(GetACP(), 1252u);
  size_t length = 0;
  // Returns a buffer that the caller frees with Release, plus its length in bytes. The text is
  // passed unclosed; the check below shows "</html>" following the text directly.
  uint8_t* document = BuildHtmlDocument("Gr\xFC\xDF</b>", &length);
  ASSERT_NE(document, nullptr);
  std::string text((const char*)document, length);
  Release(document);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("charset=utf-8"), std::string::npos);
  // Each of the two high ANSI bytes must come out as a two-byte UTF-8 sequence.
  EXPECT_NE(text.find("Gr\xC3\xBC\xC3\x9F</b></html>"), std::string::npos) << text;
}

// Where no browser control can show HTML (Wine without its engine), the
// pane closes again and hands back: the control is shown for the plain text.
TEST(HtmlPane, ShowsTheTextOrHandsItBack) {
  SKIP_WITHOUT_WINDOWS();
  // The browser control needs OLE, so the call is paired with OleUninitialize at the end.
  OleInitialize(nullptr);
  HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  // The EDIT control stands for the plain-text control the pane may cover.
  HWND text = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 100, dialog, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  HtmlPane pane;
  // ShowHtmlText returns whether HTML is shown. When it is, the pane has a window and the text
  // control is hidden; otherwise the text control stays visible.
  bool shown = ShowHtmlText(&pane, text, "Hello <b>world</b>");
  EXPECT_EQ(pane.window != nullptr, shown);
  EXPECT_EQ(GetWindowLongA(text, GWL_STYLE) & WS_VISIBLE ? 1 : 0, shown ? 0 : 1);
  // CloseHtmlPane clears both handles whether or not HTML was shown.
  CloseHtmlPane(&pane);
  EXPECT_EQ(pane.window, nullptr);
  EXPECT_EQ(pane.browser, nullptr);
  DestroyWindow(dialog);
  OleUninitialize();
}

}  // namespace
