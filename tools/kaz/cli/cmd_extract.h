// kaz x ARCHIVE [DEST]: extracts every entry with the installer's own
// driver into DEST (made with its parents when missing) or the current
// folder. kaz t ARCHIVE: decodes every entry and checks it, writing nothing.
#pragma once

// argv[0] is the command word ("x" or "t"); returns the process exit code.
int KazExtractCommand(int argc, char** argv);
