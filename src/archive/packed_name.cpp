// The packed Unicode name form: a compact UTF-16 name stored after the OEM
// name and a zero byte. Every read is bounded: a damaged field can ask for
// bytes past its end, and those read as 0.
#include "archive/archive_format.h"

namespace {

struct PackedSource {
  const uint8_t* field;  // the whole name field (N)
  int fieldSize;
  const uint8_t* packed;  // the bytes after the first zero (E)
  int packedSize;

  uint8_t narrowAt(int u) const { return u >= 0 && u < fieldSize ? field[u] : 0; }
  uint8_t packedAt(int p) const { return p >= 0 && p < packedSize ? packed[p] : 0; }
};

}  // namespace

void DecodePackedUnicodeName(const uint8_t* field, int nameSize, int zeroPos, WChar* out) {
  PackedSource src;
  src.field = field;
  src.fieldSize = nameSize > 0 ? nameSize : 0;
  src.packed = field + zeroPos + 1;
  src.packedSize = nameSize - zeroPos - 1;
  if (src.packedSize < 0) src.packedSize = 0;

  const int room = NameSize;
  int high = src.packedAt(0);
  int p = 1;
  int u = 0;
  int bitsLeft = 0;
  int flagByte = 0;
  while (p < src.packedSize && u < room) {
    if (bitsLeft == 0) {
      flagByte = src.packedAt(p++);
      bitsLeft = 8;
    }
    switch (flagByte >> 6) {
      case PackedLowUnit:
        out[u++] = src.packedAt(p++);
        break;
      case PackedHighUnit:
        out[u++] = (WChar)(high * 256 + src.packedAt(p++));
        break;
      case PackedFullUnit:
        out[u++] = (WChar)(src.packedAt(p) + src.packedAt(p + 1) * 256);
        p += 2;
        break;
      default: {  // PackedNarrowRun
        int length = src.packedAt(p++);
        if (length & PackedRunDelta) {
          int delta = src.packedAt(p++);
          for (int n = (length & (PackedRunDelta - 1)) + PackedRunBias; n > 0 && u < room; n--, u++)
            out[u] = (WChar)(high * 256 + ((src.narrowAt(u) + delta) & 0xFF));
        } else {
          for (int n = length + PackedRunBias; n > 0 && u < room; n--, u++) out[u] = src.narrowAt(u);
        }
        break;
      }
    }
    flagByte = (flagByte << 2) & 0xFF;
    bitsLeft -= 2;
  }
  out[u < room ? u : room - 1] = 0;
}
