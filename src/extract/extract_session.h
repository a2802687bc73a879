// Walks the blocks of an archive and extracts entry by entry into the
// current folder.
#pragma once
#include "decode/lz_decoder.h"
#include "extract/data_pipe.h"
#include "extract/extract_options.h"

class ArchiveReader;
class DiskFile;

class ExtractSession {
 public:
  DataPipe pipe;
  LzDecoder decoder;
  int32_t extractedCount = 0;
  char archiveName[NameSize] = {};
  WChar archiveNameW[NameSize] = {};
  char password[PasswordSize] = {};
  bool applyServiceData = false;
  bool authenticityBlockSeen = false;
  char destName[NameSize] = {};
  WChar destNameW[NameSize] = {};

  ExtractSession();
  ~ExtractSession();  // destroy()
  void create();
  void run(ExtractOptions* options);
  void walkArchive(const char* name, const WChar* wideName);
  bool extractEntry(int32_t headerSize);
  bool createOutput(DiskFile* file, char* name, WChar* wideName, uint32_t fileTime, uint64_t unpSize,
                    bool* declined);
  bool fixShortNameClash(const char* name, const WChar* wideName);
  void destroy();

 private:
  ExtractOptions* options = nullptr;
  ArchiveReader* reader = nullptr;
};
