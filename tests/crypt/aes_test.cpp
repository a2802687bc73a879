// AES-128 decryption and DecryptBlocks: the published vectors in every way
// the processor offers, the CBC stream across calls, partial blocks, and
// the fast ways against the table-driven one on random keys and data.
#include <gtest/gtest.h>

#include <string.h>

#include <random>

#include "crypt/aes.h"
#include "crypt/entry_cipher.h"
#include "crypt_test_util.h"

namespace crypttest {
namespace {

struct CbcVector {
  const char* label;
  const char* key;
  const char* iv;
  const char* ciphertext;
  const char* plaintext;
};

// One block with a zero iv is the bare cipher.
const CbcVector Vectors[] = {
    {"FIPS-197 appendix C.1", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
     "69c4e0d86a7b0430d8cdb78070b4c55a", "00112233445566778899aabbccddeeff"},
    {"FIPS-197 appendix B", "2b7e151628aed2a6abf7158809cf4f3c", "00000000000000000000000000000000",
     "3925841d02dc09fbdc118597196a0b32", "3243f6a8885a308d313198a2e0370734"},
    {"SP 800-38A CBC-AES128", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7",
     "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710"},
};

EntryCipher CipherFor(const Bytes& key, const Bytes& iv) {
  EntryCipher cipher;
  SetCipherKey(&cipher, key.data(), iv.data());
  return cipher;
}

TEST(Aes, TablesAndKeyScheduleFollowFips197) {
  InitAesTables();
  EXPECT_EQ(AesTables.sbox[0x00], 0x63);
  EXPECT_EQ(AesTables.sbox[0x53], 0xED);
  EXPECT_EQ(AesTables.sbox[0xFF], 0x16);
  EXPECT_EQ(AesTables.invSbox[0x63], 0x00);
  EXPECT_EQ(AesTables.invSbox[0x00], 0x52);
  EXPECT_EQ(AesTables.roundConstants[9], 0x36);
  // The expansion example of appendix A.1: round keys 1 and 10.
  Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  AesRoundKeys rk;
  AesExpandKey(key.data(), rk);
  EXPECT_EQ(Bytes(rk[1], rk[1] + 16), FromHex("a0fafe17 88542cb1 23a33939 2a6c7605"));
  EXPECT_EQ(Bytes(rk[10], rk[10] + 16), FromHex("d014f9a8 c9ee2589 e13f0cc8 b6630ca6"));
  // The decryption schedule changes only the inner round keys.
  AesRoundKeys inverse;
  memcpy(inverse, rk, sizeof rk);
  AesInvertRoundKeys(inverse);
  EXPECT_EQ(memcmp(inverse[0], rk[0], 16), 0);
  EXPECT_EQ(memcmp(inverse[10], rk[10], 16), 0);
  EXPECT_NE(memcmp(inverse[5], rk[5], 16), 0);
}

TEST(Aes, PublishedVectorsDecryptInEveryWay) {
  FastestPathsAfterwards restore;
  for (AesPath path : AesPaths()) {
    SelectAesPath(path);
    for (const CbcVector& v : Vectors) {
      EntryCipher cipher = CipherFor(FromHex(v.key), FromHex(v.iv));
      Bytes data = FromHex(v.ciphertext);
      ASSERT_EQ(DecryptBlocks(&cipher, data.data(), (int32_t)data.size()), (int32_t)data.size());
      EXPECT_EQ(data, FromHex(v.plaintext)) << v.label << ", " << PathName(path);
      Bytes ciphertext = FromHex(v.ciphertext);
      EXPECT_EQ(Bytes(cipher.chain, cipher.chain + 16), Bytes(ciphertext.end() - 16, ciphertext.end()))
          << "the last ciphertext block chains on; " << v.label << ", " << PathName(path);
    }
  }
}

// The CBC stream does not care how it is cut into calls; a partial block
// at the end of a call is left alone and does not advance the chain.
TEST(DecryptBlocks, ContinuesTheStreamAcrossCalls) {
  const CbcVector& v = Vectors[2];
  const Bytes plaintext = FromHex(v.plaintext);
  struct Cut {
    const char* label;
    std::vector<int32_t> lengths;  // passed in turn, each on the bytes after the last decrypted ones
    std::vector<int32_t> returned;
  };
  const Cut cuts[] = {
      {"32 then 16 as one call on 48", {32, 16}, {32, 16}},
      {"block by block", {16, 16, 16, 16}, {16, 16, 16, 16}},
      {"20 decrypts 16, the next call starts at the block it left", {20, 48}, {16, 48}},
      {"a partial block alone decrypts nothing", {15, 64}, {0, 64}},
      {"nothing, then all", {0, 64}, {0, 64}},
  };
  FastestPathsAfterwards restore;
  for (AesPath path : AesPaths()) {
    SelectAesPath(path);
    for (const Cut& cut : cuts) {
      EntryCipher cipher = CipherFor(FromHex(v.key), FromHex(v.iv));
      Bytes data = FromHex(v.ciphertext);
      const Bytes original = data;
      size_t at = 0;
      for (size_t i = 0; i < cut.lengths.size(); i++) {
        int32_t got = DecryptBlocks(&cipher, data.data() + at, cut.lengths[i]);
        ASSERT_EQ(got, cut.returned[i]) << cut.label << ", " << PathName(path);
        // Bytes past the whole blocks are untouched.
        for (size_t k = at + got; k < at + (size_t)cut.lengths[i]; k++)
          ASSERT_EQ(data[k], original[k]) << cut.label << ": byte " << k;
        at += got;
      }
      Bytes want(plaintext.begin(), plaintext.begin() + at);
      want.insert(want.end(), original.begin() + at, original.end());
      EXPECT_EQ(data, want) << cut.label << ", " << PathName(path);
    }
  }
}

TEST(DecryptBlocks, NothingToDoLeavesBufferAndChainAlone) {
  const CbcVector& v = Vectors[2];
  EntryCipher cipher = CipherFor(FromHex(v.key), FromHex(v.iv));
  Bytes data = FromHex(v.ciphertext);
  const Bytes original = data;
  EXPECT_EQ(DecryptBlocks(&cipher, nullptr, 64), 0);
  EXPECT_EQ(DecryptBlocks(&cipher, data.data(), 0), 0);
  EXPECT_EQ(DecryptBlocks(&cipher, data.data(), -16), 0);
  EXPECT_EQ(DecryptBlocks(&cipher, data.data(), INT32_MIN), 0);
  EXPECT_EQ(data, original);
  EXPECT_EQ(Bytes(cipher.chain, cipher.chain + 16), FromHex(v.iv));
}

// Random keys, data and cuts: every fast way gives the table-driven way's
// bytes and chain. Lengths run past several 16-block groups, and the cuts
// start groups at every block offset.
TEST(DecryptBlocks, FastWaysMatchTheTables) {
  FastestPathsAfterwards restore;
  std::mt19937 rng(2024);
  for (int round = 0; round < 60; round++) {
    Bytes key(16), iv(16);
    for (auto& b : key) b = (uint8_t)rng();
    for (auto& b : iv) b = (uint8_t)rng();
    Bytes data(rng() % 1200);
    for (auto& b : data) b = (uint8_t)rng();
    std::vector<int32_t> cuts;
    for (size_t left = data.size(); left > 0;) {
      size_t n = rng() % 2 ? rng() % 600 : rng() % 40;  // long runs and short, aligned or not
      if (n > left) n = left;
      cuts.push_back((int32_t)n);
      left -= n;
    }
    Bytes want;
    Bytes wantChain;
    for (AesPath path : AesPaths()) {
      SelectAesPath(path);
      EntryCipher cipher = CipherFor(key, iv);
      Bytes out = data;
      size_t at = 0;
      for (int32_t n : cuts) at += (size_t)DecryptBlocks(&cipher, out.data() + at, n);
      if (path == AesPath::Tables) {
        want = out;
        wantChain.assign(cipher.chain, cipher.chain + 16);
        continue;
      }
      ASSERT_EQ(out, want) << PathName(path) << ", round " << round;
      ASSERT_EQ(Bytes(cipher.chain, cipher.chain + 16), wantChain) << PathName(path) << ", round " << round;
    }
  }
}

TEST(DecryptBlocks, WipeCipherClearsEveryKeyByte) {
  const CbcVector& v = Vectors[2];
  EntryCipher cipher = CipherFor(FromHex(v.key), FromHex(v.iv));
  WipeCipher(&cipher);
  const uint8_t* bytes = (const uint8_t*)&cipher;
  for (size_t i = 0; i < sizeof cipher; i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
}  // namespace crypttest
