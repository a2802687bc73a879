// Walks the blocks of an archive and extracts entry by entry into the
// current folder.
#pragma once
#include "archive/data_pipe.h"
#include "decode/lz_decoder.h"
#include "extract/extract_options.h"
#include "support/file_times.h"
#include "support/growable_array.h"
#include "support/name_list.h"
#include "support/file_system.h"
#include "support/reporting.h"

class ArchiveReader;
class DiskFile;
struct EntryHeader;

// Every entry of one archive file into the current folder, with the mask
// "*"; with testOnly each entry is decoded and checked but nothing is
// created or written; restoreSecurity applies the security descriptors
// the archive carries. Exit codes are ranked in Errors; false when the run
// failed fatally (Errors.fatalCode says why), which the caller ends.
bool ExtractArchive(const char* archiveName, bool testOnly, const UnixEntryRules& unixRules = UnixEntryRules(),
                    bool restoreSecurity = false);

class ExtractSession {
 public:
  DataPipe pipe;
  LzDecoder decoder;
  int32_t extractedCount = 0;
  int64_t outputLeft = INT64_MAX;  // of the options' output limit
  char archiveName[NameSize] = {};
  WChar archiveNameW[NameSize] = {};
  char password[PasswordSize] = {};
  bool applyServiceData = false;
  bool authenticityBlockSeen = false;
  char destName[NameSize] = {};
  WChar destNameW[NameSize] = {};
  // The folders made on the way to the output file being written: taken
  // away again when the file fails and goes.
  MadeFolders outputFolders;

  ExtractSession() = default;
  ~ExtractSession();  // wipes the password
  // False when the run failed fatally (no memory for the decoder included).
  bool run(ExtractOptions* options);
  bool fixShortNameClash(const char* name, const WChar* wideName);

 private:
  // The names of the entry being extracted.
  struct EntryNames {
    char archived[NameSize];  // made safe, in the ANSI code page; shown to the user
    WChar localW[NameSize];   // the Unicode name made safe, or empty
    bool hasUnicodeName;
    bool matched;     // a mask selects the entry
    bool exactMatch;  // a mask equals its name
  };

  ExtractOptions* options = nullptr;
  ArchiveReader* reader = nullptr;
  // The entry's Unix mode where it was made on Unix and this system has
  // modes; 0 otherwise (its attributes are used then).
  uint32_t unixMode = 0;
  // Folders whose times (and Unix modes) wait for the end of the run: the
  // files written into a folder change its time, and a folder without write
  // permission would refuse them.
  struct FolderFinish {
    TimeFields modified;
    uint32_t unixMode;
  };
  NameList finishNames;
  GrowableArray<FolderFinish> finishes;

  void walkArchive(const char* name, const WChar* wideName);
  // One block of the walk; false ends the walk.
  bool extractBlock(int32_t headerSize);
  bool handleOtherBlock();
  bool extractEntry();
  void selectEntry(EntryNames* names);
  void makeSafeNames(EntryNames* names);
  bool askEntryPassword(const char* archivedName);
  void extractFolder(bool extract);
  void deferFolderFinish();
  void finishFolders();
  // A symbolic link entry made on Unix: its data is the target.
  bool extractLink(const EntryNames& names, bool extract, bool decodeOnly);
  bool linkAllowed(const char* target) const;
  uint32_t modeToSet() const;
  // The file's data; `extract` and `decodeOnly` as decided so far. Returns
  // whether the entry's data was read (extracted, tested or decoded).
  bool extractFile(const EntryNames& names, bool extract, bool decodeOnly);
  // Leaves the entry: steps over data that was not read. False ends the walk.
  bool finishEntry(bool dataRead);
  bool canReadAgain() const;
  // The verdict on the password when the file's CRC failed (extractFile
  // resets it to PasswordDamage, meaning nothing to retry): ask again and
  // read the entry again, or stop the walk on a wrong password.
  PasswordVerdict passwordVerdict = PasswordDamage;
  bool openOutput(DiskFile* file);
  // The pipe's settings for the entry's packed data; the output is the caller's to add.
  PipeRun entryRun(bool decodeOnly) const;
  void preparePipe(DiskFile* file, bool decodeOnly);
  void decodeData();
  void finishOutput(DiskFile* file, const char* archivedName, bool preallocated);
  bool preallocates(bool decodeOnly) const;
  // Creates (or for a folder entry, file == null, clears the way for) the
  // output; asks about an existing file. *declined when the user said No.
  bool createOutput(DiskFile* file, char* name, WChar* wideName, uint32_t fileTime, uint64_t unpSize,
                    bool* declined);
};
