// A file written through a buffer of its own: small pieces (block headers,
// a compressor's output) gather and reach the system in large writes. The
// first failure is kept with its reason, and every later write is skipped.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/plat_files.h"

class OutputFile {
 public:
  OutputFile() {}
  ~OutputFile() { close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // A new file (UTF-8 name); false, with the system's reason, when it cannot be created.
  bool create(const std::string& path);
  bool isOpen() const { return handle_ != PlatInvalidHandle; }
  void put(const void* data, size_t size);
  void put(const std::vector<uint8_t>& bytes) { put(bytes.data(), bytes.size()); }
  // Writes over bytes put before, at `offset`, and goes on at the end.
  void patch(uint64_t offset, const void* data, size_t size);
  // Drops everything from `offset` on; false when the file cannot be cut.
  bool cut(uint64_t offset);
  // Writes what is held and closes; false when anything failed.
  bool close();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool flush();
  void write(const uint8_t* p, size_t size);
  void fail(const char* what);

  static const size_t BufferSize = 1 << 20;
  PlatHandle handle_ = PlatInvalidHandle;
  std::vector<uint8_t> pending_;
  std::string error_;
};
