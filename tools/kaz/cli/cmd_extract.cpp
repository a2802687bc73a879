#include "kaz/cli/cmd_extract.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "crypt/entry_cipher.h"
#include "extract/extract_session.h"
#include "support/fatal_finish.h"
#include "kaz/cli/password_prompt.h"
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

const int ExitUsage = 2;

int Usage() {
  fprintf(stderr,
          "usage: kaz x [-p[PASSWORD]] ARCHIVE [DEST]   extract every entry into DEST or the current folder\n"
          "       kaz t [-p[PASSWORD]] ARCHIVE          test every entry without writing anything\n"
          "An encrypted archive's password is asked for once, without echo, when the\n"
          "first encrypted entry or header needs it; -p asks at once, -pPASSWORD gives it.\n");
  return ExitUsage;
}

// The test run reuses the extraction's entry lines; it says what it does.
FrontEnd TestTable;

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
  if (argc < 1) return Usage();
  bool testOnly = strcmp(argv[0], "t") == 0;
  if (!testOnly && strcmp(argv[0], "x") != 0) return Usage();
  // -p[PASSWORD] before the archive name; what is left are the names.
  const char* passwordSwitch = nullptr;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "-p", 2) == 0; first++) passwordSwitch = argv[first] + 2;
  argv += first - 1;
  argc -= first - 1;
  if (argc < 2 || argc > (testOnly ? 2 : 3)) return Usage();

  // Whole lines instead of a system call per character; every prompt
  // flushes before it reads.
  setvbuf(stderr, nullptr, _IOLBF, 1024);
  InitLeadByteTable();
  ResetReporting();
  ConsoleOptions console = {false};
  UseConsoleFrontEnd(console);
  if (testOnly) {
    TestTable = *ConsoleFrontEnd();
    TestTable.logText = TestLogText;
    SetFrontEnd(&TestTable);
  }

  if (StrLength(argv[1]) >= (size_t)NameSize) {
    fprintf(stderr, "kaz: archive name too long\n");
    return ExitOpen;
  }
  // The archive is named relative to where we started, before any change
  // of folder.
  char archive[NameSize];
  GetFullPath(argv[1], archive);
  if (passwordSwitch) {
    int failed = SetRunPassword(passwordSwitch, argv[1]);
    if (failed) return failed;
  }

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

  bool finished = ExtractArchive(archive, testOnly);
  ConsoleEndProgress();
  if (!finished) {
    WipePasswordAnswer();
    WipeKeyCache();
    return FinishFatalFailure();
  }

  int32_t code = Errors.exitCode;
  if (code == ExitSuccess && GetRunStatus() != Running) code = ExitUserBreak;
  if (testOnly && code == ExitSuccess) fprintf(stderr, "All OK\n");
  WipePasswordAnswer();
  WipeKeyCache();
  return code;
}
