// The cipher against OpenSSL in the same run.
//   aes128cbc_decrypt: AES-128-CBC decryption in place of a 64 KiB buffer
//     (in cache, as the data pipe's reads are), ours through DecryptBlocks,
//     the peer through EVP_DecryptUpdate; GB/s = 10^9 bytes per second.
//   kdf: one key derivation for an 8-character password with a salt (the
//     common case), ours through DeriveKey (no cache), the peer the same
//     262,144 rounds of two SHA1_Update calls each plus the 16 finalised
//     copies for the iv; derivations per second.
// Both results are first checked against each other. Best of several runs,
// taking turns, in CPU time of the thread. Also printed: the other ways of
// crypt_paths.h, for what older processors and 32-bit builds get.
#include <stdio.h>
#include <string.h>

#include <random>
#include <vector>

#include "bench_util.h"
#include "crypt/crypt_paths.h"
#include "crypt/entry_cipher.h"

#ifndef KAZ_HAVE_OPENSSL
int main() {
  printf("crypt_bench: OpenSSL, the peer, was not found at build time; nothing measured\n");
  return 0;
}
#else
#define OPENSSL_SUPPRESS_DEPRECATED  // SHA1_Update: the leanest SHA-1 it has
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace {

using bench::Bytes;

const int Runs = 9;
volatile uint8_t sink;

template <typename F>
double Seconds(F run) {
  double start = bench::ThreadSeconds();
  run();
  return bench::ThreadSeconds() - start;
}

const char* PathName(AesPath p) {
  return p == AesPath::Vaes ? "256-bit AES instructions" : p == AesPath::AesNi ? "AES instructions" : "tables";
}
const char* PathName(Sha1Path p) { return p == Sha1Path::ShaNi ? "SHA instructions" : "plain"; }

struct AesBench {
  uint8_t key[16], iv[16];
  Bytes data;
  EVP_CIPHER_CTX* peer = EVP_CIPHER_CTX_new();
  EntryCipher ours;

  explicit AesBench(size_t size) : data(size) {
    std::mt19937 rng(5);
    for (auto& b : key) b = (uint8_t)rng();
    for (auto& b : iv) b = (uint8_t)rng();
    for (auto& b : data) b = (uint8_t)rng();
    SetCipherKey(&ours, key, iv);
    EVP_DecryptInit_ex(peer, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(peer, 0);
  }
  ~AesBench() { EVP_CIPHER_CTX_free(peer); }

  void runOurs(int repeat) {
    for (int i = 0; i < repeat; i++) DecryptBlocks(&ours, data.data(), (int32_t)data.size());
    sink = data[0];
  }
  void runPeer(int repeat) {
    int n;
    for (int i = 0; i < repeat; i++) EVP_DecryptUpdate(peer, data.data(), &n, data.data(), (int)data.size());
    sink = data[0];
  }
  // Both decrypt the same ciphertext to the same plaintext.
  bool agree() {
    Bytes a = data, b = data;
    EntryCipher c;
    SetCipherKey(&c, key, iv);
    DecryptBlocks(&c, a.data(), (int32_t)a.size());
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(p, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(p, 0);
    int n = 0;
    EVP_DecryptUpdate(p, b.data(), &n, b.data(), (int)b.size());
    EVP_CIPHER_CTX_free(p);
    return a == b;
  }
};

// The derivation's byte stream, hashed by OpenSSL: key and iv exactly as
// DeriveKey makes them while the input mode does not matter (under 66 bytes).
void PeerDerive(const uint8_t* input, size_t length, uint8_t key[16], uint8_t iv[16]) {
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  for (uint32_t i = 0; i < 0x40000; i++) {
    SHA1_Update(&ctx, input, length);
    uint8_t counter[3] = {(uint8_t)i, (uint8_t)(i >> 8), (uint8_t)(i >> 16)};
    SHA1_Update(&ctx, counter, 3);
    if (i % 0x4000 == 0) {
      SHA_CTX aside = ctx;
      uint8_t digest[20];
      SHA1_Final(digest, &aside);
      iv[i / 0x4000] = digest[19];
    }
  }
  uint8_t digest[20];
  SHA1_Final(digest, &ctx);
  for (int k = 0; k < 16; k++) key[k] = digest[(k & ~3) + 3 - (k & 3)];
}

void MeasureAes() {
  AesBench b(64 * 1024);
  if (!b.agree()) {
    printf("MISMATCH aes128cbc_decrypt\n");
    exit(1);
  }
  const int repeat = 2048;  // 128 MiB per run
  const double bytes = (double)b.data.size() * repeat;
  double ours = 0, peer = 0;
  for (int r = 0; r < Runs; r++) {
    double o = bytes / Seconds([&] { b.runOurs(repeat); }) / 1e9;
    double p = bytes / Seconds([&] { b.runPeer(repeat); }) / 1e9;
    if (o > ours) ours = o;
    if (p > peer) peer = p;
  }
  AesPath fastest = SelectedAesPath();
  for (int p = (int)fastest - 1; p >= 0; p--) {
    SelectAesPath((AesPath)p);
    double best = 0;
    int fewer = p == 0 ? repeat / 16 : repeat;
    for (int r = 0; r < 5; r++) {
      double rate = (double)b.data.size() * fewer / Seconds([&] { b.runOurs(fewer); }) / 1e9;
      if (rate > best) best = rate;
    }
    printf("aes128cbc_decrypt by %s: %.2f GB/s\n", PathName((AesPath)p), best);
  }
  SelectAesPath(fastest);
  printf("RESULT aes128cbc_decrypt ours=%.2f peer=%.2f ratio=%.2f (GB/s, 64 KiB in place; ours by %s, peer %s)\n",
         ours, peer, ours / peer, PathName(fastest), OpenSSL_version(OPENSSL_VERSION));
}

void MeasureKdf() {
  const char* password = "Pass1234";
  const uint8_t salt[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  uint8_t input[24];  // the password as UTF-16LE, then the salt
  for (int i = 0; i < 8; i++) {
    input[2 * i] = (uint8_t)password[i];
    input[2 * i + 1] = 0;
  }
  memcpy(input + 16, salt, 8);

  uint8_t oursKey[16], oursIv[16], peerKey[16], peerIv[16];
  DeriveKey(password, salt, true, oursKey, oursIv);
  PeerDerive(input, sizeof input, peerKey, peerIv);
  if (memcmp(oursKey, peerKey, 16) != 0 || memcmp(oursIv, peerIv, 16) != 0) {
    printf("MISMATCH kdf\n");
    exit(1);
  }
  double ours = 0, peer = 0;
  for (int r = 0; r < Runs; r++) {
    double o = 1 / Seconds([&] { DeriveKey(password, salt, true, oursKey, oursIv); });
    double p = 1 / Seconds([&] { PeerDerive(input, sizeof input, peerKey, peerIv); });
    if (o > ours) ours = o;
    if (p > peer) peer = p;
  }
  Sha1Path fastest = SelectedSha1Path();
  if (fastest != Sha1Path::Plain) {
    SelectSha1Path(Sha1Path::Plain);
    double best = 0;
    for (int r = 0; r < 5; r++) {
      double rate = 1 / Seconds([&] { DeriveKey(password, salt, true, oursKey, oursIv); });
      if (rate > best) best = rate;
    }
    SelectSha1Path(fastest);
    printf("kdf by %s: %.1f derivations/s\n", PathName(Sha1Path::Plain), best);
  }
  printf("RESULT kdf ours=%.1f peer=%.1f ratio=%.2f (derivations/s, 8 characters and a salt; ours by %s)\n", ours,
         peer, ours / peer, PathName(fastest));
}

}  // namespace

int main() {
  InitAesTables();
  MeasureAes();
  MeasureKdf();
  return 0;
}
#endif
