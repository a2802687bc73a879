// AES-128 (FIPS-197) as the cipher needs it: the tables, the key schedule,
// and CBC decryption over whole 16-byte blocks in each of the ways of
// crypt_paths.h.
//
// Blocks, keys and round keys are byte strings in the standard order (state
// column c = bytes 4c..4c+3). Decryption uses the equivalent inverse cipher:
// round keys 1 to 9 pass through InvMixColumns once at key set-up, so that
// every round is InvSubBytes+InvShiftRows+InvMixColumns followed by a plain
// xor. That is also the form the processor's AES decryption instructions
// expect, so every way shares one set of round keys.
#pragma once
#include "support/types.h"

struct AesTablesType {
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint8_t roundConstants[10];
  // decrypt[r][x]: the column InvMixColumns makes of InvSbox[x] standing in
  // row r, as a little-endian word (byte i = row i). decrypt[r] is
  // decrypt[0] rotated left by 8r bits.
  uint32_t decrypt[4][256];
};
// Filled by InitAesTables (entry_cipher.h); sbox[0] is 0x63 once filled.
extern AesTablesType AesTables;

enum : int { AesRounds = 10, AesBlockSize = 16 };
typedef uint8_t AesRoundKeys[AesRounds + 1][AesBlockSize];

// The FIPS-197 key expansion of a 4-word key (the encryption schedule).
void AesExpandKey(const uint8_t key[16], AesRoundKeys roundKeys);
// Turns an encryption schedule into the equivalent inverse cipher's.
void AesInvertRoundKeys(AesRoundKeys roundKeys);

// CBC decryption of `blocks` blocks in place under decryption round keys;
// chain holds the previous ciphertext block before and after. Takes the way
// selected in crypt_paths.h.
void AesDecryptCbc(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);
// The table-driven way; needs InitAesTables() first.
void AesDecryptCbcTables(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);
// The same with the processor's instructions; callable only when
// AesNiSupported() / VaesSupported().
bool AesNiSupported();
bool VaesSupported();
void AesDecryptCbcNi(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);
void AesDecryptCbcVaes(const AesRoundKeys roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);
