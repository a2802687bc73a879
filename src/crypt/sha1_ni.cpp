// The SHA-1 compression function with the processor's SHA instructions.
//
// Registers hold four schedule words each, W[t] in the top lane (the block
// is loaded with its 16 bytes reversed). Rounds go four at a time; the group
// of rounds 4g..4g+3 uses message register g mod 4, and while it runs the
// schedule is advanced for the groups after it:
//   msg1(M[g+3], M[g])  starts W for group g+3 (from groups g-1 and g),
//   xor(M[g+2], M[g])   adds group g's words to group g+2's,
//   msg2(M[g+1], M[g])  finishes group g+1.
// No step runs for a group beyond 19, so after the last round the four
// registers hold W64..W79: what the 16-word window leaves behind, written
// back into the block when the caller's bytes are not protected.
#include "crypt/sha1.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KAZ_SHA_NI 1
#include <immintrin.h>

#include "support/cpu_features.h"
#endif

#ifdef KAZ_SHA_NI

#if defined(__i386__)
#define KAZ_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define KAZ_ALIGN_STACK
#endif

#define KAZ_TARGET_SHA __attribute__((target("sha,sse4.1,ssse3")))

bool ShaNiSupported() {
  static int known = -1;
  if (known < 0) {
    known = cpu::Sha(cpu::Read()) ? 1 : 0;
  }
  return known == 1;
}

namespace {

// Four rounds of group g >= 1: e for this group from the previous a (kept
// in `e`) plus the group's words; `saved` receives a for the next group.
template <int F>
KAZ_TARGET_SHA inline void Rounds(__m128i& abcd, __m128i& e, __m128i& saved, __m128i words) {
  e = _mm_sha1nexte_epu32(e, words);
  saved = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, F);
}

}  // namespace

KAZ_ALIGN_STACK KAZ_TARGET_SHA void Sha1BlockNi(uint32_t state[5], uint8_t* block, bool protectInput) {
  const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1B);
  __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);
  const __m128i abcdStart = abcd, eStart = e0;
  __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)block), reverse);
  __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 16)), reverse);
  __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 32)), reverse);
  __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(block + 48)), reverse);
  __m128i e1;

  // Group 0: e is the state's E itself.
  e0 = _mm_add_epi32(e0, m0);
  e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  // Groups 1 to 3 start the schedule.
  Rounds<0>(abcd, e1, e0, m1);
  m0 = _mm_sha1msg1_epu32(m0, m1);
  Rounds<0>(abcd, e0, e1, m2);
  m1 = _mm_sha1msg1_epu32(m1, m2);
  m0 = _mm_xor_si128(m0, m2);
  Rounds<0>(abcd, e1, e0, m3);
  m2 = _mm_sha1msg1_epu32(m2, m3);
  m1 = _mm_xor_si128(m1, m3);
  m0 = _mm_sha1msg2_epu32(m0, m3);
  // Groups 4 to 16: all three schedule steps. Register roles rotate by one
  // per group: (this, next, after next, third) = (m0, m1, m2, m3), ...
#define KAZ_SHA1_GROUP(F, ea, eb, mg, m1st, m2nd, m3rd) \
  Rounds<F>(abcd, ea, eb, mg);                          \
  m3rd = _mm_sha1msg1_epu32(m3rd, mg);                  \
  m2nd = _mm_xor_si128(m2nd, mg);                       \
  m1st = _mm_sha1msg2_epu32(m1st, mg);
  KAZ_SHA1_GROUP(0, e0, e1, m0, m1, m2, m3)  // group 4
  KAZ_SHA1_GROUP(1, e1, e0, m1, m2, m3, m0)  // 5
  KAZ_SHA1_GROUP(1, e0, e1, m2, m3, m0, m1)  // 6
  KAZ_SHA1_GROUP(1, e1, e0, m3, m0, m1, m2)  // 7
  KAZ_SHA1_GROUP(1, e0, e1, m0, m1, m2, m3)  // 8
  KAZ_SHA1_GROUP(1, e1, e0, m1, m2, m3, m0)  // 9
  KAZ_SHA1_GROUP(2, e0, e1, m2, m3, m0, m1)  // 10
  KAZ_SHA1_GROUP(2, e1, e0, m3, m0, m1, m2)  // 11
  KAZ_SHA1_GROUP(2, e0, e1, m0, m1, m2, m3)  // 12
  KAZ_SHA1_GROUP(2, e1, e0, m1, m2, m3, m0)  // 13
  KAZ_SHA1_GROUP(2, e0, e1, m2, m3, m0, m1)  // 14
  KAZ_SHA1_GROUP(3, e1, e0, m3, m0, m1, m2)  // 15
  KAZ_SHA1_GROUP(3, e0, e1, m0, m1, m2, m3)  // 16: msg1 starts group 19
#undef KAZ_SHA1_GROUP
  // Groups 17 to 19 only finish what is left.
  Rounds<3>(abcd, e1, e0, m1);  // 17
  m3 = _mm_xor_si128(m3, m1);
  m2 = _mm_sha1msg2_epu32(m2, m1);
  Rounds<3>(abcd, e0, e1, m2);  // 18
  m3 = _mm_sha1msg2_epu32(m3, m2);
  Rounds<3>(abcd, e1, e0, m3);  // 19

  e0 = _mm_sha1nexte_epu32(e0, eStart);
  abcd = _mm_add_epi32(abcd, abcdStart);
  _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
  if (!protectInput) {
    // W[t] first in memory, each word little-endian.
    _mm_storeu_si128((__m128i*)block, _mm_shuffle_epi32(m0, 0x1B));
    _mm_storeu_si128((__m128i*)(block + 16), _mm_shuffle_epi32(m1, 0x1B));
    _mm_storeu_si128((__m128i*)(block + 32), _mm_shuffle_epi32(m2, 0x1B));
    _mm_storeu_si128((__m128i*)(block + 48), _mm_shuffle_epi32(m3, 0x1B));
  }
}

#else

bool ShaNiSupported() { return false; }

void Sha1BlockNi(uint32_t state[5], uint8_t* block, bool protectInput) {
  Sha1BlockPlain(state, block, protectInput);
}

#endif
