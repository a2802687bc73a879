// Searching for files by mask.
#pragma once
#include "platform/plat_fs.h"
#include "support/file_times.h"

struct FoundFile {
  char name[NameSize];      // folder part of the mask + found name
  WChar wideName[NameSize]; // same in UTF-16; empty for plain ASCII names
  char shortName[NameSize]; // 8.3 alias or empty
  uint64_t size;
  uint32_t attributes;
  bool isFolder;
  TimeFields modified, created, accessed;
  uint64_t foundCreated, foundAccessed, foundModified;
  uint32_t dosTime;
};

struct FileFinder {
  char mask[NameSize];
  WChar wideMask[NameSize];
  bool first;     // true until the first result
  bool finished;  // the search has ended; Next keeps returning false
  PlatFindHandle handle;

  FileFinder() { Init(); }
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;
  void Init();
  void SetMask(const char* newMask);
  bool Next(FoundFile* found);  // never returns "." or ".."
};

// Looks up one file; false for names with wildcards or when nothing is found.
bool FindOneFile(const char* name, FoundFile* found, const WChar* wideName);
