/*
 * Runs the "x" and "t" commands: it reads the options, checks that the named file holds an
 * archive, and sets up the console front end. In test mode that front end's log function is
 * swapped so that entry lines read "Testing". It sets a given password, then makes DEST and
 * changes into it. Then ExtractArchive runs and its result becomes an exit code. The archive's
 * full path is taken before the change of folder. The password answer and key cache are wiped on
 * both the fatal and the normal way out.
 */
#include "kaz/cli/cmd_extract.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "crypt/entry_cipher.h"
#include "extract/extract_session.h"
#include "support/fatal_finish.h"
#include "kaz/cli/password_prompt.h"
#include "kaz/io/file_scan.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/paths.h"
#include "support/string_ops.h"
#include "ui/console_front_end.h"
#include "support/reporting.h"
#include "support/messages.h"
#include "support/memory.h"

namespace {

// Exit code for a command line that cannot be used; Usage returns it whenever it prints to stderr.
const int ExitUsage = 2;

int Usage(FILE* out) {
  fprintf(out,
          "usage: kaz x [options] ARCHIVE [DEST]   extract every entry into DEST or the current folder\n"
          "       kaz t [options] ARCHIVE          test every entry without writing anything\n"
          "\n"
          "options:\n"
          "  -p[PASSWORD]          the password; without PASSWORD it is asked for at once.\n"
          "                        Without -p it is asked for once, without echo, when the\n"
          "                        first encrypted entry or header needs it. A wrong one\n"
          "                        typed is asked for again (three prompts in all); a wrong\n"
          "                        PASSWORD given here ends the run at once (exit code 3)\n"
          "  --links=inside|all|none\n"
          "                        symbolic links (archives made on Unix) are created when\n"
          "                        their target stays inside DEST (inside, the default), all\n"
          "                        of them as tar does, or none; a link that is not created\n"
          "                        is reported and the exit code is 1. Like tar, kaz never\n"
          "                        writes a later entry through a link\n"
          "  --keep-special-bits   give back set-user-ID, set-group-ID and sticky bits\n"
          "                        (dropped by default; permissions are restored as stored)\n"
          "  -h, --help            this text\n");
  // Help that was asked for succeeds; usage printed because of a mistake fails with ExitUsage.
  return out == stdout ? ExitSuccess : ExitUsage;
}

// The archive as the user named it: it exists, is a file that can be read,
// and holds an archive; otherwise one line that says which and why.
int CheckArchiveFile(const char* command, const char* name) {
  // The checks go from the plainest failure to the subtlest: missing or unreadable path, folder,
  // cannot be opened (ExitOpen for all three), then not an archive (ExitFatal). Any nonzero result
  // stops the caller.
  PathInfo info;
  std::string why;
  if (!StatPath(name, &info, &why)) {
    fprintf(stderr, "kaz %s: cannot open %s: %s\n", command, name, why.c_str());
    return ExitOpen;
  }
  if (info.folder) {
    fprintf(stderr, "kaz %s: cannot open %s: it is a folder\n", command, name);
    return ExitOpen;
  }
  // Opening the file proves it can be read, which stat alone does not, so an unreadable file gets
  // its own reason before HoldsArchive is asked.
  InputFile in;
  if (!in.open(name, &why)) {
    fprintf(stderr, "kaz %s: cannot open %s: %s\n", command, name, why.c_str());
    return ExitOpen;
  }
  if (HoldsArchive(name)) return ExitSuccess;
  fprintf(stderr, "kaz %s: %s is not a Kaz archive\n", command, name);
  return ExitFatal;
}

// The test run reuses the extraction's entry lines; it says what it does.
FrontEnd TestTable;

// Rewrites only entry lines that begin with the text before "%s" in the extraction message. With a
// format such as "Extracting %s", the line "Extracting a.txt" becomes "Testing a.txt". An empty
// prefix, a format starting with "%s", or any other line passes through unchanged.
void TestLogText(LogStyle style, const char* text) {
  if (style == LogEntry) {
    std::string format = MessageText(MsgExtracting);
    std::string prefix = format.substr(0, format.find("%s"));
    if (!prefix.empty() && strncmp(text, prefix.c_str(), prefix.size()) == 0) {
      std::string line = "Testing " + std::string(text + prefix.size());
      ConsoleFrontEnd()->logText(style, line.c_str());
      return;
    }
  }
  ConsoleFrontEnd()->logText(style, text);
}

}  // namespace

int KazExtractCommand(int argc, char** argv) {
  // Without a command word there is nothing to dispatch on.
  if (argc < 1) return Usage(stderr);
  bool testOnly = strcmp(argv[0], "t") == 0;
  if (!testOnly && strcmp(argv[0], "x") != 0) return Usage(stderr);
  // Options come before the archive name; what is left are the names.
  const char* passwordSwitch = nullptr;
  UnixEntryRules unixRules;
  int first = 1;
  // Options end at the first argument not starting with '-', or at a lone "-", which counts as a
  // name. "--" ends them and is itself skipped. A later switch overrides an earlier one.
  for (; first < argc && argv[first][0] == '-' && argv[first][1] != 0; first++) {
    const char* a = argv[first];
    if (strcmp(a, "--") == 0) {
      first++;
      break;
    }
    if (strcmp(a, "-h") == 0 || strcmp(a, "--help") == 0) return Usage(stdout);
    if (strncmp(a, "-p", 2) == 0) {
      // A bare "-p" leaves passwordSwitch non-null but empty. That differs from no -p at all,
      // where it stays nullptr and SetRunPassword is never called.
      passwordSwitch = a + 2;
    } else if (strcmp(a, "--links=inside") == 0) {
      unixRules.links = LinksInside;
    } else if (strcmp(a, "--links=all") == 0) {
      unixRules.links = LinksAll;
    } else if (strcmp(a, "--links=none") == 0) {
      unixRules.links = LinksNone;
    } else if (strcmp(a, "--keep-special-bits") == 0) {
      unixRules.keepSpecialBits = true;
    } else {
      fprintf(stderr, "kaz %s: unknown option %s (kaz %s -h lists them)\n", argv[0], a, argv[0]);
      return ExitUsage;
    }
  }
  // Shifts so that argv[1] is the archive and argv[2] is DEST. For "x -p -- a.kaz out", first ends
  // at 3, so argv moves by 2 and argc becomes 3. argv[0] is no longer the command word.
  argv += first - 1;
  argc -= first - 1;
  // "t" takes exactly the archive; "x" takes the archive and an optional DEST.
  if (argc < 2 || argc > (testOnly ? 2 : 3)) return Usage(stderr);

  // Whole lines instead of a system call per character; every prompt
  // flushes before it reads.
  setvbuf(stderr, nullptr, _IOLBF, 1024);
  InitLeadByteTable();
  ResetReporting();
  ConsoleOptions console = {false};
  UseConsoleFrontEnd(console);
  // The test table is a copy of the console front end with only logText replaced, so everything
  // else behaves as in extraction. It lives at file scope so the pointer given to SetFrontEnd
  // stays valid after this call returns.
  if (testOnly) {
    TestTable = *ConsoleFrontEnd();
    TestTable.logText = TestLogText;
    SetFrontEnd(&TestTable);
  }

  // The name must fit archive[NameSize] with its terminator before GetFullPath writes it there.
  if (StrLength(argv[1]) >= (size_t)NameSize) {
    fprintf(stderr, "kaz: archive name too long\n");
    return ExitOpen;
  }
  // The command word is passed explicitly because argv[0] was shifted away above.
  if (int failed = CheckArchiveFile(testOnly ? "t" : "x", argv[1])) return failed;
  // The archive is named relative to where we started, before any change
  // of folder.
  char archive[NameSize];
  GetFullPath(argv[1], archive);
  // The password is set only after the archive check, so a wrong file is reported before anything
  // is asked.
  if (passwordSwitch) {
    int failed = SetRunPassword(passwordSwitch, argv[1]);
    if (failed) return failed;
  }

  // DEST is created with its parents. The folder test that follows covers both an existing folder
  // and a new one, and a failed change into it fails the same way with ExitCreate.
  if (argc == 3) {
    if (StrLength(argv[2]) >= (size_t)NameSize) {
      fprintf(stderr, "kaz: destination name too long\n");
      return ExitCreate;
    }
    char dest[NameSize];
    SlashesToBackslashes(argv[2], dest, sizeof dest);
    CreateFolderPath(dest, nullptr, false);
    if (!IsFolderAttribute(GetAttributes(dest, nullptr)) || !PlatSetCurrentDir(dest)) {
      LogError(MessageText(MsgCannotCreateFolder), argv[2]);
      return ExitCreate;
    }
  }

  // Extraction writes relative to the current folder, which is DEST when one was given, so it
  // needs the full archive path taken earlier.
  bool finished = ExtractArchive(archive, testOnly, unixRules);
  ConsoleEndProgress();
  if (!finished) {
    WipePasswordAnswer();
    WipeKeyCache();
    return FinishFatalFailure();
  }

  int32_t code = Errors.exitCode;
  // A run with no reported errors whose status is no longer Running was interrupted, and it
  // reports ExitUserBreak instead of success.
  if (code == ExitSuccess && GetRunStatus() != Running) code = ExitUserBreak;
  // "All OK" is printed only by a test run that ends with success.
  if (testOnly && code == ExitSuccess) fprintf(stderr, "All OK\n");
  WipePasswordAnswer();
  WipeKeyCache();
  return code;
}
