// AES-128 CBC decryption under a key derived from a password.
#pragma once
#include "support/types.h"

struct EntryCipher {
  int32_t mode = 0;
  uint8_t chain[16] = {};
  uint8_t roundKeys[11][16] = {};
  uint8_t key[16] = {};
  uint8_t iv[16] = {};
};

void InitAesTables();
// Derives (or takes from the key cache) the key for password and salt (8
// bytes or null). Does nothing for an empty password or with skip set.
void SetKey(EntryCipher* cipher, const char* password, const uint8_t* salt, bool protectInput,
            bool skip);
// Decrypts whole 16-byte blocks in place; returns the bytes decrypted.
int32_t DecryptBlocks(EntryCipher* cipher, uint8_t* buffer, int32_t length);
