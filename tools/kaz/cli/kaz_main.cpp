// kaz, the archiver of the installer: makes archives and installers, lists,
// extracts and tests them. Each command lives in its own file.
#include <stdio.h>
#include <string.h>

#include "kaz/cli/cmd_add.h"
#include "kaz/cli/cmd_extract.h"
#include "kaz/cli/cmd_lang.h"
#include "kaz/cli/cmd_list.h"
#include "platform/plat_process.h"

namespace {

struct Command {
  const char* word;
  int (*run)(int argc, char** argv);  // argv[0] is the command word
  const char* summary;
};

// Raised with every release that changes what kaz writes or accepts.
const char KazVersion[] = "0.1";

const Command Commands[] = {
    {"a", KazAddCommand, "a [options] ARCHIVE FILES/FOLDERS...  create an archive or, with --sfx, an installer"},
    {"l", KazListCommand, "l [options] ARCHIVE                  list the comment and the entries"},
    {"x", KazExtractCommand, "x [options] ARCHIVE [DEST]           extract every entry"},
    {"t", KazExtractCommand, "t [options] ARCHIVE                  test every entry"},
    {"sfx-lang", KazLangCommand, "sfx-lang MODULE LANGFILE OUT          translate a Windows module (kaz sfx-lang -h)"},
};

int Usage(FILE* out) {
  fprintf(out, "usage: kaz COMMAND ...\ncommands:\n");
  for (const Command& c : Commands) fprintf(out, "  kaz %s\n", c.summary);
  fprintf(out, "  kaz --version                        the version\n"
               "Each command lists its options with -h (kaz a -h, kaz l -h, kaz x -h, kaz t -h).\n"
               "A module given to kaz a --sfx makes the archive an installer; the other\n"
               "commands work on installers as on plain archives. kaz a -p[PASSWORD] encrypts\n"
               "(-hp: the headers too); the other commands ask for the password once, when\n"
               "it is needed, or take it with -p. kaz sfx-lang makes a module whose dialogs\n"
               "and messages are in another language, for kaz a --sfx.\n"
               "kaz a --ntfs (Windows) stores each file's security descriptor and alternate\n"
               "streams; --stream NAME=FILE and --acl FILE give the next file or folder one;\n"
               "kaz l lists them under their entry.\n"
               "Exit codes: 0 done, 1 done with warnings (some files skipped), 2 and up:\n"
               "errors (2: usage or no archive made; see each command's -h).\n");
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: an archive must not become standard input
  // for the password prompt.
  PlatOpenStandardDescriptors();
  if (argc < 2) return Usage(stderr);
  if (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "help") == 0)
    return Usage(stdout);
  if (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0) {
    printf("kaz %s\n", KazVersion);
    return 0;
  }
  for (const Command& c : Commands)
    if (strcmp(argv[1], c.word) == 0) return c.run(argc - 1, argv + 1);
  fprintf(stderr, "kaz: unknown command %s (kaz -h lists them)\n", argv[1]);
  return 2;
}
