/*
 * Switches between the volume file and a caller's memory buffer, and gives memory the file's
 * behaviour. Each member checks memoryOpen first and otherwise forwards to the file. Reads at or
 * past the end return 0 bytes, a seek to any place at or after the start succeeds, and every close
 * of memory counts toward closeCount.
 */
#include "archive/byte_source.h"

#include "support/reporting.h"
#include "support/string_ops.h"

bool ByteSource::openFile(const char* name, const WChar* wideName) {
  // An open buffer is dropped first, since memoryOpen decides whether every later call goes to
  // memory or to the file.
  if (memoryOpen) close();
  return file.open(name, wideName);
}

bool ByteSource::openReporting(const char* name, const WChar* wideName) {
  if (memoryOpen) close();
  return file.openReporting(name, wideName);
}

void ByteSource::openMemory(const uint8_t* data, int64_t size, const char* name) {
  close();
  memory = data;
  // A null buffer or a size of 0 or less opens an empty source, so every read returns 0.
  memorySize = data && size > 0 ? size : 0;
  memoryPos = 0;
  memoryOpen = true;
  StrCopyBounded(file.name, name ? name : "", NameSize);
  file.wideName[0] = 0;
}

int32_t ByteSource::read(void* buffer, uint32_t size) {
  if (!memoryOpen) return file.read(buffer, size);
  // Example: memorySize 10 and memoryPos 12 after a seek past the end give left 0, so the read
  // returns 0 rather than a negative count.
  int64_t left = memoryPos < memorySize ? memorySize - memoryPos : 0;
  int64_t n = size < left ? size : left;
  // A request of up to 4 GiB is capped to fit the int32_t return value.
  if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
  if (n > 0) MemCopy(buffer, memory + memoryPos, (size_t)n);
  memoryPos += n;
  return (int32_t)n;
}

int32_t ByteSource::readFully(void* buffer, int32_t size) {
  uint8_t* at = (uint8_t*)buffer;
  int32_t total = 0;
  while (total < size) {
    int32_t got = read(at + total, (uint32_t)(size - total));
    if (got <= 0) break;
    total += got;
  }
  return total;
}

uint8_t ByteSource::readByte() {
  uint8_t b = 0;
  if (read(&b, 1) != 1) return 0;
  return b;
}

bool ByteSource::seek(int64_t offset, PlatSeekOrigin origin) {
  if (!memoryOpen) return file.seek(offset, origin);
  int64_t base = origin == PlatSeekStart ? 0 : origin == PlatSeekCurrent ? memoryPos : memorySize;
  // Added as unsigned so that a huge offset wraps instead of overflowing signed arithmetic; a
  // target below zero is refused.
  int64_t target = (int64_t)((uint64_t)base + (uint64_t)offset);
  if (target < 0) {
    // A file refuses such a seek, and the refusal is the run's end.
    if (file.reportErrors) Errors.fail(ExitFatal);
    return false;
  }
  memoryPos = target;
  return true;
}

int64_t ByteSource::tell() { return memoryOpen ? memoryPos : file.tell(); }

int64_t ByteSource::length() { return memoryOpen ? memorySize : file.length(); }

bool ByteSource::close() {
  if (!memoryOpen) return file.close();
  memoryOpen = false;
  memory = nullptr;
  memorySize = memoryPos = 0;
  // Counted so that a SourcePositionGuard skips its seek back once the buffer it remembered has
  // gone.
  memoryCloses++;
  return true;
}
