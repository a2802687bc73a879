// Where an archive's bytes come from: its volume file, or a buffer in
// memory (an archive handed over whole, the header fuzzer's input). The
// reader and the data pipe read only through this, so that both behave the
// same on either: a read at or past the end gives 0 bytes, a seek past the
// end succeeds, a seek before the start is the run's fatal failure. Only a
// file can fail otherwise, and reports that as the file object does.
#pragma once
#include "support/disk_file.h"

class ByteSource {
 public:
  // The volume file, read while no memory is open; its name is the one
  // messages give, for memory too.
  DiskFile file;

  // The file, closing whatever was open before; false when it cannot be
  // opened (openReporting also says so).
  bool openFile(const char* name, const WChar* wideName);
  bool openReporting(const char* name, const WChar* wideName);
  // `size` bytes at `data`, which the caller keeps while they are read;
  // messages call them `name` (or nothing).
  void openMemory(const uint8_t* data, int64_t size, const char* name);
  bool inMemory() const { return memoryOpen; }

  bool isOpen() const { return memoryOpen || file.isOpen(); }
  int32_t read(void* buffer, uint32_t size);  // 0 at the end, -1 on failure
  // Reads until `size` bytes have arrived or the data has ended.
  int32_t readFully(void* buffer, int32_t size);
  uint8_t readByte();  // 0 at the end
  bool seek(int64_t offset, PlatSeekOrigin origin);
  int64_t tell();
  int64_t length();
  bool close();
  // Counts every close, so that a position guard knows when the source it
  // remembered has gone (another volume may stand behind it now).
  uint32_t closeCount() const { return file.closeCount + memoryCloses; }

 private:
  const uint8_t* memory = nullptr;
  int64_t memorySize = 0;
  int64_t memoryPos = 0;
  bool memoryOpen = false;
  uint32_t memoryCloses = 0;
};

// Remembers the source's position and seeks back to it at the end of the
// scope, unless the source was closed meanwhile.
struct SourcePositionGuard {
  ByteSource* source;
  int64_t position;
  uint32_t closeCount;
  explicit SourcePositionGuard(ByteSource* s) : source(s), position(s->tell()), closeCount(s->closeCount()) {}
  ~SourcePositionGuard() {
    if (position >= 0 && source->closeCount() == closeCount) source->seek(position, PlatSeekStart);
  }
  SourcePositionGuard(const SourcePositionGuard&) = delete;
  SourcePositionGuard& operator=(const SourcePositionGuard&) = delete;
};
