/*
 * Encrypts archive entry data with AES in CBC mode, using lookup tables built once from the shared
 * AES S-box. SetEncryptKey or SetEncryptKeyRaw must run before EncryptBlocks, because that is
 * where the tables are built, the round keys expanded and the iv placed in chain. EncryptBlocks
 * then chains each block onto chain and leaves the last ciphertext there, so successive calls form
 * one CBC stream.
 */
#include "kaz/writer/entry_encrypt.h"
#include "support/byte_order.h"

#include <string.h>

#include "crypt/entry_cipher.h"
#include "platform/plat_random.h"
#include "support/memory.h"

namespace {

// encrypt[r][x]: the column MixColumns makes of Sbox[x] standing in row r,
// little-endian (byte i = row i); encrypt[r] is encrypt[0] rotated by 8r.
struct ForwardTables {
  uint32_t encrypt[4][256];
  bool built;
};
ForwardTables Forward;

// Multiplies by 2 in the AES field: shift left, then reduce with 0x1B when the top bit falls out.
inline uint8_t Times2(uint8_t b) { return (uint8_t)((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

void BuildForwardTables() {
  // Forward is a zero-initialised global, so the tables are built on the first call only.
  if (Forward.built) return;
  InitAesTables();
  for (int x = 0; x < 256; x++) {
    uint8_t s = AesTables.sbox[x];
    uint8_t s2 = Times2(s);
    // Row bytes are 2s, s, s, 3s (3s = 2s ^ s), the MixColumns column for a byte in row 0.
    uint32_t column = (uint32_t)s2 | (uint32_t)s << 8 | (uint32_t)s << 16 | (uint32_t)(s2 ^ s) << 24;
    for (int r = 0; r < 4; r++) Forward.encrypt[r][x] = r ? (column << (8 * r)) | (column >> (32 - 8 * r)) : column;
  }
  Forward.built = true;
}

// One block; output column c takes row r from input column c + r (ShiftRows).
void EncryptBlock(const AesRoundKeys rk, uint32_t s[4]) {
  const uint32_t(*t)[256] = Forward.encrypt;
  const uint8_t* sbox = AesTables.sbox;
  uint32_t s0 = s[0] ^ Load32LE(rk[0]), s1 = s[1] ^ Load32LE(rk[0] + 4), s2 = s[2] ^ Load32LE(rk[0] + 8),
           s3 = s[3] ^ Load32LE(rk[0] + 12);
  // Full rounds 1 to AesRounds-1 combine SubBytes, ShiftRows and MixColumns in one lookup per
  // byte; the last round has no MixColumns, so it goes through the bare S-box.
  for (int r = 1; r < AesRounds; r++) {
    const uint8_t* k = rk[r];
    uint32_t t0 = t[0][s0 & 0xFF] ^ t[1][(s1 >> 8) & 0xFF] ^ t[2][(s2 >> 16) & 0xFF] ^ t[3][s3 >> 24] ^ Load32LE(k);
    uint32_t t1 = t[0][s1 & 0xFF] ^ t[1][(s2 >> 8) & 0xFF] ^ t[2][(s3 >> 16) & 0xFF] ^ t[3][s0 >> 24] ^ Load32LE(k + 4);
    uint32_t t2 = t[0][s2 & 0xFF] ^ t[1][(s3 >> 8) & 0xFF] ^ t[2][(s0 >> 16) & 0xFF] ^ t[3][s1 >> 24] ^ Load32LE(k + 8);
    uint32_t t3 = t[0][s3 & 0xFF] ^ t[1][(s0 >> 8) & 0xFF] ^ t[2][(s1 >> 16) & 0xFF] ^ t[3][s2 >> 24] ^ Load32LE(k + 12);
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  const uint8_t* k = rk[AesRounds];
  s[0] = ((uint32_t)sbox[s0 & 0xFF] | (uint32_t)sbox[(s1 >> 8) & 0xFF] << 8 | (uint32_t)sbox[(s2 >> 16) & 0xFF] << 16 |
          (uint32_t)sbox[s3 >> 24] << 24) ^ Load32LE(k);
  s[1] = ((uint32_t)sbox[s1 & 0xFF] | (uint32_t)sbox[(s2 >> 8) & 0xFF] << 8 | (uint32_t)sbox[(s3 >> 16) & 0xFF] << 16 |
          (uint32_t)sbox[s0 >> 24] << 24) ^ Load32LE(k + 4);
  s[2] = ((uint32_t)sbox[s2 & 0xFF] | (uint32_t)sbox[(s3 >> 8) & 0xFF] << 8 | (uint32_t)sbox[(s0 >> 16) & 0xFF] << 16 |
          (uint32_t)sbox[s1 >> 24] << 24) ^ Load32LE(k + 8);
  s[3] = ((uint32_t)sbox[s3 & 0xFF] | (uint32_t)sbox[(s0 >> 8) & 0xFF] << 8 | (uint32_t)sbox[(s1 >> 16) & 0xFF] << 16 |
          (uint32_t)sbox[s2 >> 24] << 24) ^ Load32LE(k + 12);
}

}  // namespace

void SetEncryptKeyRaw(EntryEncryptor* e, const uint8_t key[16], const uint8_t iv[16]) {
  BuildForwardTables();
  AesExpandKey(key, e->roundKeys);
  memcpy(e->chain, iv, 16);
}

bool SetEncryptKey(EntryEncryptor* e, const char* password, const uint8_t* salt, bool protectInput) {
  // A null or empty password sets no key and leaves e untouched.
  if (!password || password[0] == 0) return false;
  // Through the reader's own SetKey, so that both sides share one
  // derivation and one cache.
  EntryCipher cipher;
  SetKey(&cipher, password, salt, protectInput, false);
  SetEncryptKeyRaw(e, cipher.key, cipher.iv);
  // The derived key and iv are already in e, so the local copy is wiped.
  WipeCipher(&cipher);
  return true;
}

int32_t EncryptBlocks(EntryEncryptor* e, uint8_t* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  // A trailing partial block is left as it is: length 40 encrypts 2 blocks and returns 32.
  int32_t blocks = length / 16;
  uint32_t s[4];
  for (int i = 0; i < 4; i++) s[i] = Load32LE(e->chain + 4 * i);
  for (int32_t b = 0; b < blocks; b++) {
    uint8_t* p = buffer + 16 * b;
    // CBC: each plaintext block is XORed with the previous ciphertext, or with the iv for the
    // first block.
    for (int i = 0; i < 4; i++) s[i] ^= Load32LE(p + 4 * i);
    EncryptBlock(e->roundKeys, s);
    for (int i = 0; i < 4; i++) Store32LE(p + 4 * i, s[i]);
  }
  // With no whole block, s still holds the loaded chain, so chain is unchanged.
  for (int i = 0; i < 4; i++) Store32LE(e->chain + 4 * i, s[i]);
  SecureWipe(s, sizeof s);
  return blocks * 16;
}

void WipeEncryptor(EntryEncryptor* e) { SecureWipe(e, sizeof *e); }

bool MakeSalt(uint8_t salt[8]) { return PlatRandomBytes(salt, 8); }
