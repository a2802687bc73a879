/*
 * Recognises x86 code by its bytes and builds the one filter record kaz puts in front of such a
 * file. The record is a bit-packed body (filter number, start offset, block length, the standard
 * call/jump routine's bytecode, padded to a byte) behind a header byte whose low three bits, with
 * up to two following bytes, give the body's length.
 */
#include "kaz/filter_records.h"

#include <string.h>

#include "decode/filter_vm.h"
#include "kaz/bit_writer.h"
#include "kaz/filter_programs.h"

namespace kazlz {

namespace {

void PutNumber(BitWriter& b, uint32_t v) { PutFilterNumber(b, v); }

uint32_t Load16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t Load32(const uint8_t* p) { return Load16(p) | Load16(p + 2) << 16; }

}  // namespace

bool LooksLikeX86(const uint8_t* data, size_t size) {
  if (size < X86FilterMinSize) return false;
  if (data[0] == 'M' && data[1] == 'Z') {
    uint32_t pe = Load32(data + 0x3C);
    if (pe <= size - 6 && memcmp(data + pe, "PE\0\0", 4) == 0) {
      uint32_t machine = Load16(data + pe + 4);
      return machine == 0x14C || machine == 0x8664;
    }
  }
  if (memcmp(data, "\x7f" "ELF", 4) == 0) {
    uint32_t machine = Load16(data + 18);
    return machine == 3 || machine == 62;  // i386, x86-64
  }
  // The fallback test needs at least one E8 byte per 64 bytes, so 4096 bytes need 64 of them.
  size_t calls = 0;
  for (size_t i = 0; i < size; ++i) calls += data[i] == 0xE8;
  return calls * 64 >= size;
}

std::vector<uint8_t> X86FilterRecord(uint32_t blockSize) {
  const std::vector<uint8_t>& code = StandardFilterCode(X86CallJump);
  BitWriter body;
  PutNumber(body, 0);  // number 0: discard all filters, define filter 0
  PutNumber(body, 0);  // the block starts at the record
  PutNumber(body, blockSize);
  PutNumber(body, (uint32_t)code.size());
  for (uint8_t c : code) body.put(c, 8);
  body.alignToByte();
  const std::vector<uint8_t>& b = body.bytes;
  std::vector<uint8_t> record;
  uint32_t flags = 0x80 | 0x20;
  // Low bits 0..5 hold length - 1 for bodies of up to 6 bytes. The value 6 adds one byte of length
  // - 7, covering 7..262. The value 7 adds the length big-endian in two bytes. For example, a
  // 40-byte body gives low bits 6 and a byte of 33.
  if (b.size() <= 6) {
    record.push_back((uint8_t)(flags | (b.size() - 1)));
  } else if (b.size() < 7 + 256) {
    record.push_back((uint8_t)(flags | 6));
    record.push_back((uint8_t)(b.size() - 7));
  } else {
    record.push_back((uint8_t)(flags | 7));
    record.push_back((uint8_t)(b.size() >> 8));
    record.push_back((uint8_t)b.size());
  }
  record.insert(record.end(), b.begin(), b.end());
  return record;
}

}  // namespace kazlz
