// CBC decryption with the processor's AES instructions.
//
// CBC decryption has no chain between blocks (only the final xor needs the
// ciphertext in front), so many blocks go through the rounds side by side:
// the instructions take several cycles each but start one or two per cycle.
// Eight blocks in 128-bit registers, or sixteen in eight 256-bit registers
// where the processor has them, keep the units busy.
//
// Decryption is in place. The plaintexts are stored from the last block of
// a group to the first, so that the ciphertext each one is xored with is
// still in memory when it is loaded. The round keys are loaded round by
// round inside the loop, where the stores keep the compiler from holding
// them all in registers or copies on the stack: one load per round per
// group costs nothing against the rounds.
#include "crypt/aes.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KAZ_AES_NI 1
#include <immintrin.h>

#include "support/cpu_features.h"
#endif

// 256-bit registers are left to 64-bit builds outside Windows: 32-bit code
// has only eight of them, and GCC for 64-bit Windows does not keep the
// 32-byte stack alignment that spilled 256-bit values are stored with.
#if defined(KAZ_AES_NI) && defined(__x86_64__) && !defined(_WIN32)
#define KAZ_AES_VAES 1
#endif

#ifdef KAZ_AES_NI

// 32-bit Windows only promises 4-byte stack alignment; spilled 128-bit
// values need 16.
#if defined(__i386__)
#define KAZ_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define KAZ_ALIGN_STACK
#endif

#define KAZ_TARGET_AES __attribute__((target("aes,sse2")))
#define KAZ_TARGET_VAES __attribute__((target("avx2,vaes,aes")))

namespace {

enum : int { NiGroup = 8, VaesGroup = 16 };

KAZ_TARGET_AES inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128((const __m128i*)p); }
KAZ_TARGET_AES inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128((__m128i*)p, v); }

}  // namespace

bool AesNiSupported() {
  static int known = -1;
  if (known < 0) {
    known = cpu::Aes(cpu::Read()) ? 1 : 0;
  }
  return known == 1;
}

KAZ_ALIGN_STACK KAZ_TARGET_AES void AesDecryptCbcNi(const AesRoundKeys roundKeys, uint8_t chain[16],
                                                    uint8_t* data, size_t blocks) {
  __m128i previous = Load(chain);
  uint8_t* p = data;
  for (; blocks >= NiGroup; blocks -= NiGroup, p += 16 * NiGroup) {
    __m128i x[NiGroup];
    __m128i k = Load(roundKeys[AesRounds]);
#pragma GCC unroll 8
    for (int i = 0; i < NiGroup; i++) x[i] = _mm_xor_si128(Load(p + 16 * i), k);
#pragma GCC unroll 9
    for (int r = AesRounds - 1; r >= 1; r--) {
      k = Load(roundKeys[r]);
#pragma GCC unroll 8
      for (int i = 0; i < NiGroup; i++) x[i] = _mm_aesdec_si128(x[i], k);
    }
    k = Load(roundKeys[0]);
#pragma GCC unroll 8
    for (int i = 0; i < NiGroup; i++) x[i] = _mm_aesdeclast_si128(x[i], k);
    __m128i last = Load(p + 16 * (NiGroup - 1));
#pragma GCC unroll 8
    for (int i = NiGroup - 1; i >= 1; i--) Store(p + 16 * i, _mm_xor_si128(x[i], Load(p + 16 * (i - 1))));
    Store(p, _mm_xor_si128(x[0], previous));
    previous = last;
  }
  for (; blocks > 0; blocks--, p += 16) {
    __m128i c = Load(p);
    __m128i x = _mm_xor_si128(c, Load(roundKeys[AesRounds]));
    for (int r = AesRounds - 1; r >= 1; r--) x = _mm_aesdec_si128(x, Load(roundKeys[r]));
    x = _mm_aesdeclast_si128(x, Load(roundKeys[0]));
    Store(p, _mm_xor_si128(x, previous));
    previous = c;
  }
  Store(chain, previous);
}

#else

bool AesNiSupported() { return false; }

void AesDecryptCbcNi(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  AesDecryptCbcTables(roundKeys, chain, data, blocks);
}

#endif

#ifdef KAZ_AES_VAES

namespace {

KAZ_TARGET_VAES inline __m256i Load2(const uint8_t* p) { return _mm256_loadu_si256((const __m256i*)p); }
KAZ_TARGET_VAES inline void Store2(uint8_t* p, __m256i v) { _mm256_storeu_si256((__m256i*)p, v); }
// The same round key for both blocks of a register.
KAZ_TARGET_VAES inline __m256i Key2(const uint8_t* k) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)k));
}

}  // namespace

bool VaesSupported() {
  static int known = -1;
  if (known < 0) {
    cpu::Leaves l = cpu::Read();
    known = (AesNiSupported() && cpu::Avx2(l) && cpu::Vaes(l)) ? 1 : 0;
  }
  return known == 1;
}

KAZ_TARGET_VAES void AesDecryptCbcVaes(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data,
                                       size_t blocks) {
  enum : int { Registers = VaesGroup / 2 };
  __m128i previous = _mm_loadu_si128((const __m128i*)chain);
  uint8_t* p = data;
  for (; blocks >= VaesGroup; blocks -= VaesGroup, p += 16 * VaesGroup) {
    __m256i x[Registers];
    __m256i k = Key2(roundKeys[AesRounds]);
#pragma GCC unroll 8
    for (int i = 0; i < Registers; i++) x[i] = _mm256_xor_si256(Load2(p + 32 * i), k);
#pragma GCC unroll 9
    for (int r = AesRounds - 1; r >= 1; r--) {
      k = Key2(roundKeys[r]);
#pragma GCC unroll 8
      for (int i = 0; i < Registers; i++) x[i] = _mm256_aesdec_epi128(x[i], k);
    }
    k = Key2(roundKeys[0]);
#pragma GCC unroll 8
    for (int i = 0; i < Registers; i++) x[i] = _mm256_aesdeclast_epi128(x[i], k);
    __m128i last = _mm_loadu_si128((const __m128i*)(p + 16 * (VaesGroup - 1)));
    // Register i holds blocks 2i and 2i+1; their xor partners are the
    // ciphertexts 2i-1 and 2i, one 32-byte load starting a block earlier.
#pragma GCC unroll 8
    for (int i = Registers - 1; i >= 1; i--) Store2(p + 32 * i, _mm256_xor_si256(x[i], Load2(p + 32 * i - 16)));
    __m256i first = _mm256_inserti128_si256(_mm256_castsi128_si256(previous),
                                            _mm_loadu_si128((const __m128i*)p), 1);
    Store2(p, _mm256_xor_si256(x[0], first));
    previous = last;
  }
  _mm_storeu_si128((__m128i*)chain, previous);
  if (blocks > 0) AesDecryptCbcNi(roundKeys, chain, p, blocks);
}

#else

bool VaesSupported() { return false; }

void AesDecryptCbcVaes(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  AesDecryptCbcNi(roundKeys, chain, data, blocks);
}

#endif
