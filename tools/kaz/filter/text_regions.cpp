// A plain byte walk: it runs once over every byte -m5 packs, next to
// encoders that spend hundreds of cycles per byte.
#include "kaz/filter/text_regions.h"

namespace {

// Length of the well-formed UTF-8 sequence at p (2..4 bytes), 0 if none.
size_t Utf8Sequence(const uint8_t* p, size_t left) {
  uint8_t b = p[0];
  size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

bool LooksLikeText(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  size_t good = 0;
  for (size_t i = 0; i < size;) {
    uint8_t b = data[i];
    if (b == 0) return false;
    if ((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r' || b == '\f') {
      ++good;
      ++i;
      continue;
    }
    size_t n = b >= 0x80 ? Utf8Sequence(data + i, size - i) : 0;
    if (n) {
      good += n;
      i += n;
    } else {
      ++i;
    }
  }
  // 3 % of other bytes: control codes of a formatted text, a stray code page.
  return good >= size - size / 32;
}

void CountTextRegions(const uint8_t* data, size_t size, size_t* text, size_t* other) {
  *text = *other = 0;
  for (size_t at = 0; at + TextRegionSize <= size; at += TextRegionSize)
    ++*(LooksLikeText(data + at, TextRegionSize) ? text : other);
}
