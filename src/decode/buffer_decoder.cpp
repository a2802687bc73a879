/*
 * Serves the decoder's byte traffic from memory: decode points the cursors at the caller's
 * buffers, then the LZ decoder pulls packed bytes through readPacked and pushes unpacked bytes
 * through writeUnpacked, which keeps the running CRC.
 */
#include "decode/buffer_decoder.h"

#include "support/crc32.h"
#include "support/string_ops.h"

DecodeResult BufferDecoder::decode(const uint8_t* in, size_t inSize, uint8_t* out, size_t outRoom,
                                   size_t* written, const EntryCoding& entry) {
  input = in;
  // A null buffer counts as empty, so its size is never used.
  inputLeft = in ? inSize : 0;
  output = out;
  outputRoom = out ? outRoom : 0;
  outputCount = 0;
  // Reset per call, so crc() covers only this decode's output.
  runningCrc = 0xFFFFFFFF;
  DecodeResult result = lz.decodeEntry(entry.version, entry.solid, entry.size);
  if (written) *written = outputCount;
  return result;
}

int32_t BufferDecoder::readPacked(uint8_t* buffer, int32_t size) {
  size_t n = size < 0 ? 0 : (size_t)size;
  if (n > inputLeft) n = inputLeft;
  if (n == 0) return 0;
  MemCopy(buffer, input, n);
  input += n;
  inputLeft -= n;
  return (int32_t)n;
}

bool BufferDecoder::writeUnpacked(const uint8_t* data, size_t size) {
  // With 10 bytes of room and 16 offered, 10 are stored and false ends the entry.
  size_t n = size < outputRoom ? size : outputRoom;
  if (n > 0) {
    MemCopy(output + outputCount, data, n);
    runningCrc = Crc32Update(runningCrc, data, (uint32_t)n);
    outputCount += n;
    outputRoom -= n;
  }
  return n == size;
}
