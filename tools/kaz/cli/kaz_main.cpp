// kaz, the archiver of the installer: makes archives and installers, lists,
// extracts and tests them. Each command lives in its own file.
#include <stdio.h>
#include <string.h>

#include "kaz/cli/cmd_add.h"
#include "kaz/cli/cmd_extract.h"
#include "kaz/cli/cmd_list.h"
#include "platform/plat_process.h"

namespace {

struct Command {
  const char* word;
  int (*run)(int argc, char** argv);  // argv[0] is the command word
  const char* summary;
};

const Command Commands[] = {
    {"a", KazAddCommand, "a [options] ARCHIVE FILES/FOLDERS...   create an archive (kaz a -h for options)"},
    {"l", KazListCommand, "l [-p[PASSWORD]] ARCHIVE               list the comment and the entries"},
    {"x", KazExtractCommand, "x [-p[PASSWORD]] ARCHIVE [DEST]        extract every entry"},
    {"t", KazExtractCommand, "t [-p[PASSWORD]] ARCHIVE               test every entry"},
};

int Usage(FILE* out) {
  fprintf(out, "usage: kaz COMMAND ...\ncommands:\n");
  for (const Command& c : Commands) fprintf(out, "  kaz %s\n", c.summary);
  fprintf(out, "A module given to kaz a --sfx makes the archive an installer; the other\n"
               "commands work on installers as on plain archives. kaz a -p[PASSWORD] encrypts\n"
               "(-hp: the headers too); the other commands ask for the password once, when\n"
               "it is needed, or take it with -p.\n");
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
  for (const Command& c : Commands)
    if (strcmp(argv[1], c.word) == 0) return c.run(argc - 1, argv + 1);
  fprintf(stderr, "kaz: unknown command %s\n", argv[1]);
  return Usage(stderr);
}
