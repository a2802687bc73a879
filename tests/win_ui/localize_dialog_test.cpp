// A dialog through the localization as every dialog of the module goes:
// its texts, its size and its layout direction from a loaded block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/localization.h"
#include "ui/win32/localization.h"
#include "win_ui/display.h"

namespace {

// A dialog template in memory: 200 x 100 units, a static, a button, a
// drop-down combo box and an empty edit.
class Template {
 public:
  Template() {
    words(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0);
    word(4);  // controls
    word(0), word(0), word(200), word(100);
    word(0), word(0), text("Setup");  // no menu, the standard class
    word(8), text("MS Shell Dlg");
    control(0x0082, SS_LEFT, 10, 10, 80, 10, 101, "Hello");
    control(0x0080, BS_PUSHBUTTON | WS_TABSTOP, 10, 30, 50, 14, 102, "Install");
    control(0x0085, CBS_DROPDOWN | WS_VSCROLL, 10, 50, 100, 60, 103, "");
    control(0x0081, ES_AUTOHSCROLL | WS_BORDER, 120, 10, 70, 14, 104, "");
  }
  const DLGTEMPLATE* get() const { return (const DLGTEMPLATE*)data_.data(); }

 private:
  std::vector<WORD> data_;
  void word(WORD w) { data_.push_back(w); }
  void words(DWORD style, DWORD exStyle) {
    word(LOWORD(style)), word(HIWORD(style)), word(LOWORD(exStyle)), word(HIWORD(exStyle));
  }
  void text(const char* s) {
    while (*s) word((WORD)(unsigned char)*s++);
    word(0);
  }
  void control(WORD kind, DWORD style, short x, short y, short cx, short cy, WORD id, const char* title) {
    if (data_.size() % 2) word(0);  // DWORD aligned
    words(style | WS_CHILD | WS_VISIBLE, 0);
    word(x), word(y), word(cx), word(cy), word(id);
    word(0xFFFF), word(kind);
    text(title);
    word(0);
  }
};

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogHook(dialog, message, wParam, lParam, "TESTDLG");
  return message == WM_INITDIALOG;
}

std::string KeyOf(const char* dialog, const char* text) {
  char hex[9];
  snprintf(hex, sizeof hex, "%08x", LocalizationKey('$', dialog, text));
  return hex;
}

struct Layout {
  std::string caption, hello, install;
  RECT client, helloBox, installBox, comboBox;
  LONG comboDropped;
  LONG_PTR exStyle;
  RECT screenDialog, screenInstall;  // on the screen
};

RECT BoxIn(HWND dialog, int id) {
  RECT box;
  GetWindowRect(GetDlgItem(dialog, id), &box);
  MapWindowPoints(nullptr, dialog, (POINT*)&box, 2);
  if (box.left > box.right) std::swap(box.left, box.right);
  return box;
}

std::string TextOf(HWND window) {
  char text[256];
  GetWindowTextA(window, text, sizeof text);
  return text;
}

Layout MakeDialog() {
  static Template t;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.get(), nullptr, TestDialogProc, 0);
  EXPECT_NE(dialog, nullptr);
  Layout l;
  l.caption = TextOf(dialog);
  l.hello = TextOf(GetDlgItem(dialog, 101));
  l.install = TextOf(GetDlgItem(dialog, 102));
  GetClientRect(dialog, &l.client);
  l.helloBox = BoxIn(dialog, 101);
  l.installBox = BoxIn(dialog, 102);
  l.comboBox = BoxIn(dialog, 103);
  RECT dropped;
  SendDlgItemMessageA(dialog, 103, CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)&dropped);
  l.comboDropped = dropped.bottom - dropped.top;
  l.exStyle = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
  GetWindowRect(dialog, &l.screenDialog);
  GetWindowRect(GetDlgItem(dialog, 102), &l.screenInstall);
  DestroyWindow(dialog);
  return l;
}

class LocalizedDialog : public testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_WINDOWS(); }
  void TearDown() override { ReleaseLocalization(&Localization); }
  void use(const std::string& lines) {
    std::string block = "***messages**\r\n" + lines;
    ASSERT_TRUE(UseLocalizationBlock(&Localization, block.data(), block.size()));
  }
};

TEST_F(LocalizedDialog, TextsAndSize) {
  Layout english = MakeDialog();
  EXPECT_EQ(english.caption + "|" + english.hello + "|" + english.install, "Setup|Hello|Install");
  use(KeyOf("TESTDLG", "Setup") + "=\"Einrichtung\"\r\n" + KeyOf("TESTDLG", "Install") + "=\"Installieren\"\r\n" +
      KeyOf("OTHERDLG", "Hello") + "=\"Hallo\"\r\n" + KeyOf("TESTDLG", "") + "=\"150*120\"\r\n");
  Layout german = MakeDialog();
  EXPECT_EQ(german.caption + "|" + german.hello + "|" + german.install, "Einrichtung|Hello|Installieren");
  // The client area and every control, 50% wider and 20% taller.
  EXPECT_EQ(german.client.right, english.client.right * 150 / 100);
  EXPECT_EQ(german.client.bottom, english.client.bottom * 120 / 100);
  struct {
    const char* label;
    RECT before, after;
  } boxes[] = {{"static", english.helloBox, german.helloBox},
               {"button", english.installBox, german.installBox}};
  for (const auto& b : boxes) {
    EXPECT_EQ(b.after.left, b.before.left * 150 / 100) << b.label;
    EXPECT_EQ(b.after.top, b.before.top * 120 / 100) << b.label;
    EXPECT_EQ(b.after.right - b.after.left, (b.before.right - b.before.left) * 150 / 100) << b.label;
    EXPECT_EQ(b.after.bottom - b.after.top, (b.before.bottom - b.before.top) * 120 / 100) << b.label;
  }
  // A combo box keeps its list: resized by its closed height alone, its
  // list would shrink to a few pixels. (How much of the dropped rectangle is
  // list differs between Windows and Wine, so only that much is checked.)
  EXPECT_GT(german.comboDropped, english.comboDropped / 2);
  EXPECT_EQ(german.comboBox.right - german.comboBox.left,
            (english.comboBox.right - english.comboBox.left) * 150 / 100);
}

TEST_F(LocalizedDialog, SizeWithoutBothNumbersStays) {
  Layout english = MakeDialog();
  use(KeyOf("TESTDLG", "") + "=\"150\"\r\n");
  Layout same = MakeDialog();
  EXPECT_TRUE(EqualRect(&english.client, &same.client));
  EXPECT_TRUE(EqualRect(&english.installBox, &same.installBox));
}

TEST_F(LocalizedDialog, RightToLeft) {
  Layout english = MakeDialog();
  EXPECT_EQ(english.exStyle & WS_EX_LAYOUTRTL, 0);
  use(KeyOf("TESTDLG", "Install") + "=\"Installieren\"\r\n");
  Localization.rtl = true;
  Layout mirrored = MakeDialog();
  EXPECT_NE(mirrored.exStyle & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(mirrored.install, "Installieren");
  // On the screen the button stands as far from the right edge as it stood
  // from the left one.
  EXPECT_EQ(mirrored.screenDialog.right - mirrored.screenInstall.right,
            english.screenInstall.left - english.screenDialog.left);
}

}  // namespace
