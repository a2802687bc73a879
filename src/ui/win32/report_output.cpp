/*
 * Sends the report's text to the standard output handle, else to the parent's console, else keeps
 * it in memory and shows it in a message box at the end. Which of these applies is decided once
 * and cached. Two front ends wrap an inner one by copying it and replacing only logText: one
 * writes log lines to the report instead, the other passes each line on and also echoes it to a
 * console.
 */
#include "ui/win32/report_output.h"

#include <windows.h>

#include "support/memory.h"
#include "support/string_ops.h"

namespace {

// Where the text goes once it has been found: 0 not looked for yet.
HANDLE Output = nullptr;
bool OutputLooked = false;

HANDLE FindOutput() {
  // A failed lookup is cached too, so it is not retried.
  if (OutputLooked) return Output;
  OutputLooked = true;
  HANDLE handed = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handed && handed != INVALID_HANDLE_VALUE) return Output = handed;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return Output = nullptr;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  return Output = console == INVALID_HANDLE_VALUE ? nullptr : console;
}

// Line ends as Windows programs write them.
void WriteOut(HANDLE out, const char* text) {
  for (const char* p = text; *p;) {
    const char* end = StrFindChar(p, '\n');
    // For "a\nb" the loop writes "a", then "\r\n", then "b".
    size_t length = end ? (size_t)(end - p) : StrLength(p);
    DWORD done;
    if (length) WriteFile(out, p, (DWORD)length, &done, nullptr);
    if (!end) break;
    WriteFile(out, "\r\n", 2, &done, nullptr);
    p = end + 1;
  }
}

// The report's text while there is no console to take it: shown in a box
// at the end.
char* Kept = nullptr;
size_t KeptLength = 0;

void Keep(const char* text) {
  size_t length = StrLength(text);
  // If growing fails the new text is dropped and what was kept stays, still ending in a zero.
  char* grown = (char*)Reallocate(Kept, KeptLength + length + 1);
  if (!grown) return;
  Kept = grown;
  MemCopy(Kept + KeptLength, text, length + 1);
  KeptLength += length;
}

void ReportWrite(const char* text) {
  HANDLE out = FindOutput();
  if (out)
    WriteOut(out, text);
  else
    Keep(text);
}

void ReportFinish() {
  if (!Kept) return;
  MessageBoxA(nullptr, Kept, "kazsfx", MB_OK | MB_ICONINFORMATION);
  Release(Kept);
  Kept = nullptr;
  KeptLength = 0;
}

const ReportOutput WindowsOutput = {ReportWrite, ReportFinish};

// One static copy each, so a second call replaces the first wrapper's state.
FrontEnd Report;
FrontEnd Echoing;
const FrontEnd* EchoInner = nullptr;

void ReportLine(LogStyle style, const char* text) {
  // Entry lines are left out of the report; error lines get a prefix.
  if (style == LogEntry) return;
  if (style == LogErrorStyle) ReportWrite("ERROR: ");
  ReportWrite(text);
  ReportWrite("\n");
}

void EchoLine(LogStyle style, const char* text) {
  EchoInner->logText(style, text);
  HANDLE out = FindOutput();
  // Without a console the echo is dropped rather than kept.
  if (!out || style == LogEntry) return;
  if (style == LogErrorStyle) WriteOut(out, "ERROR: ");
  WriteOut(out, text);
  WriteOut(out, "\n");
}

}  // namespace

const ReportOutput* WindowsReportOutput() { return &WindowsOutput; }

const FrontEnd* ReportFrontEnd(const FrontEnd* inner) {
  Report = *inner;
  Report.logText = ReportLine;
  return &Report;
}

const FrontEnd* EchoingFrontEnd(const FrontEnd* inner) {
  EchoInner = inner;
  Echoing = *inner;
  Echoing.logText = EchoLine;
  return &Echoing;
}
