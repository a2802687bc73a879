// Encryption of packed data for the archiver's -p switch: the installer's
// key derivation and key cache (crypt/entry_cipher.h), then AES-128 in CBC
// mode forwards, which the installer itself never needs and so does not
// carry. Whatever this encrypts, DecryptBlocks under SetKey with the same
// password, salt and mode decrypts.
#pragma once
#include <stdint.h>

#include "crypt/aes.h"

struct EntryEncryptor {
  AesRoundKeys roundKeys;  // the FIPS-197 encryption schedule
  uint8_t chain[16];       // the last ciphertext block written; the iv at first
};

// Key and iv as SetKey gives them to the reader for the same password, salt
// (8 bytes or null) and input mode. False for an empty password.
bool SetEncryptKey(EntryEncryptor* e, const char* password, const uint8_t* salt, bool protectInput);
void SetEncryptKeyRaw(EntryEncryptor* e, const uint8_t key[16], const uint8_t iv[16]);

// Encrypts length / 16 whole blocks in place and returns their byte count,
// continuing one CBC stream across calls. The caller pads the data to a
// multiple of 16 (the reader decrypts whole blocks and the entry's size
// says where the data ends).
int32_t EncryptBlocks(EntryEncryptor* e, uint8_t* buffer, int32_t length);

void WipeEncryptor(EntryEncryptor* e);

// A fresh salt from the system's random source; false when it failed.
bool MakeSalt(uint8_t salt[8]);
