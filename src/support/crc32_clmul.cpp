// CRC-32 by folding 128-bit blocks with carry-less multiplication.
//
// A 16-byte block v, read little-endian, stands for a polynomial whose
// coefficient of x^(127-k) is bit k (the order in which a reflected CRC
// consumes bits). Moving it D bits further down the message means
// multiplying by x^D modulo the CRC polynomial; splitting v into its low
// half H (the higher powers) and high half L, v * x^D == H * x^(64+D) + L * x^D,
// and each half is multiplied by a 32-bit remainder. Multiplying two
// bit-reversed 64-bit values yields the product times x in the same
// layout, hence the constants x^(63+D) and x^(D-1).
//
// Four blocks are folded side by side (64 bytes per step), then merged into
// one; that block and the tail bytes go through the table code, whose CRC
// from a zero start over the block equals the CRC of everything it stands for.
// Where the processor multiplies in 256-bit registers, four of those hold
// eight blocks (128 bytes per step).
#include "support/crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAZ_CRC_CLMUL 1
#include <immintrin.h>

#include "support/cpu_features.h"
#endif

#ifdef KAZ_CRC_CLMUL

namespace {

// x^n mod P, P = x^32 + ... (0x104C11DB7), bit k standing for x^k.
constexpr uint64_t PowerMod(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; i++) {
    r <<= 1;
    if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
  }
  return r;
}

// The same remainder in the 64-bit bit-reversed layout (x^k at bit 63 - k).
constexpr uint64_t Reversed64(uint64_t r) {
  uint64_t v = 0;
  for (int k = 0; k < 32; k++)
    if (r & (1ull << k)) v |= 1ull << (63 - k);
  return v;
}

constexpr uint64_t FoldLow(int bits) { return Reversed64(PowerMod(bits + 63)); }
constexpr uint64_t FoldHigh(int bits) { return Reversed64(PowerMod(bits - 1)); }

constexpr uint64_t Fold512Low = FoldLow(512), Fold512High = FoldHigh(512);
constexpr uint64_t Fold128Low = FoldLow(128), Fold128High = FoldHigh(128);
constexpr uint64_t Fold1024Low = FoldLow(1024), Fold1024High = FoldHigh(1024);

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i v, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(v, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(v, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// The block left after folding, then the last 0 to 15 bytes.
__attribute__((target("pclmul,sse4.1"))) uint32_t Finish(__m128i x0, const uint8_t* p, size_t length) {
  uint8_t block[16];
  _mm_storeu_si128((__m128i*)block, x0);
  uint32_t c = Crc32UpdatePortable(0, block, 16);
  return Crc32UpdatePortable(c, p, length);
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) inline __m256i FoldWide(__m256i v, __m256i k,
                                                                              __m256i next) {
  __m256i lo = _mm256_clmulepi64_epi128(v, k, 0x00);
  __m256i hi = _mm256_clmulepi64_epi128(v, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t running, const uint8_t* p,
                                                             size_t length) {
  const __m128i k512 = _mm_set_epi64x((long long)Fold512High, (long long)Fold512Low);
  const __m128i k128 = _mm_set_epi64x((long long)Fold128High, (long long)Fold128Low);

  __m128i x0 = _mm_loadu_si128((const __m128i*)p);
  __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 16));
  __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 32));
  __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 48));
  // Starting from `running` is the same as starting from 0 with it added to
  // the first four bytes.
  x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128((int)running));
  p += 64;
  length -= 64;

  while (length >= 64) {
    x0 = Fold(x0, k512, _mm_loadu_si128((const __m128i*)p));
    x1 = Fold(x1, k512, _mm_loadu_si128((const __m128i*)(p + 16)));
    x2 = Fold(x2, k512, _mm_loadu_si128((const __m128i*)(p + 32)));
    x3 = Fold(x3, k512, _mm_loadu_si128((const __m128i*)(p + 48)));
    p += 64;
    length -= 64;
  }
  x0 = Fold(x0, k128, x1);
  x0 = Fold(x0, k128, x2);
  x0 = Fold(x0, k128, x3);
  while (length >= 16) {
    x0 = Fold(x0, k128, _mm_loadu_si128((const __m128i*)p));
    p += 16;
    length -= 16;
  }
  return Finish(x0, p, length);
}

__attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1"))) uint32_t FoldBlocksWide(uint32_t running,
                                                                              const uint8_t* p,
                                                                              size_t length) {
  const __m256i k1024 = _mm256_set_epi64x((long long)Fold1024High, (long long)Fold1024Low,
                                          (long long)Fold1024High, (long long)Fold1024Low);
  const __m128i k128 = _mm_set_epi64x((long long)Fold128High, (long long)Fold128Low);

  __m256i y0 = _mm256_loadu_si256((const __m256i*)p);
  __m256i y1 = _mm256_loadu_si256((const __m256i*)(p + 32));
  __m256i y2 = _mm256_loadu_si256((const __m256i*)(p + 64));
  __m256i y3 = _mm256_loadu_si256((const __m256i*)(p + 96));
  y0 = _mm256_xor_si256(y0, _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)running)));
  p += 128;
  length -= 128;

  while (length >= 128) {
    y0 = FoldWide(y0, k1024, _mm256_loadu_si256((const __m256i*)p));
    y1 = FoldWide(y1, k1024, _mm256_loadu_si256((const __m256i*)(p + 32)));
    y2 = FoldWide(y2, k1024, _mm256_loadu_si256((const __m256i*)(p + 64)));
    y3 = FoldWide(y3, k1024, _mm256_loadu_si256((const __m256i*)(p + 96)));
    p += 128;
    length -= 128;
  }
  // The eight blocks in message order, merged one after another.
  __m128i x0 = _mm256_castsi256_si128(y0);
  x0 = Fold(x0, k128, _mm256_extracti128_si256(y0, 1));
  x0 = Fold(x0, k128, _mm256_castsi256_si128(y1));
  x0 = Fold(x0, k128, _mm256_extracti128_si256(y1, 1));
  x0 = Fold(x0, k128, _mm256_castsi256_si128(y2));
  x0 = Fold(x0, k128, _mm256_extracti128_si256(y2, 1));
  x0 = Fold(x0, k128, _mm256_castsi256_si128(y3));
  x0 = Fold(x0, k128, _mm256_extracti128_si256(y3, 1));
  while (length >= 16) {
    x0 = Fold(x0, k128, _mm_loadu_si128((const __m128i*)p));
    p += 16;
    length -= 16;
  }
  return Finish(x0, p, length);
}

}  // namespace

bool Crc32HasClmul() {
  static int known = -1;
  if (known < 0) {
    known = cpu::Clmul(cpu::Read()) ? 1 : 0;
  }
  return known == 1;
}

bool Crc32HasWideClmul() {
  static int known = -1;
  if (known < 0) {
    cpu::Leaves l = cpu::Read();
    known = (Crc32HasClmul() && cpu::Avx2(l) && cpu::WideClmul(l)) ? 1 : 0;
  }
  return known == 1;
}

uint32_t Crc32UpdateClmul(uint32_t running, const void* data, size_t length) {
  if (length < 64) return Crc32UpdatePortable(running, data, length);
  return FoldBlocks(running, (const uint8_t*)data, length);
}

uint32_t Crc32UpdateWideClmul(uint32_t running, const void* data, size_t length) {
  if (length < 128) return Crc32UpdateClmul(running, data, length);
  return FoldBlocksWide(running, (const uint8_t*)data, length);
}

#else

bool Crc32HasClmul() { return false; }
bool Crc32HasWideClmul() { return false; }

uint32_t Crc32UpdateClmul(uint32_t running, const void* data, size_t length) {
  return Crc32UpdatePortable(running, data, length);
}

uint32_t Crc32UpdateWideClmul(uint32_t running, const void* data, size_t length) {
  return Crc32UpdatePortable(running, data, length);
}

#endif
