// Match copies inside the window. The result must equal a forward
// byte-by-byte copy (an overlapping match repeats its pattern), and no byte
// past the end of the match may change: the bytes ahead of the decode
// position are the previous pass of the window and can still be the source
// of a match up to 4 MiB back. (The fast loop's copies run past the end and
// put those bytes back.)
#pragma once
#include <string.h>

#include "decode/lz_decoder.h"

// The copies sit in the innermost decode loop: inlined whatever the
// compiler's size heuristics say.
#if defined(__GNUC__)
#define KAZ_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KAZ_ALWAYS_INLINE inline
#endif

static inline void Copy2(uint8_t* d, const uint8_t* s) {
  uint16_t v;
  memcpy(&v, s, 2);
  memcpy(d, &v, 2);
}
static inline void Copy4(uint8_t* d, const uint8_t* s) {
  uint32_t v;
  memcpy(&v, s, 4);
  memcpy(d, &v, 4);
}
static inline void Copy8(uint8_t* d, const uint8_t* s) {
  uint64_t v;
  memcpy(&v, s, 8);
  memcpy(d, &v, 8);
}
static inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint8_t v[16];
  memcpy(v, s, 16);
  memcpy(d, v, 16);
}

// dst - dist .. dst + len - 1 lies inside the window without wrapping;
// len >= 2. A chunk of W bytes read from dist >= W back only holds bytes
// that are already final, so chunked copying equals the byte loop; the last
// chunk is placed to end exactly at the match end (overlapping the one
// before) instead of running past it.
static KAZ_ALWAYS_INLINE void CopyNear(uint8_t* dst, uint32_t dist, uint32_t len) {
  const uint8_t* src = dst - dist;
  if (dist >= 16) {
    if (len <= 16) {
      if (len >= 8) {
        Copy8(dst, src);
        Copy8(dst + len - 8, src + len - 8);
      } else if (len >= 4) {
        Copy4(dst, src);
        Copy4(dst + len - 4, src + len - 4);
      } else {
        Copy2(dst, src);
        Copy2(dst + len - 2, src + len - 2);
      }
      return;
    }
    uint8_t* last = dst + len - 16;
    do {
      Copy16(dst, src);
      dst += 16;
      src += 16;
    } while (dst < last);
    Copy16(last, last - dist);
  } else if (dist >= 8) {
    if (len < 8) {
      if (len >= 4) {
        Copy4(dst, src);
        Copy4(dst + len - 4, src + len - 4);
      } else {
        Copy2(dst, src);
        Copy2(dst + len - 2, src + len - 2);
      }
      return;
    }
    uint8_t* last = dst + len - 8;
    do {
      Copy8(dst, src);
      dst += 8;
      src += 8;
    } while (dst < last);
    Copy8(last, last - dist);
  } else if (dist == 1) {
    memset(dst, dst[-1], len);  // a run of one byte
  } else {
    // Short patterns (and distance 0, which copies bytes onto themselves).
    for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
  }
}

// Whole chunks of Size bytes (Size <= dist) from dst up to and past
// dst + len; the Size bytes behind the end are saved first and put back.
template <uint32_t Size>
static KAZ_ALWAYS_INLINE void CopyChunksWithSlack(uint8_t* dst, const uint8_t* src, uint32_t len) {
  uint8_t saved[Size];
  uint8_t* end = dst + len;
  memcpy(saved, end, Size);
  do {
    if constexpr (Size == 16)
      Copy16(dst, src);
    else
      Copy8(dst, src);
    dst += Size;
    src += Size;
  } while (dst < end);
  memcpy(end, saved, Size);
}

// CopyNear for the fast loop, which guarantees at least 32 bytes of window
// behind the match end. Whole chunks run past the end (fewer branches than
// fitting the last chunk), and the 16 bytes behind the end - old window
// contents that a match close to 4 MiB back may still read - are saved first
// and put back afterwards. No chunk reads what the overrun wrote: with
// dist >= chunk size every read lies before the match end.
static KAZ_ALWAYS_INLINE void CopyNearWithSlack(uint8_t* dst, uint32_t dist, uint32_t len) {
  const uint8_t* src = dst - dist;
  if (dist >= 32) {
    // Most matches are at most 32 bytes long: two chunks without a loop.
    uint8_t saved[32];
    uint8_t* end = dst + len;
    memcpy(saved, end, 32);
    Copy16(dst, src);
    Copy16(dst + 16, src + 16);
    if (len > 32) {
      dst += 32;
      src += 32;
      do {
        Copy16(dst, src);
        dst += 16;
        src += 16;
      } while (dst < end);
    }
    memcpy(end, saved, 32);
  } else if (dist >= 16) {
    CopyChunksWithSlack<16>(dst, src, len);
  } else if (dist >= 8) {
    CopyChunksWithSlack<8>(dst, src, len);
  } else if (dist == 1) {
    memset(dst, dst[-1], len);
  } else {
    for (uint32_t i = 0; i < len; ++i) dst[i] = src[i];
  }
}

// The byte loop with both positions taken modulo the window size; returns
// the new decode position (lz_window.cpp).
uint32_t CopyMatchSlow(uint8_t* window, uint32_t pos, uint32_t len, uint32_t dist);

// Any match: the word copies when neither side wraps and the source lies
// behind the destination, otherwise byte by byte with both positions taken
// modulo the window size. Returns the new decode position.
static KAZ_ALWAYS_INLINE uint32_t CopyMatch(uint8_t* window, uint32_t pos, uint32_t len, uint32_t dist) {
  if (dist <= pos && pos + len <= WindowSize) {
    CopyNear(window + pos, dist, len);
    return pos + len;
  }
  return CopyMatchSlow(window, pos, len, dist);
}
