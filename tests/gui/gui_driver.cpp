// Drives the Windows installer module the way a person would: starts it,
// waits for its dialogs by title, reads and fills their controls, presses
// their buttons, reads the progress bar, takes pictures of the windows and
// checks the exit code. Run by tests/gui/run.sh under Wine.
//
//   gui_driver run SHOTS_DIR MODULE [ARGUMENT...] -- STEP...
//   gui_driver readlink FILE.lnk
//   gui_driver preview SHOTS_DIR MODULE DIALOG
//
// Each step prints "ok <step>" or "FAIL <step>: <why>"; the exit code is the
// number of failed steps (0: all passed). After the first failure the rest
// of the steps are skipped and the module is ended, so that one broken
// scenario does not hang the whole run. Steps ("ID" is a control id; 0 names
// the window itself):
//   wait:TITLE           a visible window of the module with this title (20 s)
//   text:ID=TEXT         the control's text is TEXT
//   has:ID=TEXT          the control's text contains TEXT
//   lacks:ID=TEXT        the control's text does not contain TEXT
//   until:ID=TEXT        waits until the control's text is TEXT (20 s)
//   shows:ID=TEXT        waits until the control's text contains TEXT (20 s)
//   set:ID=TEXT          puts TEXT into the control
//   click:ID             presses the button (asynchronously, like a user)
//   enabled:ID=0|1       the control is disabled or enabled
//   focus:ID             the keyboard focus is on the control
//   visible:ID=0|1       the control is hidden or shown
//   default:ID=BUTTON    the dialog's default button (the one Enter presses)
//   progress:ID=N        the progress bar stands at N
//   scaled:DIALOG=W*H    the window's client area is W% and H% of the module's
//                        dialog template DIALOG's, as the system lays it out
//   layout:rtl|ltr       the window is mirrored (right to left), its Install
//                        button (1) in its left half; or not, the button right
//   client               prints the window's client size ("client W H") and
//                        keeps it for grown:
//   about:W*H            the window's client area is W by H pixels, give or
//                        take 8% (a layout at another DPI: the dialog units
//                        follow the font's measures, which do not grow
//                        exactly with the DPI)
//   grown:P              the client area is P% of the one kept by client,
//                        give or take 4%
//   fits                 every visible control lies inside the client area
//                        (give or take 1%: rounding of dialog units)
//   dpi:N                sends the window WM_DPICHANGED to N DPI, with the
//                        window's rectangle grown by N / the DPI before as
//                        the suggestion, like a move to another monitor
//   reaches:ID=N         waits until the progress bar stands at N or more
//   bold:ID=TEXT         the rich edit shows TEXT (its first place) all bold
//   regular:ID=TEXT      ... and none of it bold
//   shot:NAME            a picture of the window: SHOTS_DIR\NAME.bmp
//   gone:TITLE=MS        no visible window of that title after at most MS ms
//   absent:TITLE=MS      no window of that title appears within MS ms (or
//                        before the module ends)
//   sleep:MS             waits
//   exit:CODE            the module ends (30 s) with CODE
//   quietexit:CODE       the same, and no window of the module was ever visible
//   kill                 ends the module
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <objbase.h>
#include <shlobj.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const DWORD WaitMs = 20000;
const DWORD ExitWaitMs = 30000;

PROCESS_INFORMATION Module = {};
HWND Current = nullptr;  // the window of the last wait
HWND Clicked = nullptr;  // the window of the last click: a wait looks past it
                         // while it closes
const char* ShotsDir = ".";
const char* ModulePath = "";  // the installer the scenario runs
bool EverVisible = false;

struct WindowSearch {
  const char* title;  // null: any visible window
  HWND found;
};

BOOL CALLBACK FindModuleWindow(HWND window, LPARAM data) {
  WindowSearch* search = (WindowSearch*)data;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != Module.dwProcessId || !IsWindowVisible(window) || window == Clicked) return TRUE;
  if (search->title) {
    char title[512];
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(title, search->title) != 0) return TRUE;
  }
  search->found = window;
  return FALSE;
}

HWND FindWindowOfModule(const char* title) {
  WindowSearch search = {title, nullptr};
  EnumWindows(FindModuleWindow, (LPARAM)&search);
  if (search.found) EverVisible = true;
  return search.found;
}

bool ModuleRunning() { return WaitForSingleObject(Module.hProcess, 0) == WAIT_TIMEOUT; }

// "ID=VALUE" into the id and the value.
bool SplitIdValue(const char* argument, int* id, const char** value) {
  const char* equals = strchr(argument, '=');
  *id = atoi(argument);
  *value = equals ? equals + 1 : "";
  return equals != nullptr;
}

HWND Control(int id) { return id == 0 ? Current : GetDlgItem(Current, id); }

bool ReadText(int id, char* out, int size, char* why) {
  HWND control = Control(id);
  if (!control) {
    sprintf(why, "no control %d", id);
    return false;
  }
  out[0] = 0;
  // A cross-process WM_GETTEXT is copied by the system; with a timeout so
  // that a busy module does not hang the driver.
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(control, WM_GETTEXT, (WPARAM)size, (LPARAM)out, SMTO_NORMAL, 5000,
                           &result)) {
    sprintf(why, "control %d did not answer", id);
    return false;
  }
  return true;
}

// Whether the rich edit's characters of TEXT (its first place in the
// control) are bold: 1 all, 0 none, -1 mixed or not found. The control
// counts a line end as one character where its text reads CR LF. The
// format is read into memory of the module's own, as the system does not
// copy rich-edit structures between processes.
int BoldAt(int id, const char* value, char* why) {
  static char text[1 << 20];
  if (!ReadText(id, text, sizeof text, why)) return -1;
  const char* found = strstr(text, value);
  if (!found) {
    strcpy(why, "text not found");
    return -1;
  }
  long start = 0;
  for (const char* p = text; p < found; p++)
    if (!(p[0] == '\r' && p[1] == '\n')) start++;
  long length = 0;
  for (const char* p = value; *p; p++)
    if (!(p[0] == '\r' && p[1] == '\n')) length++;
  HWND control = Control(id);
  DWORD_PTR result;
  SendMessageTimeoutA(control, EM_SETSEL, start, start + length, SMTO_NORMAL, 5000, &result);
  void* remote = VirtualAllocEx(Module.hProcess, nullptr, sizeof(CHARFORMATA), MEM_COMMIT, PAGE_READWRITE);
  if (!remote) {
    strcpy(why, "no memory in the module");
    return -1;
  }
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  SIZE_T done = 0;
  WriteProcessMemory(Module.hProcess, remote, &format, sizeof format, &done);
  SendMessageTimeoutA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)remote, SMTO_NORMAL, 5000, &result);
  ReadProcessMemory(Module.hProcess, remote, &format, sizeof format, &done);
  VirtualFreeEx(Module.hProcess, remote, 0, MEM_RELEASE);
  if (!(format.dwMask & CFM_BOLD)) {
    strcpy(why, "partly bold");
    return -1;
  }
  return (format.dwEffects & CFE_BOLD) ? 1 : 0;
}

// Shows a text on one line, line ends visible.
void Shown(const char* text, char* out, size_t size) {
  size_t n = 0;
  for (const char* p = text; *p && n + 3 < size; p++) {
    if (*p == '\r') continue;
    if (*p == '\n') {
      out[n++] = '|';
      continue;
    }
    out[n++] = *p;
  }
  out[n] = 0;
}

// The window's picture from the screen, as a 24-bit BMP file.
bool TakeShot(const char* name, char* why) {
  RECT box;
  if (!GetWindowRect(Current, &box)) {
    strcpy(why, "no window");
    return false;
  }
  if (Current != GetDesktopWindow()) SetForegroundWindow(Current);
  RedrawWindow(Current, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(150);  // the module paints in its own time
  int width = box.right - box.left, height = box.bottom - box.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  DWORD stride = ((DWORD)width * 3 + 3) & ~3u;
  DWORD bytes = stride * (DWORD)height;
  unsigned char* pixels = (unsigned char*)malloc(bytes);
  bool ok = pixels && GetDIBits(memory, bitmap, 0, (UINT)height, pixels, (BITMAPINFO*)&info,
                                DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!ok) {
    free(pixels);
    strcpy(why, "screen not readable");
    return false;
  }
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s\\%s.bmp", ShotsDir, name);
  FILE* file = fopen(path, "wb");
  if (!file) {
    free(pixels);
    sprintf(why, "cannot write %s", path);
    return false;
  }
  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + bytes;
  fwrite(&header, sizeof header, 1, file);
  fwrite(&info, sizeof info, 1, file);
  fwrite(pixels, 1, bytes, file);
  fclose(file);
  free(pixels);
  return true;
}

// The client area a dialog template of the module gets, created hidden
// from the module's resources.
bool TemplateClientSize(const char* module, const char* name, RECT* client, char* why);

// After a failed step: the whole screen, to see what the module showed.
void TakeFailureShot(int step) {
  HWND saved = Current;
  Current = GetDesktopWindow();
  char name[32];
  char why[256];
  snprintf(name, sizeof name, "failed-step-%d", step);
  TakeShot(name, why);
  Current = saved;
}

bool WaitForExit(int expected, bool quiet, char* why) {
  DWORD start = GetTickCount();
  while (ModuleRunning()) {
    if (quiet && FindWindowOfModule(nullptr)) {
      strcpy(why, "a window became visible");
      return false;
    }
    if (GetTickCount() - start > ExitWaitMs) {
      strcpy(why, "still running");
      return false;
    }
    Sleep(quiet ? 10 : 50);
  }
  DWORD code = 0;
  GetExitCodeProcess(Module.hProcess, &code);
  if ((int)code != expected) {
    sprintf(why, "exit code %lu", (unsigned long)code);
    return false;
  }
  if (quiet && EverVisible) {
    strcpy(why, "a window was visible");
    return false;
  }
  return true;
}

// The DPI the module's windows were last told (dpi:N), at first the screen's.
int LastDpi = 0;

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The suggested rectangle travels by address. It is put at the same address
// in the module and here, so that it is read right whether or not the
// system copies the message's data from one process to the other.
bool SendDpiChange(int dpi, char* why) {
  if (LastDpi == 0) LastDpi = ScreenDpi();
  RECT window;
  GetWindowRect(Current, &window);
  RECT suggested = {window.left, window.top,
                    window.left + MulDiv(window.right - window.left, dpi, LastDpi),
                    window.top + MulDiv(window.bottom - window.top, dpi, LastDpi)};
  // The module's first free page may be taken here (the x86 processes
  // under emulation often differ): other addresses are tried in turn.
  void* there = nullptr;
  void* here = nullptr;
  for (uintptr_t attempt = 0; attempt < 256 && !here; attempt++) {
    void* wish = attempt == 0 ? nullptr : (void*)((uintptr_t)0x20000000 + attempt * 0x100000);
    there = VirtualAllocEx(Module.hProcess, wish, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!there) continue;
    here = VirtualAlloc(there, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!here) VirtualFreeEx(Module.hProcess, there, 0, MEM_RELEASE);
  }
  if (!here) {
    strcpy(why, "no address free in both processes");
    return false;
  }
  memcpy(here, &suggested, sizeof suggested);
  WriteProcessMemory(Module.hProcess, there, &suggested, sizeof suggested, nullptr);
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(Current, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), (LPARAM)there, SMTO_NORMAL,
                           5000, &result)) {
    strcpy(why, "the window did not answer");
    return false;
  }
  LastDpi = dpi;
  return true;
}

// A control cut by the window's edge: any visible child whose rectangle
// leaves the client area.
bool ControlsFit(char* why) {
  RECT client;
  GetClientRect(Current, &client);
  MapWindowPoints(Current, nullptr, (POINT*)&client, 2);
  // The template's lines run to the dialog's edges, and the rounding of
  // dialog units may take them a pixel or two further.
  LONG slackX = (client.right - client.left) / 100, slackY = (client.bottom - client.top) / 100;
  for (HWND child = GetWindow(Current, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT box;
    GetWindowRect(child, &box);
    if (box.left < client.left - slackX || box.top < client.top - slackY ||
        box.right > client.right + slackX || box.bottom > client.bottom + slackY) {
      sprintf(why, "control %d at %ld,%ld-%ld,%ld outside the client area %ld,%ld-%ld,%ld",
              GetDlgCtrlID(child), (long)box.left, (long)box.top, (long)box.right, (long)box.bottom,
              (long)client.left, (long)client.top, (long)client.right, (long)client.bottom);
      return false;
    }
  }
  return true;
}

// The client size the last client step saw.
RECT Kept = {};

bool ClientNear(long width, long height, long percent, char* why) {
  RECT client;
  GetClientRect(Current, &client);
  if (labs(client.right - width) * 100 <= width * percent &&
      labs(client.bottom - height) * 100 <= height * percent)
    return true;
  sprintf(why, "client %ldx%ld, wanted about %ldx%ld", (long)client.right, (long)client.bottom, width,
          height);
  return false;
}

bool RunStep(const char* step, char* why) {
  const char* colon = strchr(step, ':');
  char verb[32] = {};
  size_t verbLength = colon ? (size_t)(colon - step) : strlen(step);
  if (verbLength >= sizeof verb) verbLength = sizeof verb - 1;
  memcpy(verb, step, verbLength);
  const char* argument = colon ? colon + 1 : "";
  int id = 0;
  const char* value = "";

  if (!strcmp(verb, "wait")) {
    DWORD start = GetTickCount();
    while (!(Current = FindWindowOfModule(argument))) {
      if (!ModuleRunning()) {
        strcpy(why, "the module has ended");
        return false;
      }
      if (GetTickCount() - start > WaitMs) {
        strcpy(why, "not shown");
        return false;
      }
      Sleep(50);
    }
    Sleep(150);  // the dialog finishes its initialisation
    return true;
  }
  if (!strcmp(verb, "gone")) {
    char title[512];
    snprintf(title, sizeof title, "%s", argument);
    char* equals = strrchr(title, '=');
    DWORD limit = equals ? (DWORD)atoi(equals + 1) : WaitMs;
    if (equals) *equals = 0;
    DWORD start = GetTickCount();
    while (FindWindowOfModule(title)) {
      if (GetTickCount() - start > limit) {
        sprintf(why, "still shown after %lu ms", (unsigned long)limit);
        return false;
      }
      Sleep(10);
    }
    return true;
  }
  if (!strcmp(verb, "absent")) {
    char title[512];
    snprintf(title, sizeof title, "%s", argument);
    char* equals = strrchr(title, '=');
    DWORD limit = equals ? (DWORD)atoi(equals + 1) : 1000;
    if (equals) *equals = 0;
    DWORD start = GetTickCount();
    while (ModuleRunning() && GetTickCount() - start < limit) {
      if (FindWindowOfModule(title)) {
        strcpy(why, "it appeared");
        return false;
      }
      Sleep(10);
    }
    return true;
  }
  if (!strcmp(verb, "sleep")) {
    Sleep((DWORD)atoi(argument));
    return true;
  }
  if (!strcmp(verb, "exit") || !strcmp(verb, "quietexit"))
    return WaitForExit(atoi(argument), verb[0] == 'q', why);
  if (!strcmp(verb, "kill")) {
    TerminateProcess(Module.hProcess, 99);
    return true;
  }
  if (!Current) {
    strcpy(why, "no window waited for");
    return false;
  }
  if (!strcmp(verb, "shot")) return TakeShot(argument, why);
  SplitIdValue(argument, &id, &value);
  if (!strcmp(verb, "until") || !strcmp(verb, "shows")) {
    DWORD start = GetTickCount();
    static char text[1 << 20];
    for (;;) {
      if (!ReadText(id, text, sizeof text, why)) return false;
      if (verb[0] == 'u' ? !strcmp(text, value) : strstr(text, value) != nullptr) return true;
      if (GetTickCount() - start > WaitMs) {
        char shown[600];
        Shown(text, shown, sizeof shown);
        sprintf(why, "text stayed [%s]", shown);
        return false;
      }
      Sleep(20);
    }
  }
  if (!strcmp(verb, "text") || !strcmp(verb, "has") || !strcmp(verb, "lacks")) {
    static char text[1 << 20];
    if (!ReadText(id, text, sizeof text, why)) return false;
    bool found = verb[0] == 't' ? strcmp(text, value) == 0 : strstr(text, value) != nullptr;
    if (found == (verb[0] != 'l')) return true;
    char shown[600];
    Shown(text, shown, sizeof shown);
    sprintf(why, "text is [%s]", shown);
    return false;
  }
  if (!strcmp(verb, "set")) {
    HWND control = Control(id);
    DWORD_PTR result;
    return control &&
           SendMessageTimeoutA(control, WM_SETTEXT, 0, (LPARAM)value, SMTO_NORMAL, 5000, &result);
  }
  if (!strcmp(verb, "click")) {
    HWND control = Control(id);
    if (!control) {
      sprintf(why, "no control %d", id);
      return false;
    }
    Clicked = Current;
    PostMessageA(control, BM_CLICK, 0, 0);
    return true;
  }
  if (!strcmp(verb, "enabled")) {
    HWND control = Control(id);
    bool want = atoi(value) != 0;
    if (control && (IsWindowEnabled(control) != FALSE) == want) return true;
    sprintf(why, "control %d is %s", id, control && IsWindowEnabled(control) ? "enabled" : "disabled");
    return false;
  }
  if (!strcmp(verb, "visible")) {
    HWND control = Control(id);
    bool want = atoi(value) != 0;
    if (control && (IsWindowVisible(control) != FALSE) == want) return true;
    sprintf(why, "control %d is %s", id, control && IsWindowVisible(control) ? "shown" : "hidden");
    return false;
  }
  if (!strcmp(verb, "focus")) {
    // The focus of the window's thread, which the system keeps per thread.
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    DWORD thread = GetWindowThreadProcessId(Current, nullptr);
    HWND want = Control(id);
    for (int tries = 0; tries < 50; tries++) {
      if (GetGUIThreadInfo(thread, &info) && info.hwndFocus == want && want) return true;
      Sleep(20);
    }
    sprintf(why, "the focus is on control %d", info.hwndFocus ? GetDlgCtrlID(info.hwndFocus) : -1);
    return false;
  }
  if (!strcmp(verb, "default")) {
    // The button drawn as the default one, which Enter presses.
    HWND button = GetDlgItem(Control(id), atoi(value));
    if (button && (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return true;
    sprintf(why, "button %s is not the default one", value);
    return false;
  }
  if (!strcmp(verb, "reaches")) {
    DWORD start = GetTickCount();
    for (;;) {
      DWORD_PTR position = 0;
      SendMessageTimeoutA(Control(id), PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &position);
      if ((int)position >= atoi(value)) return true;
      if (!ModuleRunning() || GetTickCount() - start > WaitMs) {
        sprintf(why, "progress stayed at %d", (int)position);
        return false;
      }
      Sleep(5);
    }
  }
  if (!strcmp(verb, "bold") || !strcmp(verb, "regular")) {
    int bold = BoldAt(id, value, why);
    if (bold == (verb[0] == 'b' ? 1 : 0)) return true;
    if (bold >= 0) strcpy(why, bold ? "bold" : "not bold");
    return false;
  }
  if (!strcmp(verb, "progress")) {
    DWORD_PTR position = 0;
    SendMessageTimeoutA(Control(id), PBM_GETPOS, 0, 0, SMTO_NORMAL, 5000, &position);
    if ((int)position == atoi(value)) return true;
    sprintf(why, "progress at %d", (int)position);
    return false;
  }
  if (!strcmp(verb, "scaled")) {
    char name[64];
    snprintf(name, sizeof name, "%s", argument);
    char* equals = strchr(name, '=');
    int widthPercent = 0, heightPercent = 0;
    if (!equals || sscanf(equals + 1, "%d*%d", &widthPercent, &heightPercent) != 2) {
      strcpy(why, "scaled:DIALOG=W*H");
      return false;
    }
    *equals = 0;
    RECT original, now;
    if (!TemplateClientSize(ModulePath, name, &original, why)) return false;
    GetClientRect(Current, &now);
    long wantWidth = original.right * widthPercent / 100, wantHeight = original.bottom * heightPercent / 100;
    if (now.right == wantWidth && now.bottom == wantHeight) return true;
    sprintf(why, "client %ldx%ld, template %ldx%ld, wanted %ldx%ld", (long)now.right, (long)now.bottom,
            (long)original.right, (long)original.bottom, wantWidth, wantHeight);
    return false;
  }
  if (!strcmp(verb, "client")) {
    GetClientRect(Current, &Kept);
    printf("client %ld %ld\n", (long)Kept.right, (long)Kept.bottom);
    return true;
  }
  if (!strcmp(verb, "about")) {
    long width = 0, height = 0;
    if (sscanf(argument, "%ld*%ld", &width, &height) == 2) return ClientNear(width, height, 8, why);
    strcpy(why, "about:W*H");
    return false;
  }
  if (!strcmp(verb, "grown")) {
    long percent = atol(argument);
    return ClientNear(Kept.right * percent / 100, Kept.bottom * percent / 100, 4, why);
  }
  if (!strcmp(verb, "fits")) return ControlsFit(why);
  if (!strcmp(verb, "dpi")) return SendDpiChange(atoi(argument), why);
  if (!strcmp(verb, "layout")) {
    bool rtl = !strcmp(argument, "rtl");
    bool mirrored = (GetWindowLongPtrA(Current, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    RECT window, button;
    GetWindowRect(Current, &window);
    GetWindowRect(GetDlgItem(Current, IDOK), &button);
    bool buttonLeft = button.left - window.left < window.right - button.right;
    if (mirrored == rtl && buttonLeft == rtl) return true;
    sprintf(why, "%s, the Install button in the %s half", mirrored ? "mirrored" : "not mirrored",
            buttonLeft ? "left" : "right");
    return false;
  }
  sprintf(why, "unknown step");
  return false;
}

int RunScenario(int argc, char** argv) {
  ShotsDir = argv[2];
  ModulePath = argv[3];
  char commandLine[8192] = {};
  int i = 3;
  for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
    size_t at = strlen(commandLine);
    bool quote = i == 3 || strchr(argv[i], ' ');
    snprintf(commandLine + at, sizeof commandLine - at, "%s%s%s%s", at ? " " : "",
             quote ? "\"" : "", argv[i], quote ? "\"" : "");
  }
  // KAZ_GUI_TEMP names the module's temporary folder (TEMP and TMP) for
  // the scenario. Wide: Wine's narrow call counts a UTF-8 value's length in
  // UTF-16 units and cuts it.
  wchar_t temp[1024];
  DWORD length = GetEnvironmentVariableW(L"KAZ_GUI_TEMP", temp, 1024);
  if (length > 0 && length < 1024) {
    SetEnvironmentVariableW(L"TEMP", temp);
    SetEnvironmentVariableW(L"TMP", temp);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &Module)) {
    printf("FAIL start %s: error %lu\n", commandLine, (unsigned long)GetLastError());
    return 1;
  }
  int failures = 0;
  for (i++; i < argc; i++) {
    char why[1024] = {};
    if (failures) {
      printf("skip %s\n", argv[i]);
      continue;
    }
    if (RunStep(argv[i], why)) {
      printf("ok %s\n", argv[i]);
    } else {
      printf("FAIL %s: %s\n", argv[i], why);
      failures++;
      TakeFailureShot(i);
    }
    fflush(stdout);
  }
  if (ModuleRunning()) {
    if (!failures) {
      printf("FAIL the module is still running after the last step\n");
      failures++;
    }
    TerminateProcess(Module.hProcess, 99);
  }
  CloseHandle(Module.hThread);
  CloseHandle(Module.hProcess);
  return failures;
}

INT_PTR CALLBACK PreviewProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG;
}

bool TemplateClientSize(const char* module, const char* name, RECT* client, char* why) {
  HMODULE resources = LoadLibraryExA(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HWND dialog = resources ? CreateDialogParamA(resources, name, nullptr, PreviewProc, 0) : nullptr;
  if (!dialog) {
    sprintf(why, "no dialog %s in %s", name, module);
    if (resources) FreeLibrary(resources);
    return false;
  }
  GetClientRect(dialog, client);
  DestroyWindow(dialog);
  FreeLibrary(resources);
  return true;
}

// A dialog template of the module, shown with its texts as written, for a
// picture: the prompts that no test archive can raise yet (password, next
// volume) are looked at this way.
int PreviewDialog(const char* shots, const char* module, const char* name) {
  ShotsDir = shots;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HMODULE resources = LoadLibraryExA(module, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!resources) {
    printf("FAIL preview %s: cannot load %s\n", name, module);
    return 1;
  }
  Current = CreateDialogParamA(resources, name, nullptr, PreviewProc, 0);
  if (!Current) {
    printf("FAIL preview %s: no such dialog\n", name);
    return 1;
  }
  ShowWindow(Current, SW_SHOW);
  DWORD start = GetTickCount();
  MSG message;
  while (GetTickCount() - start < 500) {
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  char why[256];
  char shot[64];
  snprintf(shot, sizeof shot, "preview-%s", name);
  for (char* p = shot; *p; p++) *p = (char)tolower((unsigned char)*p);
  if (!TakeShot(shot, why)) {
    printf("FAIL preview %s: %s\n", name, why);
    return 1;
  }
  printf("ok preview %s\n", name);
  DestroyWindow(Current);
  return 0;
}

// Reads a shortcut back through the shell's link object.
int ReadLink(const char* path) {
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER,
                              __uuidof(IShellLinkA), (void**)&link))) {
    printf("error=no shell link object\n");
    return 1;
  }
  IPersistFile* file = nullptr;
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
  if (FAILED(link->QueryInterface(__uuidof(IPersistFile), (void**)&file)) ||
      FAILED(file->Load(wide, STGM_READ))) {
    printf("error=cannot load\n");
    return 1;
  }
  char text[MAX_PATH * 2];
  WIN32_FIND_DATAA found;
  link->GetPath(text, sizeof text, &found, SLGP_RAWPATH);
  printf("target=%s\n", text);
  link->GetArguments(text, sizeof text);
  printf("arguments=%s\n", text);
  link->GetWorkingDirectory(text, sizeof text);
  printf("folder=%s\n", text);
  link->GetDescription(text, sizeof text);
  printf("description=%s\n", text);
  int icon = 0;
  link->GetIconLocation(text, sizeof text, &icon);
  printf("icon=%s,%d\n", text, icon);
  file->Release();
  link->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && !strcmp(argv[1], "run")) return RunScenario(argc, argv);
  if (argc == 3 && !strcmp(argv[1], "readlink")) return ReadLink(argv[2]);
  if (argc == 5 && !strcmp(argv[1], "preview")) return PreviewDialog(argv[2], argv[3], argv[4]);
  fprintf(stderr, "usage: gui_driver run SHOTS_DIR MODULE [ARGUMENT...] -- STEP...\n"
                  "       gui_driver readlink FILE.lnk\n"
                  "       gui_driver preview SHOTS_DIR MODULE DIALOG\n");
  return 2;
}
