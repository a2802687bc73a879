/*
 * Carries out the help, list, info and check actions, then ends the process. RunReportAction
 * points the shared Print at the given output and the run log, so each action's text reaches both
 * through Emit. Info runs the script's early and text passes against ReadingUi, which only records
 * the title and destination; list and info walk the archive, and check extracts. Every path
 * finishes the output, wipes the password answer, releases the plan, logs the exit code and exits.
 */
#include "app/run_actions.h"

#include "app/archive_walk.h"
#include "archive/archive_reader.h"
#include "app/installer_main.h"
#include "app/script.h"
#include "extract/extract_session.h"
#include "format/archive_blocks.h"
#include "platform/plat_process.h"
#include "support/file_times.h"
#include "support/growable_array.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/paths.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

// HelpText appends this after the usage lines. The preprocessor picks the platform part: Windows
// builds list the two user switches, others add the note on security descriptors and streams.
const char* const HelpSwitches =
    "Installs the archive appended to this program as its script (the archive\n"
    "comment) says. Every argument, these switches included, is passed on to the\n"
    "script's Setup and Presetup programs.\n"
    "\n"
    "  -s, /s                silent: no question and no window; a question with a\n"
    "                        default takes it (an existing file is replaced unless\n"
    "                        the script says Overwrite=2), one without ends the run\n"
    "  --dest=DIR            install into DIR instead of the script's destination\n"
    "  --password-file=FILE  the password of an encrypted installer: FILE's first line\n"
    "  --log=FILE            a log of the run in FILE (UTF-8, written as it goes)\n"
    "  --check               test every file (checksums, password); write nothing\n"
    "  --list                list the files and show the script\n"
    "  --info                title, destination, sizes, volumes, encryption\n"
    "  --no-space-check      do not compare the files' size with the free space\n"
#ifdef _WIN32
    "  --all-users           a destination that needs administrator rights: run again\n"
    "                        as administrator (Windows asks) instead of asking here\n"
    "  --current-user        such a destination: install into the user's own programs\n"
    "                        folder (%LOCALAPPDATA%\\Programs) instead of asking\n"
#endif
    "  --help, /?            this text\n"
    "  --                    what follows is for Setup only\n"
    "A value may be quoted: --dest=\"C:\\My Apps\\x\".\n"
    "\n"
    "Exit codes: 0 installed; 1 warnings; 2 fatal error or a switch that cannot be\n"
    "carried out; 3 damaged archive or a wrong password (asked for three times at\n"
    "most); 5 write error; 6 archive cannot be opened;\n"
    "8 not enough memory; 9 a file or folder cannot be created (or, in a silent run,\n"
    "the destination needs administrator rights and no switch chose); 10 a Setup or\n"
    "Presetup program cannot be started; 11 a silent run needs an answer it was not\n"
    "given (a password, a missing volume); 12 a program the run waited for (Presetup,\n"
    "Setup in temporary mode) ended with a code other than 0; 255 cancelled.\n"
#ifndef _WIN32
    "\n"
    "Windows security descriptors in the archive are passed over: a Linux file\n"
    "has no place for them. Alternate data streams become user extended\n"
    "attributes, named \"user.\" and the stream's name without its colon and\n"
    "\":$DATA\" (the stream \":notes:$DATA\" becomes \"user.notes\"), where the file\n"
    "system keeps them; one too large for an attribute (over 64 KiB, or what\n"
    "the file system allows) or refused is skipped with one line saying so.\n"
#endif
    ;

// The output and the log get the same text; the log takes it line by line.
struct Printer {
  const ReportOutput* out;
  RunLog* log;
};
// Set at the start of RunReportAction; Emit and EmitF read it, so nothing may print before that.
Printer Print;

void Emit(const char* text) {
  Print.out->write(text);
  char line[FormatSize * 2];
  // Each line is logged on its own. For "a\nb\n" it logs "a" and "b" and then stops at the empty
  // rest, so a final line feed adds no empty line.
  for (const char* p = text; *p;) {
    const char* end = StrFindChar(p, '\n');
    size_t length = end ? (size_t)(end - p) : StrLength(p);
    // A line too long for the buffer is cut in the log only; the output already got it whole.
    if (length >= sizeof line) length = sizeof line - 1;
    MemCopy(line, p, length);
    line[length] = 0;
    WriteRunLog(Print.log, line);
    if (!end) break;
    p = end + 1;
  }
}

void EmitF(const char* format, ...) {
  char text[FormatSize * 2];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  Emit(text);
}

// Methods as kaz a names them: -m0 (stored) to -m5.
int MethodLevel(uint8_t method) {
  // Levels count up from MethodStored, so MethodStored prints as -m0; a method outside the range
  // prints as -m-1.
  return method >= MethodStored && method <= MethodBest ? method - MethodStored : -1;
}

void ListEntry(const EntryHeader& entry, const char* name, uint64_t packed, void*) {
  TimeFields t;
  FromDosTime(&t, entry.fileTime);
  // A folder needs every bit of DirectoryBits set, not just one.
  bool folder = (entry.flags & DirectoryBits) == DirectoryBits;
  char size[21], packedText[21];
  // The 21-byte buffers hold the 20 digits of any 64-bit value and the NUL. A '*' before the name
  // marks an encrypted entry, and a folder gets a trailing slash.
  EmitF("%12s %12s  %04u-%02u-%02u %02u:%02u  -m%d %c  %s%s\n", DecimalU64(entry.fullUnpSize, size),
        DecimalU64(packed, packedText), (unsigned)t.year,
        (unsigned)t.month, (unsigned)t.day, (unsigned)t.hour, (unsigned)t.minute, MethodLevel(entry.method),
        (entry.flags & Encrypted) ? '*' : ' ', name, folder ? "/" : "");
}

// What ReadInstallScript reads: the archive comment, as it is.
void EmitScript(const char* moduleName) {
  ArchiveReader reader;
  GrowableArray<uint8_t> text;
  // An empty comment counts as no script. The NUL is pushed so the text can be emitted as a
  // string.
  if (!reader.open(moduleName, nullptr) || !reader.fetchComment(&text) || text.size <= 0 ||
      !text.push(0)) {
    Emit("No installation script.\n");
    return;
  }
  Emit("Script:\n");
  Emit((const char*)text.data);
  // size now counts the pushed NUL, so the last character is at size - 2: for "A=1" size is 4 and
  // data[2] is '1', so a line feed is added.
  if (text.data[text.size - 2] != '\n') Emit("\n");
}

// The title and the destination as the start dialog would show them.
char SeenTitle[ScriptLineSize];
// ShowInfo resets these before each read; the script passes fill them through ReadingUi.
char SeenDestination[NameSize];
void NoMode(int32_t) {}
void TakeTitle(const char* title) { StrCopyBounded(SeenTitle, title, sizeof SeenTitle); }
void NoText(const char*) {}
void TakeDestination(const char* folder) { StrCopyBounded(SeenDestination, folder, sizeof SeenDestination); }
void GiveDestination(char* out) { StrCopyBounded(out, SeenDestination, NameSize); }
void NoEnable(bool, bool) {}
bool Decline(const char*, const char*) { return false; }
bool NoWait() { return false; }
void NoSummary(const char*) {}
bool NotHidden() { return false; }
void NoShow() {}
// Positional, so the order must match InstallerUi's members. Every callback that returns an answer
// returns false, so the passes can run without showing or asking anything.
const InstallerUi ReadingUi = {NoMode, TakeTitle,  NoText,   TakeDestination, NoText,
                               GiveDestination, NoEnable, Decline, Decline, NoWait,
                               NoText, NoText,  NoSummary, NotHidden, NoShow};

// The walk opens quietly: the report says why it has nothing to show.
int32_t NoArchive() {
  LogError("%s", MessageText(MsgUnknownFormat));
  Errors.raiseExitCode(ExitOpen);
  return Errors.exitCode;
}

int32_t ShowInfo(InstallRun* run) {
  SeenTitle[0] = 0;
  // The destination starts as the current folder, or empty if that can't be read. The script
  // passes may replace it, and --dest overrides both.
  if (!PlatGetCurrentDir(SeenDestination, sizeof SeenDestination)) SeenDestination[0] = 0;
  ReadInstallScript(run);
  if (run->state.hasScript) {
    RunScriptPass(run, &ReadingUi, PassEarly);
    RunScriptPass(run, &ReadingUi, PassText);
  }
  if (run->options.dest[0]) TakeDestination(run->options.dest);
  ArchiveTotals totals;
  // If the archive can't be walked, nothing is printed, not even the title already read.
  if (!WalkArchive(run->settings.moduleName, &totals, nullptr, nullptr)) return NoArchive();
  char unpacked[21], packed[21];
  EmitF("Title: %s\nDestination: %s\nFiles: %d\nUnpacked size: %s bytes\nPacked size: %s bytes\n"
        "Volumes: %d\nSolid: %s\nEncrypted: %s\n",
        SeenTitle, SeenDestination, (int)totals.entries, DecimalU64(totals.unpacked, unpacked),
        DecimalU64(totals.packed, packed), (int)totals.volumes, totals.solid ? "yes" : "no",
        totals.encrypted ? "yes" : "no");
  // The totals are printed even after an incomplete walk; ExitCrc is raised afterwards.
  if (!totals.complete) Errors.raiseExitCode(ExitCrc);
  return Errors.exitCode;
}

int32_t ShowList(InstallRun* run) {
  Emit("        Size       Packed  Modified          Method Name\n");
  ArchiveTotals totals;
  if (!WalkArchive(run->settings.moduleName, &totals, ListEntry, nullptr)) return NoArchive();
  char unpacked[21], packed[21];
  EmitF("%12s %12s  %d files\n", DecimalU64(totals.unpacked, unpacked),
        DecimalU64(totals.packed, packed), (int)totals.entries);
  if (!totals.complete) Errors.raiseExitCode(ExitCrc);
  // The script is shown after the list, even when the walk was incomplete.
  EmitScript(run->settings.moduleName);
  return Errors.exitCode;
}

int32_t CheckArchive(InstallRun* run) {
  ExtractArchive(run->settings.moduleName, true, UnixEntryRules(), false);
  // Clean needs all three: the exit code still ExitSuccess, no reported errors, and no fatal
  // failure.
  bool clean = Errors.exitCode == ExitSuccess && ReportedErrorCount() == 0 && !Errors.failed();
  Emit(clean ? "Every file checked: no errors.\n" : "Errors were found.\n");
  // A fatal failure returns its fatal code instead of the exit code.
  return Errors.failed() ? Errors.fatalCode : Errors.exitCode;
}

}  // namespace

void HelpText(const char* program, char* out, size_t size) {
  FormatText(out, size,
             "usage: %s [-s] [--dest=DIR] [--password-file=FILE] [--log=FILE]\n"
             "       [--check | --list | --info | --help] [ARGUMENTS...]\n",
             program);
  StrAppendBounded(out, HelpSwitches, size);
}

void RunReportAction(InstallRun* run, const ReportOutput* out) {
  // Errors is reset so this run's code starts from the initial value.
  Print = {out, &run->log};
  Errors.reset();
  int32_t code = Errors.exitCode;
  // Refused options run no action, but the cleanup below still runs.
  if (run->state.optionsRefused) {
    code = ExitFatal;
  } else {
    switch (run->options.action) {
      case ActionHelp: {
        // Only the name part of the module's path appears in the usage line.
        static char help[4096];
        HelpText(NamePart(run->settings.moduleName), help, sizeof help);
        Emit(help);
        break;
      }
      case ActionList:
        code = ShowList(run);
        break;
      case ActionInfo:
        code = ShowInfo(run);
        break;
      case ActionCheck:
        code = CheckArchive(run);
        break;
      // Nothing to report here; the code stays as Errors.reset left it.
      case ActionInstall:
        break;
    }
  }
  // The log is written and closed last, so its final line is the exit code passed to
  // PlatExitProcess.
  out->finish();
  WipePasswordAnswer();
  run->plan.release();
  WriteRunLogF(&run->log, "Exit code: %d", (int)code);
  CloseRunLog(&run->log);
  PlatExitProcess(code);
}
