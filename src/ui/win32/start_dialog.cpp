// The start dialog: text pane and message list, destination, progress and
// the Install and Cancel buttons. The whole installation runs inside its
// Install handler; while it runs, the extraction dispatches the window
// messages every few milliseconds (PumpMessagesWhenDue), so Cancel is handled
// re-entrantly and only changes the run status, which the extraction looks
// at next.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include "platform/plat_process.h"
#include "platform/plat_text.h"
#include "resources/resource_ids.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"
#include "ui/html_text.h"
#include "ui/win32/html_pane.h"
#include "ui/win32/localization.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/win_dialogs.h"

namespace {

// The rich-edit control holds the whole message list of a large archive.
const LPARAM RichTextLimit = 4 * 1024 * 1024;
const UINT_PTR SelectEnd = 100000000;
const COLORREF ErrorColour = RGB(160, 0, 0);
// The message list takes its lines in batches, at most every BatchInterval
// ms, and never spends more than about 1/(CostShare+1) of the run on them:
// when the last batch took longer to insert and draw than BatchInterval
// allows for, the next waits CostShare times as long as it took. Inserting
// and drawing line by line cost a large archive's dialog run three times
// its silent run; under Wine on a busy machine drawing the list alone takes
// tens of milliseconds.
const DWORD BatchInterval = 75;
const DWORD CostShare = 16;
// However slow the drawing, the list moves at least once a second.
const DWORD LongestBatchWait = 1000;
// The extraction looks at the window's messages at most this often (ms),
// and then takes what queued up meanwhile, up to MessagesPerPump of them.
// It offers a look at every read and every entry, and under Wine each look
// is a round trip to the server: a tree of small files spent a fifth of
// its silent run looking at an empty queue.
const DWORD PumpInterval = 10;
const int MessagesPerPump = 32;
// How long a run that went well shows its finished state (ms).
const DWORD FinishedShownMs = 800;
// Characters the message list keeps, about (TrimMessageList).
const int KeptText = 1024 * 1024;

// Lines on their way to the message list, all of one style, each ended by
// CR LF.
struct PendingLines {
  char text[32 * 1024];
  size_t length;
  LogStyle style;
  DWORD lastFlush;  // tick count at the end of the last insertion
  DWORD wait;       // ms from lastFlush to the next (BatchInterval or more)
};

struct StartDialogState {
  HWND window;
  HWND text;        // control 103: rich edit, or the plain edit it replaces
  HWND progress;
  bool richText;    // text is a rich-edit control
  bool paneShown;   // text shows the help text or the script's Text, not the list
  // The HTML panes over the start dialog's text and the license; the start
  // dialog's goes with the first line of the message list.
  HtmlPane pane;
  HtmlPane licensePane;
  uint32_t percent; // what the progress bar shows
  int32_t silentMode;  // as the run last gave it (StartDialogSetSilentMode)
  const StartDialogSteps* steps;
  HMODULE richEdit20;
  HMODULE richEdit10;
  // The module's icon (resource 100) at both sizes and its side picture
  // (resource 101), loaded for the dialogs' lifetime.
  HICON programIcon;
  HICON smallIcon;
  HBITMAP sideBitmap;
  PendingLines pending;
  DWORD lastPump;  // tick count of the last look at the messages (PumpMessagesWhenDue)
};

StartDialogState State = {};

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// ------------------------------------------------------------ text pane

// Text for a rich-edit control goes in as a stream of plain text, never
// through WM_SETTEXT or EM_REPLACESEL, which take a text beginning with
// "{\rtf" as a document: texts and names come from the archive.
struct TextStream {
  const char* text;
  size_t left;
};

DWORD CALLBACK ReadTextStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* done) {
  TextStream* stream = (TextStream*)cookie;
  size_t n = stream->left < (size_t)size ? stream->left : (size_t)size;
  // A UTF-8 character is never split between two reads: the control
  // converts each read on its own.
  while (n > 0 && n < stream->left && ((uint8_t)stream->text[n] & 0xC0) == 0x80) n--;
  MemCopy(buffer, stream->text, n);
  stream->text += n;
  stream->left -= n;
  *done = (LONG)n;
  return 0;
}

void StreamPlainText(HWND control, const char* text, size_t length, bool atSelection) {
  TextStream stream = {text, length};
  EDITSTREAM edit = {(DWORD_PTR)&stream, 0, ReadTextStream};
  WPARAM mode = SF_TEXT | (atSelection ? SFF_SELECTION : 0);
  if (PlatAnsiIsUtf8()) mode |= SF_USECODEPAGE | (CP_UTF8 << 16);
  SendMessageA(control, EM_STREAMIN, mode, (LPARAM)&edit);
}

void SetControlText(HWND control, bool rich, const char* text) {
  if (rich)
    StreamPlainText(control, text, StrLength(text), false);
  else
    SetWindowTextA(control, text);
}

// Step 3 of the initialisation: the plain edit of the template becomes a
// rich-edit control in the same place, so that errors can be bold and red.
// Without the rich-edit library the plain edit stays.
void ReplaceTextByRichEdit(HWND dialog) {
  HWND edit = GetDlgItem(dialog, StartText);
  State.text = edit;
  State.richText = false;
  RECT box = ControlBox(dialog, edit);
  DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE |
                ES_AUTOVSCROLL;
  HWND rich = nullptr;
  const char* classes[] = {RICHEDIT_CLASSA, "RichEdit"};
  for (const char* name : classes) {
    rich = CreateWindowExA(WS_EX_CLIENTEDGE, name, "", style, box.left, box.top,
                           box.right - box.left, box.bottom - box.top, dialog,
                           (HMENU)(INT_PTR)StartText, Instance(), nullptr);
    if (rich) break;
  }
  if (!rich) {
    SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);  // the largest a plain edit holds
    return;
  }
  SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(edit);
  SendMessageA(rich, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(rich, EM_EXLIMITTEXT, 0, RichTextLimit);
  State.text = rich;
  State.richText = true;
}

// What the next text at the end of the rich edit looks like: bold or not,
// dark red or in the automatic colour.
void FormatEnd(HWND control, bool bold, bool red) {
  SendMessageA(control, EM_SETSEL, SelectEnd, SelectEnd);
  CHARFORMATA format;
  MemFill(&format, 0, sizeof format);
  format.cbSize = sizeof format;
  SendMessageA(control, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&format);
  format.bPitchAndFamily = 0;
  format.dwMask = CFM_BOLD | CFM_COLOR;
  format.dwEffects = bold ? format.dwEffects | CFE_BOLD : format.dwEffects & ~CFE_BOLD;
  if (red) {
    format.dwEffects &= ~CFE_AUTOCOLOR;
    format.crTextColor = ErrorColour;
  } else {
    format.dwEffects |= CFE_AUTOCOLOR;
  }
  SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
}

// Lines of one style at the end of the message list; errors bold dark
// red. In a plain edit every line looks alike.
void AppendLines(LogStyle style, const char* lines) {
  HWND control = State.text;
  if (State.richText) {
    bool error = style == LogErrorStyle;
    FormatEnd(control, error, error);
    StreamPlainText(control, lines, StrLength(lines), true);
  } else {
    SendMessageA(control, EM_SETSEL, SelectEnd, SelectEnd);
    SendMessageA(control, EM_REPLACESEL, FALSE, (LPARAM)lines);
  }
}

// A converted text in the rich edit, its bold parts bold.
void ShowMarkedText(const char* plain, const BoldRanges& bold) {
  HWND control = State.text;
  SetControlText(control, true, "");
  size_t length = StrLength(plain), at = 0;
  for (int i = 0; i <= bold.count && at < length; i++) {
    size_t start = i < bold.count ? bold.start[i] : length;
    size_t end = i < bold.count ? bold.end[i] : length;
    if (start > length) start = length;
    if (end > length) end = length;
    if (start > at) {
      FormatEnd(control, false, false);
      StreamPlainText(control, plain + at, start - at, true);
    }
    if (end > start) {
      FormatEnd(control, true, false);
      StreamPlainText(control, plain + start, end - start, true);
    }
    at = end > at ? end : at;
  }
  SendMessageA(control, EM_SETSEL, 0, 0);
}

// The list keeps its last KeptText characters or so: the oldest lines go,
// whole, once it holds more, so that a tree of many thousand files neither
// fills the control nor slows every insertion down.
void TrimMessageList() {
  HWND control = State.text;
  int length = GetWindowTextLengthA(control);
  if (length <= KeptText) return;
  UINT lineFromChar = State.richText ? EM_EXLINEFROMCHAR : EM_LINEFROMCHAR;
  LRESULT line = SendMessageA(control, lineFromChar, 0, length - KeptText / 2);
  LRESULT cut = SendMessageA(control, EM_LINEINDEX, line, 0);
  if (cut <= 0) return;
  SendMessageA(control, EM_SETSEL, 0, cut);
  SendMessageA(control, EM_REPLACESEL, FALSE, (LPARAM)"");
}

// Everything waiting goes into the list, which then shows its last line.
// The control does not draw while it takes the batch (a visible rich edit
// repaints and scrolls at every insertion, selection and trim) and is drawn
// once at the end, so that the batch's whole cost is known.
void FlushPendingLines() {
  PendingLines& pending = State.pending;
  DWORD start = GetTickCount();
  pending.lastFlush = start;
  if (pending.length == 0 || !State.text) return;
  HWND control = State.text;
  bool shown = IsWindowVisible(control) != FALSE;
  if (shown) SendMessageA(control, WM_SETREDRAW, FALSE, 0);
  pending.text[pending.length] = 0;
  AppendLines(pending.style, pending.text);
  pending.length = 0;
  TrimMessageList();
  SendMessageA(control, EM_SETSEL, SelectEnd, SelectEnd);
  SendMessageA(control, EM_SCROLLCARET, 0, 0);
  if (shown) {
    SendMessageA(control, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
  }
  pending.lastFlush = GetTickCount();
  DWORD cost = pending.lastFlush - start;
  DWORD wait = cost * CostShare;
  if (wait > LongestBatchWait) wait = LongestBatchWait;
  pending.wait = wait > BatchInterval ? wait : BatchInterval;
}

void FlushPendingLinesWhenDue() {
  if (State.pending.length != 0 && GetTickCount() - State.pending.lastFlush >= State.pending.wait)
    FlushPendingLines();
}

// One line for the list: it waits with the lines of its style that came
// before it, and the batch goes in when it is due, when the style changes,
// or when it is full. An error line goes in at once.
void QueueLine(LogStyle style, const char* text) {
  PendingLines& pending = State.pending;
  size_t length = StrLength(text);
  if (length > FormatSize) length = FormatSize;
  if (pending.length != 0 && (pending.style != style || pending.length + length + 2 >= sizeof pending.text))
    FlushPendingLines();
  pending.style = style;
  MemCopy(pending.text + pending.length, text, length);
  pending.length += length;
  pending.text[pending.length++] = '\r';
  pending.text[pending.length++] = '\n';
  if (style == LogErrorStyle)
    FlushPendingLines();
  else
    FlushPendingLinesWhenDue();
}

// After the run the dialog only closes: Install reads Close, and Cancel,
// which would do the same, goes.
void ShowCloseOnly(HWND dialog) {
  HWND close = GetDlgItem(dialog, IDOK);
  SetWindowTextA(close, MessageText(MsgClose));
  EnableWindow(close, TRUE);
  ShowWindow(GetDlgItem(dialog, IDCANCEL), SW_HIDE);
}

// A run that went well ends on a full bar and its last line, shown for a
// moment before the dialog goes; a hidden dialog goes at once.
void ShowFinished() {
  if (!IsWindowVisible(State.window)) return;
  StartDialogProgress(100);
  StartDialogLog(LogNormal, MessageText(MsgInstallComplete));
  FlushPendingLines();
  DWORD start = GetTickCount();
  while (GetTickCount() - start < FinishedShownMs && State.window && GetRunStatus() == Running) {
    DispatchOneMessage();
    Sleep(10);
  }
}

// One waiting window message, if there is one, to its window; false when
// none was waiting.
bool DispatchWaitingMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (State.window && IsDialogMessageA(State.window, &message)) return true;
  TranslateMessage(&message);
  DispatchMessageA(&message);
  return true;
}

// ------------------------------------------------------------ destination

// Path completion in the destination field, where the system has it: only
// when the shell's light-weight library is already loaded, so that the
// module never loads it for this alone.
void EnableAutoComplete(HWND combo) {
  if (PlatNtMajorVersion() < 5) return;
  typedef HRESULT(WINAPI * AutoCompleteFunction)(HWND, DWORD);
  static bool looked = false;
  static AutoCompleteFunction autoComplete = nullptr;
  if (!looked) {
    looked = true;
    HMODULE library = GetModuleHandleA("shlwapi.dll");
    if (library) autoComplete = (AutoCompleteFunction)(void*)GetProcAddress(library, "SHAutoComplete");
  }
  if (!autoComplete) return;
  HWND edit = FindWindowExA(combo, nullptr, "EDIT", nullptr);
  if (!edit) edit = combo;
  const DWORD FileSystemOnly = 0x10;
  autoComplete(edit, FileSystemOnly);
}

// The folder browser opens on the folder in the field, or, while that is
// still to be made, on the nearest folder above it that exists.
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM, LPARAM data) {
  if (message != BFFM_INITIALIZED) return 0;
  char folder[NameSize];
  StrCopyBounded(folder, (const char*)data, sizeof folder);
  // Nothing of it exists: the browser's own start.
  if (!NearestExistingFolder(folder)) return 0;
  SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, (LPARAM)folder);
  return 0;
}

bool BrowseForFolder(HWND owner, const char* title, char* folder) {
  char display[MAX_PATH];
  BROWSEINFOA info;
  MemFill(&info, 0, sizeof info);
  info.hwndOwner = owner;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  info.lParam = (LPARAM)folder;
  LPITEMIDLIST items = SHBrowseForFolderA(&info);
  if (!items) return false;
  char path[MAX_PATH];
  bool chosen = SHGetPathFromIDListA(items, path) != FALSE;
  CoTaskMemFree(items);
  if (chosen) StrCopyBounded(folder, path, NameSize);
  return chosen;
}

// ------------------------------------------------------------ commands

void CloseDialog(INT_PTR result) {
  if (State.window) EndDialog(State.window, result);
}

void InstallCommand() {
  // The button is disabled while the installation runs, but Enter in the
  // field or a posted press may still arrive from the message pump.
  if (State.steps->installing()) return;
  if (State.steps->install()) CloseDialog(1);
}

// While the installation runs, Cancel asks first: the installation waits
// for the answer (the question runs inside its message pump), and a No
// lets it go on. A Yes leaves its line on the list.
bool StopConfirmed() {
  char title[NameSize];
  if (GetWindowTextA(State.window, title, sizeof title) <= 0) title[0] = 0;
  if (!DialogAskYesNo(title, MessageText(MsgStopQuestion))) return false;
  StartDialogLog(LogNormal, MessageText(MsgInstallStopped));
  FlushPendingLines();
  return true;
}

void CancelCommand() {
  if (State.steps->installing()) {
    if (!StopConfirmed()) return;
    SetRunStatus(BreakRequested);
    // With errors on the list the installation ends on the summary, which
    // the user should read; the extraction stops at its next check.
    if (ReportedErrorCount() != 0) return;
  }
  SetRunStatus(Closed);
  CloseDialog(0);
}

void BrowseCommand() {
  char folder[NameSize];
  StartDialogGetDestination(folder);
  if (BrowseForFolder(State.window, MessageText(MsgSelectDestination), folder))
    StartDialogSetDestination(folder);
}

// True when it has set the keyboard focus itself.
bool InitStartDialog(HWND dialog, const StartDialogSteps* steps) {
  State.window = dialog;
  State.steps = steps;
  State.progress = GetDlgItem(dialog, StartProgress);
  State.paneShown = false;
  State.percent = 0;
  if (State.programIcon) SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)State.programIcon);
  if (State.smallIcon) SendMessageA(dialog, WM_SETICON, ICON_SMALL, (LPARAM)State.smallIcon);
  ShowSideBitmap(dialog, StartBitmap);
  ReplaceTextByRichEdit(dialog);
  SendMessageA(State.progress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  HWND combo = GetDlgItem(dialog, StartDestination);
  SendMessageA(combo, CB_LIMITTEXT, NameSize - 1, 0);
  EnableAutoComplete(combo);

  steps->init();
  if (GetRunStatus() != Running) {  // license declined, temporary mode refused
    CloseDialog(1);
    return false;
  }
  // With the destination locked the focus would fall on the text pane,
  // which then shows all its text selected: Install takes it instead.
  bool focusSet = false;
  if (!IsWindowEnabled(combo)) {
    SetFocus(GetDlgItem(dialog, IDOK));
    focusSet = true;
  }
  if (State.silentMode == 1)
    // Hidden: the whole installation runs before the dialog would appear.
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  else if (State.silentMode != 0) {
    // The dialog is on the screen before the installation starts; a modal
    // dialog would otherwise appear only once its queue is empty.
    ShowWindow(dialog, SW_SHOWNORMAL);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  }
  return focusSet;
}

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogHook(dialog, message, wParam, lParam, "STARTDLG")) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      return !InitStartDialog(dialog, (const StartDialogSteps*)lParam);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          InstallCommand();
          return TRUE;
        case IDCANCEL:
          CancelCommand();
          return TRUE;
        case StartBrowse:
          BrowseCommand();
          return TRUE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      State.pending.length = 0;
      State.window = nullptr;
      State.text = nullptr;
      State.progress = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

// ------------------------------------------------------------ license

struct LicenseRequest {
  const char* title;
  const char* text;
};

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogHook(dialog, message, wParam, lParam, "LICENSEDLG")) return TRUE;
  switch (message) {
    case WM_INITDIALOG: {
      const LicenseRequest* request = (const LicenseRequest*)lParam;
      ShowSideBitmap(dialog, LicenseBitmap);
      // Without a title of its own the license keeps the template's caption.
      if (request->title[0]) SetWindowTextA(dialog, request->title);
      HWND text = GetDlgItem(dialog, LicenseText);
      SendMessageA(text, EM_SETLIMITTEXT, 0, 0);
      if (!ShowHtmlText(&State.licensePane, text, request->text)) SetPaneText(text, request->text);
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// ------------------------------------------------------------ start-up

void LoadModuleArt() {
  State.programIcon = (HICON)LoadImageA(Instance(), MAKEINTRESOURCEA(ProgramIconId), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0);
  State.smallIcon = (HICON)LoadImageA(Instance(), MAKEINTRESOURCEA(ProgramIconId), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), 0);
  State.sideBitmap =
      (HBITMAP)LoadImageA(Instance(), MAKEINTRESOURCEA(SideBitmapId), IMAGE_BITMAP, 0, 0, 0);
}

void ReleaseModuleArt() {
  if (State.programIcon) DestroyIcon(State.programIcon);
  if (State.smallIcon) DestroyIcon(State.smallIcon);
  if (State.sideBitmap) DeleteObject(State.sideBitmap);
  State.programIcon = nullptr;
  State.sideBitmap = nullptr;
  State.smallIcon = nullptr;
}

void LoadControls() {
  State.richEdit10 = LoadLibraryA("riched32.dll");
  State.richEdit20 = LoadLibraryA("riched20.dll");
  INITCOMMONCONTROLSEX controls = {sizeof controls, 0x7FF};
  InitCommonControlsEx(&controls);
  // The folder browser and path completion are shell objects.
  OleInitialize(nullptr);
}

// The component system stays initialised: the Setup programs started after
// the dialog may be documents whose handlers need it; the process ends
// right after them.
void ReleaseControls() {
  if (State.richEdit20) FreeLibrary(State.richEdit20);
  if (State.richEdit10) FreeLibrary(State.richEdit10);
  State.richEdit20 = nullptr;
  State.richEdit10 = nullptr;
}

// ------------------------------------------------------------ side picture

// The side picture is drawn for a large DPI; each static that shows it gets
// a copy averaged down (HALFTONE) to its own size, so that it is sharp at
// every DPI and neither cut nor stretched by the control. The copy is
// 24-bit: a 32-bit one the common controls would copy once more.
HBITMAP FittedSideBitmap(LONG width, LONG height) {
  BITMAP source;
  if (!State.sideBitmap || width <= 0 || height <= 0 ||
      GetObjectA(State.sideBitmap, sizeof source, &source) != sizeof source)
    return nullptr;
  BITMAPINFO format = {};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* pixels = nullptr;
  HBITMAP fitted = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HDC from = CreateCompatibleDC(nullptr);
  HDC to = CreateCompatibleDC(nullptr);
  if (fitted && !(from && to)) {
    DeleteObject(fitted);
    fitted = nullptr;
  }
  if (fitted) {
    HGDIOBJ fromBefore = SelectObject(from, State.sideBitmap);
    HGDIOBJ toBefore = SelectObject(to, fitted);
    SetStretchBltMode(to, HALFTONE);
    SetBrushOrgEx(to, 0, 0, nullptr);
    StretchBlt(to, 0, 0, width, height, from, 0, 0, source.bmWidth, source.bmHeight, SRCCOPY);
    SelectObject(from, fromBefore);
    SelectObject(to, toBefore);
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  return fitted;
}

bool ShowsSideBitmap(HWND control) {
  return (GetWindowLongPtrA(control, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP;
}

// The control's picture becomes `picture` (null: none); the one it had was
// a fitted copy of this module's and goes.
void ReplaceSideBitmap(HWND control, HBITMAP picture) {
  HGDIOBJ before = (HGDIOBJ)SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)picture);
  if (before && before != picture) DeleteObject(before);
}

void FitSideBitmap(HWND control) {
  RECT box;
  if (!State.sideBitmap || !GetClientRect(control, &box)) return;
  HBITMAP fitted = FittedSideBitmap(box.right, box.bottom);
  if (fitted) ReplaceSideBitmap(control, fitted);
}

void ForEachSideBitmap(HWND dialog, void (*visit)(HWND control)) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (ShowsSideBitmap(child)) visit(child);
}

void ClearSideBitmap(HWND control) { ReplaceSideBitmap(control, nullptr); }

}  // namespace

// ------------------------------------------------------------ shared

HWND StartDialogWindow() { return State.window; }

INT_PTR ShowResourceDialog(const char* name, HWND owner, DLGPROC procedure, void* parameter) {
  // A question comes with the lines that led to it on the list.
  FlushPendingLines();
  return DialogBoxParamA(Instance(), name, owner, procedure, (LPARAM)parameter);
}

void ShowSideBitmap(HWND dialog, int control) { FitSideBitmap(GetDlgItem(dialog, control)); }

void FitSideBitmaps(HWND dialog) { ForEachSideBitmap(dialog, FitSideBitmap); }

void ReleaseSideBitmaps(HWND dialog) { ForEachSideBitmap(dialog, ClearSideBitmap); }

void SetPaneText(HWND control, const char* text) {
  char* plain = TextPaneFallback(text);
  if (!plain) return;
  SetWindowTextA(control, plain);
  Release(plain);
}

void StartDialogLog(LogStyle style, const char* text) {
  if (!State.text) return;
  // The first line replaces whatever text the pane showed.
  if (State.pane.window) {
    CloseHtmlPane(&State.pane);
    ShowWindow(State.text, SW_SHOW);
  }
  if (State.paneShown) {
    SetControlText(State.text, State.richText, "");
    State.paneShown = false;
  }
  QueueLine(style, text);
}

void StartDialogFlushLog() { FlushPendingLines(); }

void StartDialogProgress(uint32_t percent) {
  if (!State.progress || percent == State.percent) return;
  State.percent = percent;
  SendMessageA(State.progress, PBM_SETPOS, percent, 0);
}

void DispatchOneMessage() {
  FlushPendingLinesWhenDue();
  DispatchWaitingMessage();
}

void PumpMessagesWhenDue() {
  DWORD now = GetTickCount();
  if (now - State.lastPump < PumpInterval) return;
  State.lastPump = now;
  FlushPendingLinesWhenDue();
  for (int i = 0; i < MessagesPerPump; i++)
    if (!DispatchWaitingMessage()) break;
}

void StartDialogFinishAfterFatalError() {
  HWND dialog = State.window;
  // Closed already: the user stopped the run and has nothing left to read.
  if (!dialog || GetRunStatus() == Closed) return;
  FlushPendingLines();
  ShowCloseOnly(dialog);
  ShowWindow(dialog, SW_SHOWNORMAL);
  if (State.steps->nothingToRead()) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  MSG message;
  while (GetRunStatus() != Closed && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The process ends right after: the window goes at once.
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
}

// ------------------------------------------------------------ the run's table

void RunStartDialog(const StartDialogSteps* steps) {
  LoadModuleArt();
  LoadControls();
  INT_PTR result = DialogBoxParamA(Instance(), "STARTDLG", nullptr, StartDialogProc, (LPARAM)steps);
  State.window = nullptr;
  ReleaseControls();
  ReleaseModuleArt();
  steps->finish(result != -1);
}

void StartDialogSetSilentMode(int32_t mode) { State.silentMode = mode; }

bool StartDialogUnattended() { return State.silentMode != 0; }

void StartDialogSetTitle(const char* title) {
  if (State.window) SetWindowTextA(State.window, title);
}

void StartDialogShowText(const char* text) {
  if (!State.text) return;
  FlushPendingLines();
  State.paneShown = true;
  if (ShowHtmlText(&State.pane, State.text, text)) {
    SetControlText(State.text, State.richText, "");
    return;
  }
  BoldRanges bold;
  char* plain = HtmlToPlainMarked(text, &bold);
  if (!plain) return;
  if (State.richText)
    ShowMarkedText(plain, bold);
  else
    SetControlText(State.text, false, plain);
  Release(plain);
}

void StartDialogSetDestination(const char* folder) {
  if (State.window) SetDlgItemTextA(State.window, StartDestination, folder);
}

void StartDialogAddDestinationChoice(const char* folder) {
  if (State.window)
    SendDlgItemMessageA(State.window, StartDestination, CB_ADDSTRING, 0, (LPARAM)folder);
}

void StartDialogGetDestination(char* out) {
  out[0] = 0;
  if (State.window) GetDlgItemTextA(State.window, StartDestination, out, NameSize);
}

void StartDialogEnableDestination(bool field, bool browse) {
  if (!State.window) return;
  EnableWindow(GetDlgItem(State.window, StartDestination), field);
  // Silent mode 2 locks the field only; temporary mode the folder browser too.
  if (!browse) EnableWindow(GetDlgItem(State.window, StartBrowse), FALSE);
}

void StartDialogInstallStarting(const char*) {
  if (!State.window) return;
  FlushPendingLines();
  if (ReportedErrorCount() == 0) {
    SetControlText(State.text, State.richText, "");
    State.paneShown = false;
  }
  SetFocus(State.text);
  EnableWindow(GetDlgItem(State.window, StartBrowse), FALSE);
  EnableWindow(GetDlgItem(State.window, StartDestination), FALSE);
  EnableWindow(GetDlgItem(State.window, IDOK), FALSE);
}

void StartDialogInstallEnded(const char* summary) {
  if (!State.window) return;
  FlushPendingLines();
  HWND install = GetDlgItem(State.window, IDOK);
  EnableWindow(install, TRUE);
  if (!summary) {
    ShowFinished();
    return;  // the Install handler closes the dialog
  }
  ShowCloseOnly(State.window);
  SetFocus(install);
  MessageBoxA(State.window, summary, MessageText(MsgError), MB_OK | MB_ICONEXCLAMATION);
}

bool StartDialogHide() {
  FlushPendingLines();
  if (!State.window || !IsWindowVisible(State.window)) return false;
  ShowWindow(State.window, SW_HIDE);
  return true;
}

void StartDialogShow() {
  if (State.window) ShowWindow(State.window, SW_SHOW);
}

bool LicenseDialogAsk(const char* title, const char* text) {
  // The start dialog with its text comes first and the license over it, in
  // the order the console shows them; it would otherwise appear only once
  // its initialisation, which asks this, has ended.
  if (State.window && !IsWindowVisible(State.window)) ShowWindow(State.window, SW_SHOWNORMAL);
  LicenseRequest request = {title, text};
  return ShowResourceDialog("LICENSEDLG", State.window, LicenseDialogProc, &request) == 1;
}

bool DialogAskYesNo(const char* title, const char* question) {
  FlushPendingLines();
  return MessageBoxA(State.window, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

int DialogAskYesNoCancel(const char* title, const char* question) {
  FlushPendingLines();
  int answer = MessageBoxA(State.window, question, title, MB_YESNOCANCEL | MB_ICONQUESTION);
  return answer == IDYES ? 1 : answer == IDNO ? 0 : -1;
}

void DialogShowError(const char* text) {
  FlushPendingLines();
  MessageBoxA(State.window, text, MessageText(MsgError), MB_OK | MB_ICONEXCLAMATION);
}
