#include "ui/console_front_end.h"

#include "support/memory.h"
#include "support/string_ops.h"
#include "ui/console_terminal.h"
#include "ui/console_text.h"
#include "support/messages.h"

namespace {

struct ConsoleState {
  FILE* input;
  FILE* output;
  bool quiet;
  bool outputIsTerminal;
  bool inputIsTerminal;
  bool colour;
  int lastPercent;  // -1: no bar on the screen
};

ConsoleState Console = {nullptr, nullptr, false, false, false, false, -1};

enum : int { BarWidth = 40 };

FILE* Out() { return Console.output ? Console.output : stderr; }
FILE* In() { return Console.input ? Console.input : stdin; }

// Takes the progress bar off its line so that the next text starts at the
// left edge; the next progress call draws it again.
void ClearBar() {
  if (Console.lastPercent < 0) return;
  char blank[BarWidth + 16];
  MemFill(blank, ' ', sizeof blank - 1);
  blank[sizeof blank - 1] = 0;
  fprintf(Out(), "\r%s\r", blank);
  Console.lastPercent = -1;
}

// Entry names above all come from the archive.
void PutText(const char* text, FILE* out) { PutTerminalText(out, text, true); }

// The same into a buffer, for names shown inside a prompt; a name never
// needs its line feeds or tabs there.
void SafeName(const char* text, char* out, size_t size) { TerminalSafeCopy(out, size, text, false); }

// The prompt is on the screen before the answer is read.
bool ReadLine(char* out, size_t size) {
  fflush(Out());
  return ReadConsoleLine(In(), out, size);
}

// The first non-blank character of an answer, in lower case; 0 for none.
char AnswerLetter(const char* line) {
  while (*line == ' ' || *line == '\t') line++;
  char c = *line;
  if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return c;
}

void WriteLine(LogStyle style, const char* text) {
  if (style == LogEntry && Console.quiet) return;
  ClearBar();
  FILE* out = Out();
  if (style == LogErrorStyle) {
    if (Console.colour) fputs("\x1b[1;31m", out);
    fputs("ERROR: ", out);
    PutText(text, out);
    if (Console.colour) fputs("\x1b[0m", out);
  } else {
    PutText(text, out);
  }
  fputc('\n', out);
  fflush(out);
}

void DrawProgress(uint32_t percent) {
  // Only a terminal gets a bar; in a log file the entry lines show the
  // advance and a bar would be noise.
  if (!Console.outputIsTerminal) return;
  if (percent > 100) percent = 100;
  if ((int)percent == Console.lastPercent) return;
  Console.lastPercent = (int)percent;
  char bar[BarWidth + 1];
  int filled = (int)(percent * BarWidth / 100);
  for (int i = 0; i < BarWidth; i++) bar[i] = i < filled ? '#' : '.';
  bar[BarWidth] = 0;
  fprintf(Out(), "\r[%s] %3u%%", bar, (unsigned)percent);
  fflush(Out());
}

bool AskPasswordLine(const char* name, char* out) {
  ClearBar();
  char shown[NameSize];
  SafeName(name, shown, sizeof shown);
  fprintf(Out(), "Enter password for the encrypted file %s: ", shown);
  char line[NameSize];
  bool hidden = Console.inputIsTerminal && TerminalSetEcho(In(), false);
  bool got = ReadLine(line, sizeof line);
  if (hidden) {
    TerminalSetEcho(In(), true);
    fputc('\n', Out());
  }
  if (got) StrCopyBounded(out, line, PasswordSize);
  SecureWipe(line, sizeof line);
  return got;
}

bool AskNextVolumeLine(char* nameBuffer) {
  ClearBar();
  char shown[NameSize];
  SafeName(nameBuffer, shown, sizeof shown);
  fprintf(Out(),
          "Next volume is required: %s\n"
          "Type the path of this volume (an empty line cancels): ",
          shown);
  // An empty line gives up: a console user who has nothing to type has no
  // volume to offer, and asking again would loop forever on a script.
  char line[NameSize];
  if (!ReadLine(line, sizeof line)) {
    fputc('\n', Out());
    return false;
  }
  if (!line[0]) return false;
  StrCopyBounded(nameBuffer, line, NameSize);
  return true;
}

// Thousands grouped with commas, as the replace prompt shows sizes.
void GroupDigits(uint64_t value, char* out, size_t size) {
  char digits[21];
  DecimalU64(value, digits);
  int n = (int)StrLength(digits);
  size_t at = 0;
  for (int i = 0; i < n && at + 1 < size; i++) {
    out[at++] = digits[i];
    int left = n - 1 - i;  // digits still to come
    if (left > 0 && left % 3 == 0 && at + 1 < size) out[at++] = ',';
  }
  out[at] = 0;
}

ReplaceChoice AskReplaceLine(char* nameBuffer, uint32_t dosTime, uint64_t size) {
  ClearBar();
  char sizeText[40];
  GroupDigits(size, sizeText, sizeof sizeText);
  // The DOS date sits in the high 16 bits, the time in the low ones.
  unsigned year = (dosTime >> 25) + 1980, month = (dosTime >> 21) & 15, day = (dosTime >> 16) & 31;
  unsigned hour = (dosTime >> 11) & 31, minute = (dosTime >> 5) & 63;
  for (;;) {
    char shown[NameSize];
    SafeName(nameBuffer, shown, sizeof shown);
    fprintf(Out(),
            "The following file already exists: %s\n"
            "Replace it with the archived one (%s %s, %s %04u-%02u-%02u %02u:%02u)?\n"
            "[Y]es, [N]o, [A]ll, n[E]ver, [R]ename, [C]ancel: ",
            shown, sizeText, MessageText(MsgBytes), MessageText(MsgModifiedOn), year, month,
            day, hour, minute);
    char line[NameSize];
    if (!ReadLine(line, sizeof line)) {
      fputc('\n', Out());
      return ReplaceCancel;
    }
    switch (AnswerLetter(line)) {
      case 'y':
        return ReplaceYes;
      case 'n':
        return ReplaceNo;
      case 'a':
        return ReplaceYesAll;
      case 'e':
        return ReplaceNoAll;
      case 'c':
        return ReplaceCancel;
      case 'r':
        fprintf(Out(), "New name (empty to go back): ");
        if (!ReadLine(line, sizeof line)) {
          fputc('\n', Out());
          return ReplaceCancel;
        }
        if (line[0]) {
          StrCopyBounded(nameBuffer, line, NameSize);
          return ReplaceRename;
        }
        break;  // back to the question, as a cancelled rename dialog does
      default:
        break;
    }
  }
}

bool AskRetryWriteLine(const char* text) {
  ClearBar();
  for (;;) {
    PutText(text, Out());
    fputs("\n[R]etry, [C]ancel: ", Out());
    char line[64];
    if (!ReadLine(line, sizeof line)) {
      fputc('\n', Out());
      return false;
    }
    switch (AnswerLetter(line)) {
      case 'r':
      case 'y':
        return true;
      case 'c':
      case 'n':
        return false;
      default:
        break;
    }
  }
}

// Nothing waits in a console's queue; a Ctrl-C handler sets the run status
// directly.
void PumpNothing() {}

// The messages are already on the screen: nothing to wait for.
void FinishOnConsole() { ConsoleEndProgress(); }

const FrontEnd ConsoleTable = {WriteLine,         DrawProgress,     AskPasswordLine,
                               AskNextVolumeLine, AskReplaceLine,   AskRetryWriteLine,
                               PumpNothing,       FinishOnConsole};

}  // namespace

void UseConsoleFrontEndOn(FILE* input, FILE* output, const ConsoleOptions& options) {
  Console.input = input;
  Console.output = output;
  Console.quiet = options.quiet;
  Console.outputIsTerminal = TerminalIsInteractive(Out());
  Console.inputIsTerminal = TerminalIsInteractive(In());
  Console.colour = TerminalHasColour(Out());
  Console.lastPercent = -1;
  SetFrontEnd(&ConsoleTable);
}

void UseConsoleFrontEnd(const ConsoleOptions& options) {
  UseConsoleFrontEndOn(stdin, stderr, options);
}

const FrontEnd* ConsoleFrontEnd() { return &ConsoleTable; }

void ConsoleFinishProgress() {
  if (Console.lastPercent < 0) return;
  DrawProgress(100);
  ConsoleEndProgress();
}

void ConsoleEndProgress() {
  if (Console.lastPercent < 0) return;
  fputc('\n', Out());
  fflush(Out());
  Console.lastPercent = -1;
}
