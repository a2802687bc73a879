// What the archiver needs from the file system, in its own terms (UTF-8
// strings, errors as text) over the platform layer's calls with UTF-8 names:
// looking at a path without following links, listing a folder, reading a
// file, putting the finished archive in place.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/plat_files.h"
#include "platform/plat_fs.h"

typedef PlatPathInfo PathInfo;

// The identity of a file: equal for two names of the same file. An unknown
// identity (both numbers 0) equals nothing.
struct FileIdentity {
  uint64_t volume, fileIndex;
  bool operator<(const FileIdentity& o) const {
    return volume != o.volume ? volume < o.volume : fileIndex < o.fileIndex;
  }
};
inline FileIdentity IdentityOf(const PathInfo& info) { return FileIdentity{info.volume, info.fileIndex}; }
inline bool IsKnown(const FileIdentity& id) { return id.volume != 0 || id.fileIndex != 0; }

bool StatPath(const std::string& path, PathInfo* info, std::string* error);
// The names in a folder (without "." and ".."), sorted.
bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error);
// folder + the system's separator + name (none after a separator, or after
// a drive's colon where names have drives).
std::string JoinPath(const std::string& folder, const std::string& name);
bool RemoveFile(const std::string& path);
bool RenameReplacing(const std::string& from, const std::string& to, std::string* error);
// Lets everyone who may read the file run it (installers made with --sfx).
bool MakeExecutable(const std::string& path);
// The system's text for its last error.
std::string LastErrorText();

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool open(const std::string& path, std::string* error);
  // Fills the buffer unless the file ends first: bytes read, 0 at the end,
  // -1 on failure (error set).
  long long read(void* buffer, size_t size, std::string* error);
  void close();

 private:
  PlatHandle handle_ = PlatInvalidHandle;
};

// The command line as UTF-8 strings: argv[0..argc) of a tail of main's
// arguments (on Windows taken again from the UTF-16 command line).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Whether the file holds a Kaz archive: its signature at the start or behind
// a module, within the stretch the reader searches. False when it cannot be
// read.
bool HoldsArchive(const std::string& path);
