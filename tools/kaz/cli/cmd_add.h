// kaz a [options] ARCHIVE FILES/FOLDERS...: creates an archive.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "kaz/cli/code_signing.h"
// What --stream and --acl add to the entry of one input given on the
// command line (the file or folder itself, not what a folder holds).
struct InputExtras {
  struct Stream {
    std::string name;  // as the block stores it: ":name" or ":name:$DATA"
    std::string file;  // holds the stream's data
  };
  std::vector<Stream> streams;
  std::string aclFile;  // a self-relative security descriptor as raw bytes
};

struct AddOptions {
  int method = 3;              // -m0..-m5: 0 stores, 1..5 compress at that level
  // -mppm[:ORDER[:MB]]: compress every file as one PPM block of this order
  // (2..64) and model memory (1..256 MiB); 0: LZ.
  unsigned ppmOrder = 0;
  unsigned ppmMemoryMb = 16;
  bool solid = false;          // -s
  // -T N: threads that pack files side by side (non-solid archives); 0:
  // one per processor. The archive is the same for any N.
  unsigned threads = 0;
  int x86Filter = -1;          // -f 1, -f- 0; -1: on at -m4 and -m5
  std::string commentFile;     // -z FILE
  bool commentUtf16 = false;   // --comment-utf16
  bool packedNames = false;    // --packed-names
  std::string sfxModule;       // --sfx MODULE
  // --icon, --version-info, --admin: the module's icon group 100, version
  // strings and manifest execution level, set in a copy of it.
  std::string iconFile;
  std::string versionInfo;
  bool admin = false;
  SignOptions sign;            // --sign CERT KEY [--timestamp URL]: the finished installer signed
  // --mtime TIME: every entry's modification time (a FILETIME), instead of
  // its file's.
  bool fixedTime = false;
  uint64_t entryTime = 0;
  // -p / -hp: the password (in the ANSI code page, as the installer holds
  // it) for every file's data, and with encryptHeaders for every block
  // header and the comment as well.
  std::string password;
  bool encryptHeaders = false;
  int cryptVersion = 29;       // --crypt-version 29|36: the entries' version (36: protected input)
  bool progress = false;       // a progress bar while the front end's output is a terminal
  // -v SIZE: volumes of at most this many bytes; 0: one archive.
  uint64_t volumeSize = 0;
  bool oldNaming = false;      // --old-naming: name.kaz, name.k00, ... instead of name.part1.kaz, ...
  bool force = false;          // --force, -F: replace an existing file that is no Kaz archive
  // --ntfs: every file's and folder's security descriptor and alternate
  // streams, where the system keeps them (Windows).
  bool ntfs = false;
  // The inputs' extras, in the order of the inputs (shorter: none for the rest).
  std::vector<InputExtras> extras;
};

// The stored name for a path given on the command line: separators become
// backslashes; a drive, leading separators, "." and ".." steps are dropped.
std::string StoredNameFor(const std::string& path);

// Creates (or replaces) the archive. Messages go through the front end.
// Exit code: 0 done; 1 done, but some inputs could not be read or were
// skipped as errors; 2 the archive could not be made (nothing was written:
// no input could be added, or ARCHIVE names a file that is no Kaz archive
// and options.force is not set).
int CreateArchive(const std::string& archive, const std::vector<std::string>& inputs, const AddOptions& options);

// argv[0] is the command word "a"; returns the process exit code.
int KazAddCommand(int argc, char** argv);
