#include "ui/console_installer_ui.h"

#include "support/memory.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"
#include "ui/console_front_end.h"
#include "ui/console_terminal.h"
#include "ui/console_text.h"
#include "ui/html_text.h"

namespace {

// The start dialog's own title, shown until a Title command replaces it.
const char DialogTitle[] = "Tandor self-extracting archive";

struct ConsoleUiState {
  FILE* input;
  FILE* output;
  char title[ScriptLineSize];
  char* text;  // owned: shown with the heading
  char destination[NameSize];
  bool destinationEnabled;
  bool hidden;  // silent mode 1: the dialog never shows
  bool headingShown;
  bool inputIsTerminal;
};

ConsoleUiState Ui = {nullptr, nullptr, {}, nullptr, {}, true, false, false, false};
bool InputChecked = false;
bool TitleSet = false;

FILE* In() {
  FILE* in = Ui.input ? Ui.input : stdin;
  if (!InputChecked) {
    Ui.inputIsTerminal = TerminalIsInteractive(in);
    InputChecked = true;
  }
  return in;
}
FILE* Out() { return Ui.output ? Ui.output : stderr; }

// Texts come from the archive and must not steer the terminal. CR LF and CR
// alone end lines.
void PutText(const char* text) {
  char safe[4];
  size_t n;
  for (const char* p = text; *p;) {
    if (*p == '\r') {
      if (p[1] != '\n') fputc('\n', Out());
      p++;
      continue;
    }
    p += TerminalSafeStep(p, true, safe, &n);
    fwrite(safe, 1, n, Out());
  }
}

// The rule is as long as the title shows: one mark per character, not per
// byte of its UTF-8.
void PutUnderlined(const char* text, char rule) {
  PutText(text);
  fputc('\n', Out());
  size_t length = 0;
  for (const char* p = text; *p; p++)
    if (((unsigned char)*p & 0xC0) != 0x80) length++;
  if (length > 72) length = 72;
  for (size_t i = 0; i < length; i++) fputc(rule, Out());
  fputc('\n', Out());
}

enum : int { WrapColumn = 76 };

// Characters, not bytes: UTF-8 continuation bytes take no column.
bool TakesColumn(unsigned char c) { return (c & 0xC0) != 0x80; }

// `to` stands at a space or a line end, never inside a UTF-8 sequence.
void PutRange(const char* from, const char* to) {
  char safe[4];
  size_t n;
  for (const char* p = from; p < to;) {
    p += TerminalSafeStep(p, true, safe, &n);
    fwrite(safe, 1, n, Out());
  }
}

// HTML joins the lines of a paragraph into one; a terminal would break it
// in the middle of words. Lines are wrapped at the last space before
// WrapColumn (a longer word stays whole, up to the next space).
void PutWrapped(const char* text) {
  const char* p = text;
  while (*p) {
    const char* q = p;
    const char* lastSpace = nullptr;
    int columns = 0;
    while (*q && *q != '\r' && *q != '\n') {
      if (*q == ' ' && (columns <= WrapColumn || !lastSpace)) lastSpace = q;
      if (columns > WrapColumn && lastSpace) break;
      if (TakesColumn((unsigned char)*q)) columns++;
      q++;
    }
    if (*q && *q != '\r' && *q != '\n') {
      PutRange(p, lastSpace);
      fputc('\n', Out());
      p = lastSpace + 1;
      continue;
    }
    PutRange(p, q);
    if (!*q) break;
    fputc('\n', Out());
    if (*q == '\r' && q[1] == '\n') q++;  // CR LF is one line end
    p = q + 1;
  }
}

// The plain form of a pane text, trimmed of blank lines around it.
void PutPaneText(const char* text) {
  char* plain = TextPaneFallback(text);
  if (!plain) return;
  const char* start = plain;
  while (*start == ' ' || *start == '\r' || *start == '\n') start++;
  size_t length = StrLength(start);
  while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\r' ||
                        start[length - 1] == '\n'))
    length--;
  ((char*)start)[length] = 0;
  if (length) {
    PutWrapped(start);
    fputc('\n', Out());
  }
  Release(plain);
}

// The dialog becomes visible: the heading and the text pane, once. In
// silent mode 1 the dialog stays hidden.
void ShowDialog() {
  if (Ui.headingShown || Ui.hidden) return;
  Ui.headingShown = true;
  fputc('\n', Out());
  if (!TitleSet || Ui.title[0]) PutUnderlined(TitleSet ? Ui.title : DialogTitle, '=');
  if (Ui.text) PutPaneText(Ui.text);
  fflush(Out());
}

// One line of input without its line end; a longer line is cut and the
// rest skipped. False at the end of input or when Ctrl-C broke the read.
bool ReadLine(char* out, size_t size) {
  fflush(Out());
  size_t n;
  bool any = ReadConsoleLine(In(), out, size, &n);
  while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == ' ' || out[n - 1] == '\t')) n--;
  out[n] = 0;
  // Answers from a file or a pipe are not echoed by a terminal: they are
  // shown, so that a log reads like the dialogue it was.
  if (any && !Ui.inputIsTerminal) {
    PutText(out);
    fputc('\n', Out());
  }
  return any && GetRunStatus() == Running;
}

bool ReadYes() {
  char line[64];
  if (!ReadLine(line, sizeof line)) {
    fputc('\n', Out());
    return false;
  }
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  return (p[0] == 'y' || p[0] == 'Y') &&
         (p[1] == 0 || ((p[1] == 'e' || p[1] == 'E') && (p[2] == 's' || p[2] == 'S') && p[3] == 0));
}

void SetSilentMode(int32_t mode) { Ui.hidden = mode == 1; }

void SetTitle(const char* title) {
  StrCopyBounded(Ui.title, title, sizeof Ui.title);
  TitleSet = true;
}

void ShowTextPane(const char* text) {
  size_t length = StrLength(text);
  char* copy = (char*)Allocate(length + 1);
  if (!copy) return;
  MemCopy(copy, text, length + 1);
  if (Ui.text) Release(Ui.text);
  Ui.text = copy;
}

void SetDestination(const char* folder) { StrCopyBounded(Ui.destination, folder, NameSize); }
void AddChoice(const char*) {}  // a console line has no drop-down list
void GetDestination(char* out) { StrCopyBounded(out, Ui.destination, NameSize); }
// A console line has no folder browser to lock.
void EnableDestination(bool field, bool) { Ui.destinationEnabled = field; }

bool AskLicense(const char* title, const char* text) {
  ShowDialog();
  fputc('\n', Out());
  PutUnderlined(title[0] ? title : "License", '-');
  PutPaneText(text);
  fputs("\nDo you accept the license? [y/N] ", Out());
  return ReadYes();
}

bool AskYesNo(const char* title, const char* question) {
  ShowDialog();
  fputc('\n', Out());
  if (title[0]) {
    PutText(title);
    fputs(": ", Out());
  }
  PutText(question);
  fputs(" [y/N] ", Out());
  return ReadYes();
}

bool WaitForInstall() {
  ShowDialog();
  if (!Ui.destinationEnabled) return GetRunStatus() == Running;
  fputs("\nDestination folder: ", Out());
  PutText(Ui.destination);
  fputs("\nPress Enter to install there, type another folder, or press Ctrl-C to cancel: ",
        Out());
  char line[NameSize];
  if (!ReadLine(line, sizeof line)) {
    // The end of input is Enter: the installation goes to the folder shown.
    fputc('\n', Out());
    return GetRunStatus() == Running;
  }
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  if (*p) StrCopyBounded(Ui.destination, p, NameSize);
  return true;
}

void ShowError(const char* text) {
  ConsoleEndProgress();
  fputs(MessageText(126), Out());
  fputs(": ", Out());
  PutText(text);
  fputc('\n', Out());
  fflush(Out());
}

void InstallStarting(const char* destination) {
  if (Ui.hidden) return;
  ShowDialog();
  fputs("Installing into ", Out());
  PutText(destination);
  fputc('\n', Out());
  fflush(Out());
}

// A run that went well ends on a full bar and says so; a hidden one says
// nothing.
void InstallEnded(const char* summary) {
  if (!summary) {
    if (Ui.hidden) return;
    ConsoleFinishProgress();
    fputs(MessageText(MsgInstallComplete), Out());
    fputc('\n', Out());
    fflush(Out());
    return;
  }
  ConsoleEndProgress();
  fputc('\n', Out());
  PutText(summary);
  fputc('\n', Out());
  fflush(Out());
}

bool Hide() { return false; }  // the console stays where it is
void Show() {}

const InstallerUi ConsoleTable = {SetSilentMode,  SetTitle,          ShowTextPane, SetDestination,
                                  AddChoice,      GetDestination,    EnableDestination,
                                  AskLicense,     AskYesNo,          WaitForInstall,
                                  ShowError,      InstallStarting,   InstallEnded,
                                  Hide,           Show};

}  // namespace

const InstallerUi* ConsoleInstallerUi() { return &ConsoleTable; }

void UseConsoleInstallerUiOn(FILE* input, FILE* output) {
  InputChecked = false;
  Ui.input = input;
  Ui.output = output;
}

void ResetConsoleInstallerUi() {
  if (Ui.text) Release(Ui.text);
  Ui.text = nullptr;
  Ui.title[0] = 0;
  Ui.destination[0] = 0;
  Ui.destinationEnabled = true;
  Ui.hidden = false;
  Ui.headingShown = false;
  TitleSet = false;
}
