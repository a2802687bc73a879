/*
 * Carries one run of packed data through the decoder. read() takes packed bytes from the reader's
 * source, or from a memory buffer, and decrypts them; when a part is used up and the data goes on,
 * it crosses into the next volume through mergeVolume. write() sends unpacked bytes to a file or
 * to memory, keeps their CRC and stops at outputLimit. start() comes before each run, because it
 * clears every counter and applies the PipeRun's settings and key.
 */
#include "archive/data_pipe.h"

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "support/reporting.h"
#include "support/crc32.h"
#include "support/memory.h"
#include "support/string_ops.h"

DataPipe::DataPipe() {
  // The AES tables are prepared before setDecryption can build a key from them.
  InitAesTables();
  reset();
}

// The key schedule would otherwise outlive the run in freed memory.
DataPipe::~DataPipe() { WipeCipher(&cipher); }

void DataPipe::reset() {
  packedRemaining = 0;
  source = nullptr;
  destination = nullptr;
  crcHeader = nullptr;
  toMemory = false;
  memoryOut = nullptr;
  memoryRoom = 0;
  noWrite = false;
  skipCrc = false;
  showProgress = true;
  continuesInNext = false;
  volumeMissing = false;
  volumeLength = 0;
  packedRead = 0;
  unpackedWritten = 0;
  dataCrc = 0xFFFFFFFF;
  packedCrc = 0xFFFFFFFF;
  decryptVersion = 0;
  outputLimit = INT64_MAX;
  memoryIn = nullptr;
  memoryInSize = 0;
}

void DataPipe::start(const PipeRun& run) {
  // volumeLength outlives reset() so that progress keeps using the length of the volume already
  // open.
  int64_t length = volumeLength;
  reset();
  volumeLength = length;
  source = run.source;
  packedRemaining = run.packedSize;
  continuesInNext = run.continuesInNext;
  crcHeader = run.crcHeader;
  destination = run.destination;
  if (run.memoryOut) setMemoryOutput(run.memoryOut, run.memoryRoom);
  noWrite = run.noWrite;
  skipCrc = run.skipCrc;
  showProgress = run.showProgress;
  outputLimit = run.outputLimit;
  setDecryption(run.decryptVersion, run.password, run.salt, run.protectInput);
}

void DataPipe::setMemoryInput(const uint8_t* data, int64_t size) {
  memoryIn = data;
  memoryInSize = size;
  packedRemaining = size;
}

void DataPipe::setMemoryOutput(uint8_t* buffer, uint32_t size) {
  toMemory = true;
  memoryOut = buffer;
  memoryRoom = size;
}

void DataPipe::setDecryption(int32_t version, const char* password, const uint8_t* salt,
                             bool protectInput) {
  // A null or empty password turns decryption off, though the key is still set from it.
  decryptVersion = (password && password[0]) ? version : 0;
  SetKey(&cipher, password, salt, protectInput, version < 29);
}

int32_t DataPipe::read(uint8_t* dest, int32_t maxBytes) {
  if (Errors.failed()) return -1;
  if (!source) {
    if (!memoryIn) return -1;
    int64_t n = maxBytes < packedRemaining ? maxBytes : packedRemaining;
    if (n <= 0) return 0;
    // The copy starts where packedRemaining points: with memoryInSize 100 and 30 remaining, it
    // starts at offset 70.
    MemCopy(dest, memoryIn + (memoryInSize - packedRemaining), (size_t)n);
    packedRemaining -= n;
    packedRead += n;
    if (decryptVersion != 0) DecryptBlocks(&cipher, dest, (int32_t)((n + 15) & ~15));
    return (int32_t)n;
  }
  int32_t total = 0;
  int32_t last = 0;
  uint8_t* at = dest;
  while (maxBytes > 0) {
    if (!source->isOpen()) return -1;
    int64_t n = maxBytes < packedRemaining ? maxBytes : packedRemaining;
    // A negative count (a size field beyond the signed range) must not
    // turn into a huge read.
    if (n < 0) n = 0;
    last = source->bytes.read(at, (uint32_t)n);
    if (last < 0) return -1;
    const EntryHeader* h = crcHeader ? crcHeader : &source->entry;
    // The packed CRC is kept only for a part flagged to continue; mergeVolume checks it against
    // that part's header before switching.
    if (h->flags & ContinuesInNext) packedCrc = Crc32Update(packedCrc, at, (uint32_t)last);
    packedRead += last;
    at += last;
    total += last;
    maxBytes -= last;
    packedRemaining -= last;
    // The loop goes on only when this volume's part is used up and the data continues. mergeVolume
    // then opens the next volume and reloads packedRemaining, continuesInNext and packedRead for
    // its part.
    if (packedRemaining != 0 || !continuesInNext) break;
    if (!mergeVolume(source, this)) {
      // Marks that the walk cannot go on, so callers can tell a missing volume from other
      // failures.
      volumeMissing = true;
      return -1;
    }
  }
  if (showProgress) ShowProgress((uint64_t)volumeLength, (uint64_t)(source->currentBlockPos + packedRead));
  // Decryption covers whole 16-byte blocks, so 20 bytes read are decrypted as 32.
  if (decryptVersion != 0) DecryptBlocks(&cipher, dest, (total + 15) & ~15);
  // A stop request turns the read into a failure.
  if (!Errors.pollUserBreak()) return -1;
  return total;
}

bool DataPipe::write(const uint8_t* data, size_t size) {
  if (Errors.failed()) return false;
  AddProgressDone(size);
  if (toMemory) {
    // A piece that does not fit is dropped; the caller's CRC check then fails.
    if (size <= memoryRoom) {
      MemCopy(memoryOut, data, size);
      memoryOut += size;
      memoryRoom -= (uint32_t)size;
    }
  } else if (!noWrite && destination && !destination->write(data, (uint32_t)size)) {
    return false;
  }
  if (!skipCrc) dataCrc = Crc32Update(dataCrc, data, (uint32_t)size);
  unpackedWritten += (int64_t)size;
  // Going past outputLimit fails the run as a user break, which bounds a run's output.
  if (unpackedWritten > outputLimit) return Errors.fail(ExitUserBreak);
  return Errors.pollUserBreak();
}

bool DataPipe::copyStored(int64_t size) {
  uint8_t* buffer = (uint8_t*)Allocate(StoredCopyBuffer);
  if (!buffer) return Errors.reportMemoryError();
  int64_t remaining = size;
  for (;;) {
    int32_t n = read(buffer, StoredCopyBuffer);
    if (n <= 0) break;
    // Bytes beyond the announced size are read but not written.
    if (remaining < ((int64_t)1 << 32) && n >= remaining) n = (int32_t)(remaining > 0 ? remaining : 0);
    if (!write(buffer, (size_t)n)) break;
    remaining -= n;
  }
  Release(buffer);
  // Success means only that no fatal failure happened, whatever ended the loop.
  return !Errors.failed();
}
