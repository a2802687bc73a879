// SHA-1 (FIPS 180) for the key derivation, with the derivation's one
// peculiarity: the input protection mode.
//
// The compression function keeps its message schedule in a 16-word window
// W[t mod 16]. With protectInput false that window is the 64-byte block it
// was handed, so the block is left holding W64..W79 as little-endian words;
// with protectInput true the caller's bytes stay as they were. Sha1Update
// hands whole blocks of the caller's data straight to the compression
// function when it can (the block buffer is used for the rest), so with
// protectInput false those blocks of `data` are overwritten. No digest ever
// depends on the mode; a derivation that feeds the same buffer round after
// round does, once that buffer reaches 66 bytes.
#pragma once
#include <string.h>

#include "support/types.h"

struct Sha1Context {
  uint32_t state[5];  // H0..H4
  uint32_t count[2];  // message length in bits: low half, high half
  uint8_t buffer[64]; // bytes of the unfinished block
};

void Sha1Init(Sha1Context* ctx);
void Sha1Update(Sha1Context* ctx, uint8_t* data, size_t length, bool protectInput);
// The digest is the five state words H0..H4, not a byte string. Clears the
// context.
void Sha1Final(Sha1Context* ctx, uint32_t digest[5], bool protectInput);

// One compression of a 64-byte block into state, in each way of
// crypt_paths.h. Sha1BlockNi is callable only when ShaNiSupported().
typedef void (*Sha1BlockFunction)(uint32_t state[5], uint8_t* block, bool protectInput);
void Sha1BlockPlain(uint32_t state[5], uint8_t* block, bool protectInput);
bool ShaNiSupported();
void Sha1BlockNi(uint32_t state[5], uint8_t* block, bool protectInput);
// The one place that chooses the compression function (SelectSha1Path).
Sha1BlockFunction SelectedSha1Block();

// Sha1Update with the compression function chosen by the caller: a loop
// that updates many times looks the choice up once.
inline void Sha1UpdateWith(Sha1Context* ctx, uint8_t* data, size_t length, bool protectInput,
                           Sha1BlockFunction block) {
  if (length == 0) return;
  uint32_t j = (ctx->count[0] >> 3) & 63;  // bytes already in the buffer
  uint32_t low = ctx->count[0] + (uint32_t)(length << 3);
  if (low < ctx->count[0]) ctx->count[1]++;
  ctx->count[0] = low;
  ctx->count[1] += (uint32_t)(length >> 29);
  size_t offset = 0;
  if (j + length > 63) {
    offset = 64 - j;
    memcpy(ctx->buffer + j, data, offset);
    block(ctx->state, ctx->buffer, protectInput);
    for (; offset + 63 < length; offset += 64) block(ctx->state, data + offset, protectInput);
    j = 0;
  }
  memcpy(ctx->buffer + j, data + offset, length - offset);
}
