// kaz a [options] ARCHIVE FILES/FOLDERS...: creates an archive.
#pragma once
#include <string>
#include <vector>

struct AddOptions {
  int method = 3;              // -m0..-m5: 0 stores, 1..5 compress at that level
  bool solid = false;          // -s
  std::string commentFile;     // -z FILE
  bool commentUtf16 = false;   // --comment-utf16
  bool packedNames = false;    // --packed-names
  std::string sfxModule;       // --sfx MODULE
  bool progress = false;       // a progress bar while the front end's output is a terminal
};

// The stored name for a path given on the command line: separators become
// backslashes; a drive, leading separators, "." and ".." steps are dropped.
std::string StoredNameFor(const std::string& path);

// Creates (or replaces) the archive. Messages go through the front end.
// Exit code: 0 done; 1 done, but some inputs could not be read or were
// skipped as errors; 2 the archive could not be made.
int CreateArchive(const std::string& archive, const std::vector<std::string>& inputs, const AddOptions& options);

// argv[0] is the command word "a"; returns the process exit code.
int KazAddCommand(int argc, char** argv);
