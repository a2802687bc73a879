/*
 * Builds the AES-128 tables once, expands a key into the encryption schedule and turns it into the
 * equivalent inverse cipher's, and decrypts CBC blocks either through the tables or through the
 * processor routines picked by the path selection at the end. Per key, AesExpandKey then
 * AesInvertRoundKeys run once. AesTables and aesPath are process-wide state.
 */
#include "crypt/aes.h"
#include "support/byte_order.h"

#include <string.h>

#include "crypt/crypt_paths.h"
#include "crypt/entry_cipher.h"

AesTablesType AesTables;

namespace {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0x11B).
inline uint8_t Times2(uint8_t b) { return (uint8_t)((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

// Shift-and-add: each set bit of b adds the matching doubling of a, so Multiply(2, 3) adds 2, then
// 4, giving 6.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1, a = Times2(a))
    if (b & 1) product ^= a;
  return product;
}

inline uint8_t Rotl8(uint8_t b, int n) { return (uint8_t)((b << n) | (b >> (8 - n))); }
// n == 0 is split off because shifting a 32-bit value by 32 is undefined; the row-0 table below
// rotates by 0.
inline uint32_t Rotl32(uint32_t w, int n) { return n ? (w << n) | (w >> (32 - n)) : w; }

}  // namespace

void InitAesTables() {
  if (AesTables.sbox[0] != 0) return;
  // Powers of the generator 3 give the multiplicative inverses.
  uint8_t power[255], logarithm[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; i++) {
    power[i] = x;
    logarithm[x] = (uint8_t)i;
    // x ^= 2x multiplies x by 3, which visits every nonzero byte once in 255 steps, so logarithm
    // gets an entry for each of them.
    x ^= Times2(x);
  }
  uint8_t sbox[256];
  for (int i = 0; i < 256; i++) {
    // 3^(255 - log i) is the inverse of i; the % 255 sends i = 1 (log 0) to power[0] = 1. Zero has
    // no logarithm and maps to 0.
    uint8_t inverse = i ? power[(255 - logarithm[i]) % 255] : 0;
    uint8_t s = inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^ Rotl8(inverse, 3) ^ Rotl8(inverse, 4) ^ 0x63;
    sbox[i] = s;
    AesTables.invSbox[s] = (uint8_t)i;
  }
  uint8_t rc = 1;
  // Successive doublings run 0x01 up to 0x80, then Times2 gives 0x1B and 0x36, making ten
  // constants.
  for (int i = 0; i < AesRounds; i++, rc = Times2(rc)) AesTables.roundConstants[i] = rc;
  for (int i = 0; i < 256; i++) {
    uint8_t v = AesTables.invSbox[i];
    // Byte i is row i of the column InvMixColumns makes from v standing in row 0; rotating by 8r
    // bits gives the same for rows 1 to 3.
    uint32_t column = (uint32_t)Multiply(v, 0x0E) | (uint32_t)Multiply(v, 0x09) << 8 |
                      (uint32_t)Multiply(v, 0x0D) << 16 | (uint32_t)Multiply(v, 0x0B) << 24;
    for (int r = 0; r < 4; r++) AesTables.decrypt[r][i] = Rotl32(column, 8 * r);
  }
  // sbox[0] marks the tables as built, so it is written last.
  memcpy(AesTables.sbox + 1, sbox + 1, 255);
  AesTables.sbox[0] = sbox[0];
}

void AesExpandKey(const uint8_t key[16], AesRoundKeys roundKeys) {
  InitAesTables();
  const uint8_t* s = AesTables.sbox;
  memcpy(roundKeys[0], key, 16);
  uint8_t* w = roundKeys[0];  // the 44 words of the schedule, 4 bytes each
  for (int i = 4; i < 4 * (AesRounds + 1); i++) {
    const uint8_t* prev = w + 4 * (i - 1);
    uint8_t t[4] = {prev[0], prev[1], prev[2], prev[3]};
    if (i % 4 == 0) {
      uint8_t first = t[0];
      // Reading t one byte on does the word rotation together with the S-box; i from 4 to 40 in
      // steps of 4 uses constants 0 to 9.
      t[0] = (uint8_t)(s[t[1]] ^ AesTables.roundConstants[i / 4 - 1]);
      t[1] = s[t[2]];
      t[2] = s[t[3]];
      t[3] = s[first];
    }
    for (int b = 0; b < 4; b++) w[4 * i + b] = w[4 * (i - 4) + b] ^ t[b];
  }
}

// Rounds 0 and 10 stay plain xors in both ciphers. A second call would transform rounds 1 to 9
// again, so it runs exactly once after AesExpandKey.
void AesInvertRoundKeys(AesRoundKeys roundKeys) {
  InitAesTables();
  const uint8_t* s = AesTables.sbox;
  const uint32_t(*d)[256] = AesTables.decrypt;
  // decrypt[] holds InvMixColumns of InvSbox[x]; fed Sbox[b] it yields the
  // InvMixColumns of b alone.
  for (int r = 1; r < AesRounds; r++) {
    for (int c = 0; c < 4; c++) {
      uint8_t* b = roundKeys[r] + 4 * c;
      // Byte b in row r contributes d[r][Sbox[b]]; the four xored together give InvMixColumns of
      // the column, written back in row order.
      Store32LE(b, d[0][s[b[0]]] ^ d[1][s[b[1]]] ^ d[2][s[b[2]]] ^ d[3][s[b[3]]]);
    }
  }
}

void AesDecryptCbcTables(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  const uint32_t* d0 = AesTables.decrypt[0];
  const uint32_t* d1 = AesTables.decrypt[1];
  const uint32_t* d2 = AesTables.decrypt[2];
  const uint32_t* d3 = AesTables.decrypt[3];
  const uint8_t* inv = AesTables.invSbox;
  uint32_t v0 = Load32LE(chain), v1 = Load32LE(chain + 4), v2 = Load32LE(chain + 8), v3 = Load32LE(chain + 12);
  for (; blocks > 0; blocks--, data += 16) {
    // The ciphertext is kept before the in-place store overwrites it, as the xor partner of the
    // next block.
    uint32_t c0 = Load32LE(data), c1 = Load32LE(data + 4), c2 = Load32LE(data + 8), c3 = Load32LE(data + 12);
    const uint8_t* k = roundKeys[AesRounds];
    uint32_t s0 = c0 ^ Load32LE(k), s1 = c1 ^ Load32LE(k + 4), s2 = c2 ^ Load32LE(k + 8),
             s3 = c3 ^ Load32LE(k + 12);
    // Output column c takes row r from input column c - r (InvShiftRows).
    for (int r = AesRounds - 1; r >= 1; r--) {
      k = roundKeys[r];
      // Output column 0 takes row 1 from column 3, row 2 from column 2 and row 3 from column 1.
      uint32_t t0 = d0[s0 & 0xFF] ^ d1[(s3 >> 8) & 0xFF] ^ d2[(s2 >> 16) & 0xFF] ^ d3[s1 >> 24] ^ Load32LE(k);
      uint32_t t1 = d0[s1 & 0xFF] ^ d1[(s0 >> 8) & 0xFF] ^ d2[(s3 >> 16) & 0xFF] ^ d3[s2 >> 24] ^ Load32LE(k + 4);
      uint32_t t2 = d0[s2 & 0xFF] ^ d1[(s1 >> 8) & 0xFF] ^ d2[(s0 >> 16) & 0xFF] ^ d3[s3 >> 24] ^ Load32LE(k + 8);
      uint32_t t3 = d0[s3 & 0xFF] ^ d1[(s2 >> 8) & 0xFF] ^ d2[(s1 >> 16) & 0xFF] ^ d3[s0 >> 24] ^ Load32LE(k + 12);
      s0 = t0;
      s1 = t1;
      s2 = t2;
      s3 = t3;
    }
    k = roundKeys[0];
    // The last round has no InvMixColumns, so bare InvSbox bytes are reassembled before round key
    // 0.
    uint32_t p0 = ((uint32_t)inv[s0 & 0xFF] | (uint32_t)inv[(s3 >> 8) & 0xFF] << 8 |
                   (uint32_t)inv[(s2 >> 16) & 0xFF] << 16 | (uint32_t)inv[s1 >> 24] << 24) ^ Load32LE(k);
    uint32_t p1 = ((uint32_t)inv[s1 & 0xFF] | (uint32_t)inv[(s0 >> 8) & 0xFF] << 8 |
                   (uint32_t)inv[(s3 >> 16) & 0xFF] << 16 | (uint32_t)inv[s2 >> 24] << 24) ^ Load32LE(k + 4);
    uint32_t p2 = ((uint32_t)inv[s2 & 0xFF] | (uint32_t)inv[(s1 >> 8) & 0xFF] << 8 |
                   (uint32_t)inv[(s0 >> 16) & 0xFF] << 16 | (uint32_t)inv[s3 >> 24] << 24) ^ Load32LE(k + 8);
    uint32_t p3 = ((uint32_t)inv[s3 & 0xFF] | (uint32_t)inv[(s2 >> 8) & 0xFF] << 8 |
                   (uint32_t)inv[(s1 >> 16) & 0xFF] << 16 | (uint32_t)inv[s0 >> 24] << 24) ^ Load32LE(k + 12);
    Store32LE(data, p0 ^ v0);
    Store32LE(data + 4, p1 ^ v1);
    Store32LE(data + 8, p2 ^ v2);
    Store32LE(data + 12, p3 ^ v3);
    v0 = c0;
    v1 = c1;
    v2 = c2;
    v3 = c3;
  }
  // chain ends as the last ciphertext block so the next call continues the same stream; with zero
  // blocks it is written back unchanged.
  Store32LE(chain, v0);
  Store32LE(chain + 4, v1);
  Store32LE(chain + 8, v2);
  Store32LE(chain + 12, v3);
}

// The one place that chooses how blocks are decrypted.
static int aesPath = -1;

AesPath FastestAesPath() {
  if (VaesSupported()) return AesPath::Vaes;
  if (AesNiSupported()) return AesPath::AesNi;
  return AesPath::Tables;
}

AesPath SelectAesPath(AesPath path) {
  AesPath fastest = FastestAesPath();
  // A request above the fastest is lowered and a lower one kept: asking for Vaes where only AES-NI
  // exists stores and returns AesNi.
  if ((int)path > (int)fastest) path = fastest;
  aesPath = (int)path;
  return path;
}

AesPath SelectedAesPath() {
  // -1 means no choice yet; the first query fixes the fastest way unless SelectAesPath changes it.
  if (aesPath < 0) aesPath = (int)FastestAesPath();
  return (AesPath)aesPath;
}

void AesDecryptCbc(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  switch (SelectedAesPath()) {
    case AesPath::Vaes:
      AesDecryptCbcVaes(roundKeys, chain, data, blocks);
      break;
    case AesPath::AesNi:
      AesDecryptCbcNi(roundKeys, chain, data, blocks);
      break;
    default:
      // The table routine does not build the tables itself, so this way builds them first.
      InitAesTables();
      AesDecryptCbcTables(roundKeys, chain, data, blocks);
      break;
  }
}
