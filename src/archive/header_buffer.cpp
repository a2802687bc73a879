/*
 * Gathers one block header's bytes from the source in steps and parses them as little-endian
 * values; start() resets it for each header. Without a cipher, fill() reads exactly the bytes
 * asked for. With a cipher, it reads and decrypts whole 16-byte blocks and keeps the surplus as
 * spare bytes, which later fill() calls hand out without reading. Reads past dataSize give zeros.
 */
#include "archive/archive_reader.h"
#include "support/crc32.h"
#include "support/reporting.h"
#include "support/string_ops.h"

void HeaderBuffer::start(EntryCipher* c) {
  bytes.size = 0;
  dataSize = 0;
  readPos = 0;
  fileBytes = 0;
  cipher = c;
}

bool HeaderBuffer::fill(ByteSource* source, int32_t n) {
  if (n <= 0) return true;
  if (!cipher) {
    int32_t at = bytes.size;
    if (!bytes.grow(n)) return Errors.reportMemoryError();
    int32_t got = source->readFully(bytes.data + at, n);
    bytes.size = at + got;
    fileBytes += got;
    dataSize += got;
    return true;
  }
  int32_t spare = bytes.size - dataSize;
  if (n <= spare) {
    dataSize += n;
    return true;
  }
  // Example: 7 spare and n 20 need 13 more, rounded up to 16 read and decrypted, which leaves 3
  // spare.
  int32_t k = (n - spare + 15) & ~15;
  int32_t at = bytes.size;
  if (!bytes.grow(k)) return Errors.reportMemoryError();
  // A short read leaves zeros, never stale bytes, behind the ciphertext.
  MemFill(bytes.data + at, 0, (size_t)k);
  int32_t got = source->readFully(bytes.data + at, k);
  if (got <= 0) {
    // Nothing arrived, so the grown room is dropped and dataSize stays put; the header's later
    // fields then read as 0.
    bytes.size = at;
    return true;
  }
  fileBytes += got;
  DecryptBlocks(cipher, bytes.data + at, k);
  dataSize += n;
  return true;
}

uint8_t HeaderBuffer::get1() {
  uint8_t value = 0;
  if (readPos >= 0 && readPos < dataSize) value = bytes.data[readPos];
  readPos++;
  return value;
}

uint16_t HeaderBuffer::get2() {
  uint16_t low = get1();
  return (uint16_t)(low | (get1() << 8));
}

uint32_t HeaderBuffer::get4() {
  uint32_t low = get2();
  return low | ((uint32_t)get2() << 16);
}

void HeaderBuffer::getBytes(void* out, int32_t n) {
  if (n <= 0) return;
  uint8_t* dst = (uint8_t*)out;
  int32_t available = dataSize - readPos;
  if (available < 0) available = 0;
  int32_t copied = n < available ? n : available;
  if (copied > 0) MemCopy(dst, bytes.data + readPos, (size_t)copied);
  if (copied < n) MemFill(dst + copied, 0, (size_t)(n - copied));
  readPos += n;
}

uint32_t HeaderBuffer::headerCrc(bool partial) const {
  int32_t endPos = dataSize;
  if (partial && readPos < endPos) endPos = readPos;
  // The CRC skips the first two bytes. With partial it stops at readPos, so it covers only the
  // fields parsed so far.
  if (endPos <= 2) return 0xFFFFFFFF;
  return Crc32Update(0xFFFFFFFF, bytes.data + 2, (uint32_t)(endPos - 2));
}
