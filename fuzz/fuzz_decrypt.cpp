// Derives keys from arbitrary passwords and salts and decrypts arbitrary
// data in pieces of arbitrary length, through the key cache as the pipe
// and the reader use it. The fuzz build derives with few rounds (see
// KAZ_FUZZ_KEY_ROUNDS). The input:
//   byte 0      bit 0 a salt, bit 1 the protected-input derivation, bit 2
//               skip (the cipher keeps its state), bits 3..7 how the rest
//               is cut: the first piece's length is that many bytes
//   byte 1      the password's length L (longer than 127 counts as 127)
//   then        8 bytes of salt, L bytes of password (cut at the end of the
//               input), and the data, decrypted in two pieces
// The decrypted bytes do not matter; nothing may be read or written
// outside the buffers, and a password longer than the limit must not be
// read past it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "crypt/entry_cipher.h"

namespace {
const size_t MaxData = 1 << 16;
uint8_t Buffer[MaxData];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  static bool ready = false;
  if (!ready) {
    InitAesTables();
    ready = true;
  }
  uint8_t mode = data[0];
  size_t passwordLength = data[1];
  const uint8_t* salt = data + 2;
  size_t at = 10;
  if (passwordLength > size - at) passwordLength = size - at;
  // The password as the prompts hand it over: NUL-terminated, in a
  // buffer of PasswordSize, possibly longer than the limit.
  char password[PasswordSize + 64];
  memset(password, 0, sizeof password);
  memcpy(password, data + at, passwordLength < sizeof password - 1 ? passwordLength : sizeof password - 1);
  at += passwordLength;

  static EntryCipher cipher;
  SetKey(&cipher, password, (mode & 1) ? salt : nullptr, (mode & 2) != 0, (mode & 4) != 0);
  size_t length = size - at < MaxData ? size - at : MaxData;
  memcpy(Buffer, data + at, length);
  size_t first = (size_t)(mode >> 3);
  if (first > length) first = length;
  size_t done = (size_t)DecryptBlocks(&cipher, Buffer, (int32_t)first);
  DecryptBlocks(&cipher, Buffer + done, (int32_t)(length - done));
  return 0;
}
