// AES-128 CBC decryption of entries and block headers under a key derived
// from the password and an optional 8-byte salt by 262,144 rounds of SHA-1.
// A derivation costs milliseconds and every encrypted header and entry asks
// for one, so the last four are kept in a process-wide cache.
//
// A wrong password is not detected here: it yields wrong plaintext, which
// the callers' checksums catch.
#pragma once
#include "crypt/aes.h"
#include "support/types.h"

// One per use (the data pipe's packed data, the reader's headers); owned by
// value.
struct EntryCipher {
  AesRoundKeys roundKeys = {};  // the equivalent inverse cipher's (see aes.h)
  // The last ciphertext block consumed, so that consecutive DecryptBlocks
  // calls continue one CBC stream; the iv after SetKey.
  uint8_t chain[16] = {};
  uint8_t key[16] = {};  // as last derived or taken from the cache
  uint8_t iv[16] = {};
};

struct KeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[PasswordSize];  // as given to SetKey, NUL-terminated; the rest zeros
  uint8_t hasSalt;
  uint8_t salt[8];              // meaningful only with hasSalt
  uint8_t protectInput;         // the SHA-1 input mode of the derivation
};

enum : uint32_t { KeyCacheSlots = 4 };

// Zero-initialised; slots are overwritten round robin, oldest first. A slot
// with an empty password never matches (SetKey derives nothing for one).
struct KeyCacheType {
  KeyCacheEntry entries[KeyCacheSlots];
  uint32_t next;  // slot of the next insertion
};
extern KeyCacheType KeyCache;

// Builds the AES tables; does nothing once they exist.
void InitAesTables();

// Takes key and iv for password and salt (8 bytes, or null for none) from
// the cache or derives them, and sets the cipher to decrypt a new CBC stream
// with them. With an empty password or skip set it does nothing at all: the
// cipher keeps whatever state it had. A password longer than 127 bytes
// counts as its first 127.
void SetKey(EntryCipher* cipher, const char* password, const uint8_t* salt, bool protectInput, bool skip);

// Decrypts length / 16 whole blocks in place and returns their byte count;
// a trailing partial block is left untouched. Null buffer or a length of 0
// or less: returns 0.
int32_t DecryptBlocks(EntryCipher* cipher, uint8_t* buffer, int32_t length);

// The derivation itself, without the cache: key and iv for password and
// salt (or null).
void DeriveKey(const char* password, const uint8_t* salt, bool protectInput, uint8_t key[16], uint8_t iv[16]);

// Sets the cipher from a key and iv already known (the last step of SetKey).
void SetCipherKey(EntryCipher* cipher, const uint8_t key[16], const uint8_t iv[16]);

// Overwrite keys, round keys, chain and the remembered passwords with zeros.
void WipeCipher(EntryCipher* cipher);
void WipeKeyCache();
