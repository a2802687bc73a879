#include "crypt/entry_cipher.h"

#include <string.h>

#include "crypt/sha1.h"
#include "support/code_pages.h"
#include "support/memory.h"

KeyCacheType KeyCache;

namespace {

enum : uint32_t {
#ifdef KAZ_FUZZ_KEY_ROUNDS
  // The fuzz build only: a derivation per salted input would take most of
  // each run.
  DerivationRounds = KAZ_FUZZ_KEY_ROUNDS,
#else
  DerivationRounds = 0x40000,
#endif
  IvStep = DerivationRounds / 16,    // one iv byte from every 0x4000th round
  PasswordLimit = PasswordSize - 1,  // bytes of a password, and UTF-16 units of its conversion
  SaltSize = 8,
};

// The password as SetKey sees it: cut at 127 bytes.
size_t PasswordLength(const char* password) {
  size_t n = 0;
  while (n < PasswordLimit && password[n] != 0) n++;
  return n;
}

bool SlotMatches(const KeyCacheEntry& slot, const char* password, size_t length, const uint8_t* salt,
                 bool protectInput) {
  if (memcmp(slot.password, password, length) != 0 || slot.password[length] != 0) return false;
  if (salt ? (slot.hasSalt != 1 || memcmp(slot.salt, salt, SaltSize) != 0) : slot.hasSalt != 0) return false;
  return slot.protectInput == (protectInput ? 1 : 0);
}

}  // namespace

void DeriveKey(const char* password, const uint8_t* salt, bool protectInput, uint8_t key[16], uint8_t iv[16]) {
  char narrow[PasswordSize];
  size_t length = PasswordLength(password);
  memcpy(narrow, password, length);
  narrow[length] = 0;
  // No code page makes more UTF-16 units than bytes, so 128 units hold the
  // conversion of 127 bytes.
  WChar wide[PasswordSize];
  if (!AnsiToWide(narrow, wide, PasswordSize)) wide[0] = 0;
  wide[PasswordLimit] = 0;

  // The units as little-endian pairs, then the salt.
  uint8_t input[2 * PasswordLimit + SaltSize];
  size_t inputLength = 0;
  for (size_t u = 0; wide[u] != 0; u++) {
    input[inputLength++] = (uint8_t)wide[u];
    input[inputLength++] = (uint8_t)(wide[u] >> 8);
  }
  if (salt) {
    memcpy(input + inputLength, salt, SaltSize);
    inputLength += SaltSize;
  }

  Sha1BlockFunction block = SelectedSha1Block();
  Sha1Context ctx;
  Sha1Init(&ctx);
  uint32_t digest[5];
  for (uint32_t i = 0; i < DerivationRounds; i++) {
    // With protectInput false a round may leave `input` altered for the
    // rounds after it (see sha1.h).
    Sha1UpdateWith(&ctx, input, inputLength, protectInput, block);
    uint8_t counter[3] = {(uint8_t)i, (uint8_t)(i >> 8), (uint8_t)(i >> 16)};
    Sha1UpdateWith(&ctx, counter, 3, protectInput, block);
    if (i % IvStep == 0) {
      Sha1Context copy = ctx;  // finalised aside; the running context goes on
      Sha1Final(&copy, digest, protectInput);
      iv[i / IvStep] = (uint8_t)digest[4];
    }
  }
  Sha1Final(&ctx, digest, protectInput);
  // H0..H3, each least significant byte first.
  for (int k = 0; k < 4; k++)
    for (int b = 0; b < 4; b++) key[4 * k + b] = (uint8_t)(digest[k] >> (8 * b));

  SecureWipe(narrow, sizeof narrow);
  SecureWipe(wide, sizeof wide);
  SecureWipe(input, sizeof input);
  SecureWipe(digest, sizeof digest);
}

void SetCipherKey(EntryCipher* cipher, const uint8_t key[16], const uint8_t iv[16]) {
  memcpy(cipher->key, key, 16);
  memcpy(cipher->iv, iv, 16);
  memcpy(cipher->chain, iv, 16);
  AesExpandKey(key, cipher->roundKeys);
  AesInvertRoundKeys(cipher->roundKeys);
}

void SetKey(EntryCipher* cipher, const char* password, const uint8_t* salt, bool protectInput, bool skip) {
  if (!password || password[0] == 0 || skip) return;
  size_t length = PasswordLength(password);
  for (const KeyCacheEntry& slot : KeyCache.entries) {
    if (SlotMatches(slot, password, length, salt, protectInput)) {
      SetCipherKey(cipher, slot.key, slot.iv);
      return;
    }
  }
  KeyCacheEntry& slot = KeyCache.entries[KeyCache.next % KeyCacheSlots];
  DeriveKey(password, salt, protectInput, slot.key, slot.iv);
  memset(slot.password, 0, sizeof slot.password);
  memcpy(slot.password, password, length);
  slot.hasSalt = salt ? 1 : 0;
  if (salt)
    memcpy(slot.salt, salt, SaltSize);
  else
    memset(slot.salt, 0, SaltSize);
  slot.protectInput = protectInput ? 1 : 0;
  KeyCache.next = (KeyCache.next + 1) % KeyCacheSlots;
  SetCipherKey(cipher, slot.key, slot.iv);
}

int32_t DecryptBlocks(EntryCipher* cipher, uint8_t* buffer, int32_t length) {
  if (!buffer || length <= 0) return 0;
  size_t blocks = (size_t)length / 16;
  AesDecryptCbc(cipher->roundKeys, cipher->chain, buffer, blocks);
  return (int32_t)(blocks * 16);
}

void WipeCipher(EntryCipher* cipher) { SecureWipe(cipher, sizeof *cipher); }

void WipeKeyCache() { SecureWipe(&KeyCache, sizeof KeyCache); }
