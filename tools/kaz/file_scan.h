// What the archiver needs from the file system, for POSIX and Windows:
// looking at a path without following links, listing a folder, reading a
// file. Paths are UTF-8.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct PathInfo {
  bool folder = false;
  bool regular = false;
  bool link = false;           // a symbolic link or other reparse point
  uint64_t size = 0;
  uint64_t modified = 0;       // UTC FILETIME (100 ns since 1601)
  uint32_t attributes = 0;     // Windows layout: 0x01 read-only, 0x10 folder, 0x20 file
  std::string identity;        // equal for two names of the same file
};

bool StatPath(const std::string& path, PathInfo* info, std::string* error);
// The names in a folder (without "." and ".."), sorted.
bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error);
std::string JoinPath(const std::string& folder, const std::string& name);
bool RemoveFile(const std::string& path);
bool RenameReplacing(const std::string& from, const std::string& to, std::string* error);
// Lets everyone who may read the file run it (installers made with --sfx).
bool MakeExecutable(const std::string& path);

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  bool open(const std::string& path, std::string* error);
  // Bytes read, 0 at the end, -1 on failure (error set).
  long long read(void* buffer, size_t size, std::string* error);
  void close();

 private:
  void* handle_ = nullptr;
};

// The command line as UTF-8 strings: argv[first..argc) of main's arguments
// (on Windows taken again from the UTF-16 command line).
std::vector<std::string> Utf8Arguments(int argc, char** argv);
