/*
 * Writes one file through a buffer and records only the first failure. put gathers pieces under 1
 * MiB in pending_. patch, cut and close flush those bytes before moving the file position, so the
 * bytes land where they were put.
 */
#include "kaz/io/output_file.h"

#include "kaz/io/file_scan.h"  // LastErrorText

bool OutputFile::create(const std::string& path) {
  handle_ = PlatCreateFileU(path.c_str());
  if (handle_ == PlatInvalidHandle) {
    error_ = LastErrorText();
    return false;
  }
  return true;
}

void OutputFile::fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + LastErrorText();
}

void OutputFile::write(const uint8_t* p, size_t size) {
  while (size > 0 && ok()) {
    // PlatWrite takes a 32-bit count, so large writes go out in pieces of at most 1 GiB, and a 3
    // GiB write makes three calls. After a failure, ok() ends the loop.
    uint32_t piece = size > 0x40000000u ? 0x40000000u : (uint32_t)size;
    uint32_t done = 0;
    if (!PlatWrite(handle_, p, piece, &done) || done != piece) fail("write error");
    p += piece;
    size -= piece;
  }
}

bool OutputFile::flush() {
  if (!pending_.empty()) write(pending_.data(), pending_.size());
  pending_.clear();
  return ok();
}

void OutputFile::put(const void* data, size_t size) {
  if (!ok() || size == 0) return;
  const uint8_t* p = (const uint8_t*)data;
  // For example, with 900 KiB held, a put of 200 KiB first writes the held bytes and then keeps
  // the 200 KiB. A piece of 1 MiB or more bypasses the buffer.
  if (pending_.size() + size > BufferSize) flush();
  if (size >= BufferSize)
    write(p, size);
  else
    pending_.insert(pending_.end(), p, p + size);
}

void OutputFile::patch(uint64_t offset, const void* data, size_t size) {
  if (!flush()) return;
  if (!PlatSeek(handle_, (int64_t)offset, PlatSeekStart, nullptr)) {
    fail("write error");
    return;
  }
  write((const uint8_t*)data, size);
  if (ok() && !PlatSeek(handle_, 0, PlatSeekEnd, nullptr)) fail("seek error");
}

bool OutputFile::cut(uint64_t offset) {
  if (!flush()) return false;
  if (!PlatSeek(handle_, (int64_t)offset, PlatSeekStart, nullptr) || !PlatTruncate(handle_)) {
    fail("cannot cut the archive");
    return false;
  }
  return true;
}

bool OutputFile::close() {
  if (handle_ == PlatInvalidHandle) return ok();
  flush();
  if (!PlatClose(handle_)) fail("close error");
  // Cleared so that a second close, as the destructor makes, returns at once with the recorded
  // result.
  handle_ = PlatInvalidHandle;
  return ok();
}
