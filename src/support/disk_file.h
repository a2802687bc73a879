// The file object: every read, write and seek of the system goes through
// it, with errors reported in one place. A file this object created and did
// not finish is removed when the object is destroyed or at a fatal end.
//
// With reportErrors on, a read, seek, position or close that fails, and a
// write the user does not retry, show their message and record the run's
// fatal failure (support/reporting.h); the call returns its failure
// value and the caller stops. With reportErrors off they only fail.
#pragma once
#include "platform/plat_files.h"
#include "support/file_times.h"

class DiskFile {
 public:
  PlatHandle handle = PlatInvalidHandle;
  char name[NameSize] = {};
  WChar wideName[NameSize] = {};
  bool created = false;
  bool reportErrors = true;
  bool shareWrite = false;
  uint32_t closeCount = 0;

  DiskFile() = default;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  virtual ~DiskFile();

  bool isOpen() const { return handle != PlatInvalidHandle; }
  bool open(const char* name, const WChar* wideName, bool forUpdate = false, bool shareWrite = false);
  bool openReporting(const char* name, const WChar* wideName);
  bool create(const char* name, const WChar* wideName);
  bool createReporting(const char* name, const WChar* wideName);
  int32_t read(void* buffer, uint32_t size);  // 0 at the end, -1 on failure
  bool write(const void* buffer, uint32_t size);
  bool seek(int64_t offset, PlatSeekOrigin origin);
  int64_t tell();
  int64_t length();
  uint8_t readByte();
  void truncate();
  void preallocate(int64_t size);
  void setTimes(const TimeFields* modified, const TimeFields* created, const TimeFields* accessed);
  void setAttributesByName(uint32_t attributes);
  // The Unix mode through the open file; false where that cannot be done.
  bool setUnixMode(uint32_t mode);
  bool isDevice();
  bool close();
  bool remove();
};

// Remembers a file's position and seeks back to it when it ends, unless the
// file was closed (and perhaps reopened as another volume) meanwhile.
struct PositionGuard {
  DiskFile* file;
  int64_t position;
  uint32_t closeCount;
  explicit PositionGuard(DiskFile* f);
  ~PositionGuard();
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;
};

// The open-file table: every open DiskFile of the process (when there was
// room), so that a fatal end can close them and remove unfinished ones.
enum : int { OpenFileSlots = 256 };
DiskFile* OpenFileAt(int slot);  // null for a free slot or a bad index
int OpenFileCount();
// With error reporting off for each: removes the files this process created,
// closes the others, and frees each slot whose file could be closed.
void CloseAllOpenFiles();
