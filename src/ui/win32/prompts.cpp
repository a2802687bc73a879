// The prompts the extraction raises through the front end: password, next
// volume, replace (with rename) and the write-error box. Each is a modal
// dialog owned by the start dialog, so the start dialog's buttons wait
// while one is open.
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>

#include "resources/resource_ids.h"
#include "support/paths.h"
#include "support/string_ops.h"
#include "support/messages.h"
#include "ui/win32/localization.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/win_dialogs.h"

namespace {

// ------------------------------------------------------------ next volume

// The file browser of the next-volume prompt: the current volume's name as
// the first filter, every file as the second.
void BrowseForVolume(HWND owner, char* name) {
  const char* pattern = NamePart(name);
  char filter[NameSize * 2 + 64];
  size_t at = 0;
  auto put = [&](const char* text) {
    size_t n = StrLength(text);
    if (at + n + 2 > sizeof filter) n = sizeof filter - at - 2;
    MemCopy(filter + at, text, n);
    at += n;
    filter[at++] = 0;
  };
  put(pattern);
  put(pattern);
  put(MessageText(MsgAllFiles));
  put("*");
  filter[at] = 0;

  char folder[NameSize];
  bool noFolder = NamePart(name) == name;
  if (noFolder && !GetCurrentDirectoryA(sizeof folder, folder)) folder[0] = 0;

  char file[NameSize];
  StrCopyBounded(file, name, sizeof file);
  for (int attempt = 0; attempt < 2; attempt++) {
    OPENFILENAMEA open;
    MemFill(&open, 0, sizeof open);
    open.lStructSize = sizeof open;
    open.hwndOwner = owner;
    open.lpstrFilter = filter;
    open.nFilterIndex = 1;
    open.lpstrFile = file;
    open.nMaxFile = sizeof file;
    open.lpstrInitialDir = noFolder && folder[0] ? folder : nullptr;
    open.lpstrTitle = MessageText(MsgNextVolume);
    open.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR;
    if (GetOpenFileNameA(&open)) {
      StrCopyBounded(name, file, NameSize);
      return;
    }
    // A name the browser cannot take: once more with an empty one.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return;
    file[0] = 0;
  }
}

// ------------------------------------------------------------ one field

// The password, next-volume and rename prompts: one edit field answered
// with OK or Cancel, described by this record.
struct FieldPrompt {
  const char* dialog;   // the template's resource name
  int label;            // a static or edit that shows `shown` (0: none)
  const char* shown;
  int field;            // the edit the answer is typed into
  const char* initial;  // its text at the start
  int limit;            // characters the field takes
  char* out;            // receives the field on OK
  int outSize;
  bool secret;          // the field is emptied before the window goes
  bool emptyIsCancel;   // OK on an empty field counts as Cancel
  int browse;           // a button that fills the field from the file browser (0: none)
};

bool AcceptField(HWND dialog, const FieldPrompt* prompt) {
  char entered[NameSize];
  GetDlgItemTextA(dialog, prompt->field, entered, sizeof entered);
  if (prompt->secret) SetDlgItemTextA(dialog, prompt->field, "");
  bool accepted = !(prompt->emptyIsCancel && !entered[0]);
  if (accepted) StrCopyBounded(prompt->out, entered, (size_t)prompt->outSize);
  MemFill(entered, 0, sizeof entered);
  return accepted;
}

INT_PTR CALLBACK FieldPromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const FieldPrompt* prompt = (const FieldPrompt*)GetWindowLongPtrA(dialog, DWLP_USER);
  if (message == WM_INITDIALOG) prompt = (const FieldPrompt*)lParam;
  if (DialogHook(dialog, message, wParam, lParam, prompt ? prompt->dialog : nullptr)) return TRUE;
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      if (prompt->label) SetDlgItemTextA(dialog, prompt->label, prompt->shown);
      SendDlgItemMessageA(dialog, prompt->field, EM_LIMITTEXT, (WPARAM)prompt->limit, 0);
      SetDlgItemTextA(dialog, prompt->field, prompt->initial);
      // Typing goes into the answer at once, over what it proposes.
      SetFocus(GetDlgItem(dialog, prompt->field));
      SendDlgItemMessageA(dialog, prompt->field, EM_SETSEL, 0, -1);
      return FALSE;  // the focus is set
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == IDOK) {
        EndDialog(dialog, AcceptField(dialog, prompt) ? IDOK : IDCANCEL);
        return TRUE;
      }
      if (id == IDCANCEL) {
        if (prompt->secret) SetDlgItemTextA(dialog, prompt->field, "");
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      if (prompt->browse && id == prompt->browse) {
        char chosen[NameSize];
        GetDlgItemTextA(dialog, prompt->field, chosen, sizeof chosen);
        BrowseForVolume(dialog, chosen);
        SetDlgItemTextA(dialog, prompt->field, chosen);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// ------------------------------------------------------------ replace

struct ReplaceRequest {
  const char* name;
  uint32_t dosTime;
  uint64_t size;
  HICON icon;
};

// Sizes are grouped by three with the user's thousands separator (its
// first character, looked up once) and no decimals.
void FormatGroupedNumber(uint32_t value, char* out, int size) {
  static char separator[2] = {0, 0};
  static bool looked = false;
  if (!looked) {
    looked = true;
    char text[8];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) > 0)
      separator[0] = text[0];
  }
  char digits[16];
  FormatText(digits, sizeof digits, "%u", value);
  NUMBERFMTA format;
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  format.lpDecimalSep = (char*)".";
  format.lpThousandSep = separator;
  format.NegativeOrder = 1;
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, size) <= 0)
    StrCopyBounded(out, digits, (size_t)size);
}

// "modified on <date> <time>": the user's short date, the time without seconds.
void FormatModified(const SYSTEMTIME* time, char* out, size_t size) {
  char date[64];
  char clock[64];
  if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, time, nullptr, date, sizeof date) <= 0)
    date[0] = 0;
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, time, nullptr, clock, sizeof clock) <= 0)
    clock[0] = 0;
  FormatText(out, size, "%s %s %s", MessageText(MsgModifiedOn), date, clock);
}

void ShowSize(HWND dialog, int control, uint32_t size) {
  char number[64];
  char text[128];
  FormatGroupedNumber(size, number, sizeof number);
  FormatText(text, sizeof text, "%s %s", number, MessageText(MsgBytes));
  SetDlgItemTextA(dialog, control, text);
}

void FillReplacePrompt(HWND dialog, ReplaceRequest* request) {
  char name[NameSize];
  SlashesToBackslashes((char*)request->name, name, sizeof name);
  SetDlgItemTextA(dialog, ReplaceName, name);

  SHFILEINFOA info;
  MemFill(&info, 0, sizeof info);
  if (SHGetFileInfoA(name, 0, &info, sizeof info, SHGFI_ICON) && info.hIcon) {
    request->icon = info.hIcon;
    SendDlgItemMessageA(dialog, ReplaceOldIcon, STM_SETICON, (WPARAM)info.hIcon, 0);
    SendDlgItemMessageA(dialog, ReplaceNewIcon, STM_SETICON, (WPARAM)info.hIcon, 0);
  }

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return;  // name and icon only
  FindClose(search);
  bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

  char text[256];
  FILETIME local;
  SYSTEMTIME time;
  if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) &&
      FileTimeToSystemTime(&local, &time)) {
    FormatModified(&time, text, sizeof text);
    SetDlgItemTextA(dialog, ReplaceOldDate, text);
  }
  if (!folder) ShowSize(dialog, ReplaceOldSize, found.nFileSizeLow);

  // The archive's DOS time is a local time already.
  FILETIME entry;
  if (DosDateTimeToFileTime((WORD)(request->dosTime >> 16), (WORD)request->dosTime, &entry) &&
      FileTimeToSystemTime(&entry, &time)) {
    FormatModified(&time, text, sizeof text);
    SetDlgItemTextA(dialog, ReplaceNewDate, text);
  }
  if (!folder || request->size != 0) ShowSize(dialog, ReplaceNewSize, (uint32_t)request->size);
}

INT_PTR CALLBACK ReplaceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (DialogHook(dialog, message, wParam, lParam, "REPLACEFILEDLG")) return TRUE;
  ReplaceRequest* request = (ReplaceRequest*)GetWindowLongPtrA(dialog, DWLP_USER);
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      FillReplacePrompt(dialog, (ReplaceRequest*)lParam);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (id == IDCANCEL) id = ReplaceCancelButton;  // Escape and the close box
      if (id < ReplaceYesButton || id > ReplaceCancelButton) return FALSE;
      if (request->icon) DestroyIcon(request->icon);
      request->icon = nullptr;
      EndDialog(dialog, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool PromptPassword(const char* name, char* out) {
  FieldPrompt prompt = {"GETPASSWORD1", PasswordName, name,  PasswordEdit, "", PasswordSize - 1,
                        out,            PasswordSize, true,  false,        0};
  return ShowResourceDialog(prompt.dialog, StartDialogWindow(), FieldPromptProc, &prompt) == IDOK;
}

bool PromptNextVolume(char* nameBuffer) {
  FieldPrompt prompt = {"ASKNEXTVOL", 0,        nullptr, VolumeEdit, nameBuffer,  NameSize - 1,
                        nameBuffer,   NameSize, false,   false,      VolumeBrowse};
  return ShowResourceDialog(prompt.dialog, StartDialogWindow(), FieldPromptProc, &prompt) == IDOK;
}

ReplaceChoice PromptReplace(char* nameBuffer, uint32_t dosTime, uint64_t size) {
  for (;;) {
    ReplaceRequest request = {nameBuffer, dosTime, size, nullptr};
    INT_PTR button = ShowResourceDialog("REPLACEFILEDLG", StartDialogWindow(), ReplaceProc, &request);
    if (request.icon) DestroyIcon(request.icon);
    switch (button) {
      case ReplaceYesButton:
        return ReplaceYes;
      case ReplaceYesAllButton:
        return ReplaceYesAll;
      case ReplaceNoButton:
        return ReplaceNo;
      case ReplaceNoAllButton:
        return ReplaceNoAll;
      case ReplaceRenameButton: {
        // An empty new name would name no file: it asks the question again,
        // as Cancel does.
        FieldPrompt rename = {"RENAMEDLG", RenameOld, nameBuffer, RenameNew, nameBuffer, NameSize - 1,
                              nameBuffer,  NameSize,  false,      true,      0};
        if (ShowResourceDialog(rename.dialog, StartDialogWindow(), FieldPromptProc, &rename) == IDOK)
          return ReplaceRename;
        break;
      }
      default:
        return ReplaceCancel;
    }
  }
}

bool PromptRetryWrite(const char* text) {
  StartDialogFlushLog();
  // Unattended, an Enter meant for something else must not retry for ever.
  UINT defaultButton = StartDialogUnattended() ? MB_DEFBUTTON2 : MB_DEFBUTTON1;
  return MessageBoxA(StartDialogWindow(), text, MessageText(MsgError),
                     MB_RETRYCANCEL | MB_ICONWARNING | defaultButton) == IDRETRY;
}
