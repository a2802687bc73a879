/*
 * Computes SHA-1: Sha1Init sets the state, updates feed 64-byte blocks to the block function
 * SelectedSha1Block picks, and Sha1Final pads, compresses and wipes the context. With protectInput
 * false the plain compression writes its last schedule window over the block it was given, so the
 * caller's bytes change. sha1Path holds the process-wide choice of way.
 */
#include "crypt/sha1.h"
#include "support/byte_order.h"

#include "crypt/crypt_paths.h"
#include "support/memory.h"

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void Sha1Init(Sha1Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xEFCDAB89;
  ctx->state[2] = 0x98BADCFE;
  ctx->state[3] = 0x10325476;
  ctx->state[4] = 0xC3D2E1F0;
  // count is the message length in bits, count[0] the low word and count[1] the high.
  ctx->count[0] = 0;
  ctx->count[1] = 0;
}

namespace {

struct Working {
  uint32_t a, b, c, d, e;
};

inline void Round(Working& v, uint32_t f, uint32_t k, uint32_t wt) {
  uint32_t next = Rol(v.a, 5) + f + v.e + k + wt;
  v.e = v.d;
  v.d = v.c;
  v.c = Rol(v.b, 30);
  v.b = v.a;
  v.a = next;
}

// W[t] for t >= 16, written over W[t - 16] in the 16-word window.
inline uint32_t Schedule(uint32_t* w, int t) {
  // The indexes are t-3, t-8, t-14 and t-16 modulo 16; for t = 16 they read 13, 8, 2 and 0.
  return w[t & 15] = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
}

inline uint32_t Choose(const Working& v) { return (v.b & v.c) | (~v.b & v.d); }
inline uint32_t Parity(const Working& v) { return v.b ^ v.c ^ v.d; }
inline uint32_t Majority(const Working& v) { return (v.b & v.c) | (v.b & v.d) | (v.c & v.d); }

}  // namespace

void Sha1BlockPlain(uint32_t state[5], uint8_t* block, bool protectInput) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = Load32BE(block + 4 * i);
  Working v = {state[0], state[1], state[2], state[3], state[4]};
  for (int t = 0; t < 16; t++) Round(v, Choose(v), 0x5A827999u, w[t]);
  for (int t = 16; t < 20; t++) Round(v, Choose(v), 0x5A827999u, Schedule(w, t));
  for (int t = 20; t < 40; t++) Round(v, Parity(v), 0x6ED9EBA1u, Schedule(w, t));
  for (int t = 40; t < 60; t++) Round(v, Majority(v), 0x8F1BBCDCu, Schedule(w, t));
  for (int t = 60; t < 80; t++) Round(v, Parity(v), 0xCA62C1D6u, Schedule(w, t));
  state[0] += v.a;
  state[1] += v.b;
  state[2] += v.c;
  state[3] += v.d;
  state[4] += v.e;
  if (!protectInput)
    for (int i = 0; i < 16; i++) Store32LE(block + 4 * i, w[i]);
  // The window held message bytes: password material during a derivation.
  SecureWipe(w, sizeof w);
}

void Sha1Update(Sha1Context* ctx, uint8_t* data, size_t length, bool protectInput) {
  Sha1UpdateWith(ctx, data, length, protectInput, SelectedSha1Block());
}

// The padding (0x80, zeros up to 56 bytes into the block, the bit count
// most significant byte first) written into the buffer at once: the same
// blocks reach the compression function as when fed a byte at a time.
void Sha1Final(Sha1Context* ctx, uint32_t digest[5], bool protectInput) {
  Sha1BlockFunction block = SelectedSha1Block();
  uint32_t high = ctx->count[1], low = ctx->count[0];
  // j counts the buffered bytes: after 60, the 0x80 goes at 60 and j = 61 > 56, so a zero-filled
  // block is compressed and the length goes in a second one; after 55, the 0x80 ends exactly at
  // 56.
  uint32_t j = (low >> 3) & 63;
  ctx->buffer[j++] = 0x80;
  if (j > 56) {
    memset(ctx->buffer + j, 0, 64 - j);
    block(ctx->state, ctx->buffer, protectInput);
    j = 0;
  }
  memset(ctx->buffer + j, 0, 56 - j);
  for (int i = 0; i < 4; i++) {
    ctx->buffer[56 + i] = (uint8_t)(high >> (24 - 8 * i));
    ctx->buffer[60 + i] = (uint8_t)(low >> (24 - 8 * i));
  }
  block(ctx->state, ctx->buffer, protectInput);
  for (int i = 0; i < 5; i++) digest[i] = ctx->state[i];
  // Once wiped, the context needs Sha1Init again; DeriveKey finalises a copy to keep its running
  // hash.
  SecureWipe(ctx, sizeof *ctx);
}

static int sha1Path = -1;

Sha1Path FastestSha1Path() { return ShaNiSupported() ? Sha1Path::ShaNi : Sha1Path::Plain; }

Sha1Path SelectSha1Path(Sha1Path path) {
  Sha1Path fastest = FastestSha1Path();
  // ShaNi asked for on a processor without the SHA instructions becomes Plain.
  if ((int)path > (int)fastest) path = fastest;
  sha1Path = (int)path;
  return path;
}

Sha1Path SelectedSha1Path() {
  // -1 means not chosen yet; the first query fixes the fastest way.
  if (sha1Path < 0) sha1Path = (int)FastestSha1Path();
  return (Sha1Path)sha1Path;
}

Sha1BlockFunction SelectedSha1Block() {
  return SelectedSha1Path() == Sha1Path::ShaNi ? Sha1BlockNi : Sha1BlockPlain;
}
