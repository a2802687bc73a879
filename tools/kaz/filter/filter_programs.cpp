#include "kaz/filter/filter_programs.h"

#include <string.h>

#include "decode/filter_vm.h"
#include "kaz/lz/bit_writer.h"
#include "support/crc32.h"

namespace kazlz {
namespace {

uint32_t Crc(const std::vector<uint8_t>& code) {
  return ~Crc32Update(0xFFFFFFFFu, code.data(), (uint32_t)code.size());
}

const char* LabelOf(uint32_t type) {
  switch (type) {
    case X86Call: return "kaz x86 calls";
    case X86CallJump: return "kaz x86 calls and jumps";
    case Ia64Branch: return "kaz ia64 branches";
    case Delta: return "kaz delta";
    case RgbPredict: return "kaz rgb prediction";
    case AudioPredict: return "kaz audio prediction";
    case CaseRestore: return "kaz case restoring";
    default: return nullptr;
  }
}

// The last FreeBytes bytes are solved for; the rest is fixed.
enum : uint32_t { FreeBytes = 6 };

// The fixed part: the check byte, then "static data follows" with a count of
// 256 (more than there is, so that the data runs to the end of the code and
// nothing after it parses as instructions), then the label as far as it
// fits. Run by a machine that does not recognise it, the program only
// returns.
std::vector<uint8_t> FixedPart(const char* label, uint32_t length) {
  BitWriter w;
  w.put(0, 8);    // check byte, set below
  w.put(1, 1);    // static data present
  w.put(1, 2);    // its count - 1 as a number of 16..255: prefix 01 ...
  w.put(255, 8);  // ... then 255
  uint32_t room = (length - FreeBytes) * 8;
  for (const char* c = label; *c && w.bitCount() + 8 <= room; ++c) w.put((uint8_t)*c, 8);
  w.alignToByte();
  std::vector<uint8_t> code = w.bytes;
  code.resize(length, 0);
  return code;
}

void SetCheckByte(std::vector<uint8_t>& code) {
  uint8_t x = 0;
  for (size_t i = 1; i < code.size(); ++i) x ^= code[i];
  code[0] = x;
}

std::vector<uint8_t> MakeCode(uint32_t type) {
  const char* label = LabelOf(type);
  if (!label) return {};
  for (const StandardFilterId& id : StandardFilters) {
    if (id.type != type) continue;
    std::vector<uint8_t> code = FixedPart(label, id.length);
    SetCheckByte(code);
    // The free bytes are solved for last: CRC-32 is affine over GF(2) (see
    // SolveCrc32), so a fixed label and 48 free bits reach any CRC.
    if (!SolveCrc32(code, id.length - FreeBytes, id.crc, true)) return {};
    return code;
  }
  return {};
}

}  // namespace

// For a fixed length CRC-32 is affine over GF(2):
// crc(m ^ e) = crc(m) ^ (crc(e) ^ crc(0)), the bracket depending on e
// alone. So flipping free bit j (with the same bit of the check byte, when
// it is kept) changes the CRC by a fixed vector delta[j], and the flips to
// make are a solution of the linear system
//   sum x[j] * delta[j] = crc(code) ^ target
// over GF(2), found by Gaussian elimination.
bool SolveCrc32(std::vector<uint8_t>& code, uint32_t first, uint32_t target, bool keepCheckByte) {
  const uint32_t vars = FreeBytes * 8;
  if (code.size() < FreeBytes || first > code.size() - FreeBytes) return false;
  const uint32_t base = Crc(code);
  // Row r of the system: bit r of every delta (as a mask over the
  // variables) and bit r of the change wanted in the last column.
  uint64_t rows[32] = {};
  for (uint32_t j = 0; j < vars; ++j) {
    std::vector<uint8_t> flipped = code;
    flipped[first + j / 8] ^= (uint8_t)(1u << (j % 8));
    if (keepCheckByte) flipped[0] ^= (uint8_t)(1u << (j % 8));
    uint32_t delta = Crc(flipped) ^ base;
    for (uint32_t r = 0; r < 32; ++r)
      if (delta >> r & 1) rows[r] |= 1ull << j;
  }
  const uint32_t want = base ^ target;
  for (uint32_t r = 0; r < 32; ++r)
    if (want >> r & 1) rows[r] |= 1ull << vars;

  // Reduced row echelon form; the free variables left over are 0.
  int32_t pivotOfRow[32];
  uint32_t rank = 0;
  for (uint32_t j = 0; j < vars && rank < 32; ++j) {
    uint32_t r = rank;
    while (r < 32 && !(rows[r] >> j & 1)) ++r;
    if (r == 32) continue;
    uint64_t t = rows[r];
    rows[r] = rows[rank];
    rows[rank] = t;
    for (uint32_t k = 0; k < 32; ++k)
      if (k != rank && (rows[k] >> j & 1)) rows[k] ^= rows[rank];
    pivotOfRow[rank++] = (int32_t)j;
  }
  for (uint32_t r = rank; r < 32; ++r)
    if (rows[r] >> vars & 1) return false;  // inconsistent
  for (uint32_t r = 0; r < rank; ++r) {
    if (!(rows[r] >> vars & 1)) continue;
    uint32_t j = (uint32_t)pivotOfRow[r];
    code[first + j / 8] ^= (uint8_t)(1u << (j % 8));
    if (keepCheckByte) code[0] ^= (uint8_t)(1u << (j % 8));
  }
  return true;
}

namespace {

// Every program at once, in a static whose first use the compiler guards:
// kaz's packing threads ask for programs at the same time, and a table
// filled type by type on demand gave one thread a vector another was
// still assigning.
struct StandardPrograms {
  std::vector<uint8_t> code[StandardFilterCount + 1];  // [0] stays empty
  StandardPrograms() {
    for (uint32_t type = 1; type <= StandardFilterCount; ++type) code[type] = MakeCode(type);
  }
};

}  // namespace

const std::vector<uint8_t>& StandardFilterCode(uint32_t type) {
  static const StandardPrograms programs;
  return programs.code[type <= StandardFilterCount ? type : 0];
}

}  // namespace kazlz
