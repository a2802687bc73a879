// PLACEHOLDER until the cipher lands: no key is derived and nothing is
// decrypted. Encrypted headers and entries therefore fail their checksums
// (message 112) instead of being read. Replace this file with the real
// key derivation and AES-128 CBC decryption.
#include "crypt/entry_cipher.h"

void InitAesTables() {}

void SetKey(EntryCipher* cipher, const char* password, const uint8_t* salt, bool protectInput, bool skip) {
  (void)cipher;
  (void)password;
  (void)salt;
  (void)protectInput;
  (void)skip;
}

int32_t DecryptBlocks(EntryCipher* cipher, uint8_t* buffer, int32_t length) {
  (void)cipher;
  (void)buffer;
  (void)length;
  return 0;
}
