// Key derivation and the key cache: key and iv against the SHA-1 of the
// whole derivation stream, the length at which the input mode starts to
// matter, the cache's matching and round-robin replacement, and SetKey's
// do-nothing cases.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "crypt/entry_cipher.h"
#include "crypt/sha1.h"
#include "crypt_test_util.h"

namespace crypttest {
namespace {

struct Derived {
  Bytes key, iv;
  bool operator==(const Derived& o) const { return key == o.key && iv == o.iv; }
  bool operator!=(const Derived& o) const { return !(*this == o); }
};

void PrintTo(const Derived& d, std::ostream* os) {
  static const char digits[] = "0123456789abcdef";
  *os << "key ";
  for (uint8_t b : d.key) *os << digits[b >> 4] << digits[b & 15];
  *os << " iv ";
  for (uint8_t b : d.iv) *os << digits[b >> 4] << digits[b & 15];
}

Derived Derive(const std::string& password, const uint8_t* salt, bool protect) {
  Derived d{Bytes(16), Bytes(16)};
  DeriveKey(password.c_str(), salt, protect, d.key.data(), d.iv.data());
  return d;
}

Derived FromCipher(const EntryCipher& c) { return Derived{Bytes(c.key, c.key + 16), Bytes(c.iv, c.iv + 16)}; }

const uint8_t SaltA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t SaltB[8] = {1, 2, 3, 4, 5, 6, 7, 9};

// A password of n ASCII letters: n UTF-16 units.
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += (char)('a' + i % 26);
  return s;
}

// The derivation hashes one stream: (password as UTF-16LE, salt, 3-byte
// round number) for 262,144 rounds. Hashed here in large pieces, the key is
// H0..H3 of its digest, each word least significant byte first, and iv byte
// k the low byte of H4 of the digest of the first 0x4000 * k + 1 rounds.
TEST(KeyDerivation, KeyAndIvComeFromTheDigestsOfTheStream) {
  struct Case {
    const char* label;
    std::string password;
    const uint8_t* salt;
  };
  const Case cases[] = {{"with salt", "pw", SaltA}, {"without salt", "Secret 9", nullptr}};
  FastestPathsAfterwards restore;
  for (const Case& c : cases) {
    Bytes unit;
    for (char ch : c.password) {
      unit.push_back((uint8_t)ch);
      unit.push_back(0);
    }
    if (c.salt) unit.insert(unit.end(), c.salt, c.salt + 8);
    Bytes stream;
    for (uint32_t i = 0; i < 0x40000; i++) {
      stream.insert(stream.end(), unit.begin(), unit.end());
      stream.push_back((uint8_t)i);
      stream.push_back((uint8_t)(i >> 8));
      stream.push_back((uint8_t)(i >> 16));
    }
    const size_t round = unit.size() + 3;
    Derived want{Bytes(), Bytes(16)};
    Sha1Context ctx;
    Sha1Init(&ctx);
    size_t done = 0;
    uint32_t digest[5];
    for (int k = 0; k < 16; k++) {
      size_t end = (0x4000 * (size_t)k + 1) * round;
      Sha1Update(&ctx, stream.data() + done, end - done, true);
      done = end;
      Sha1Context aside = ctx;
      Sha1Final(&aside, digest, true);
      want.iv[k] = (uint8_t)digest[4];
    }
    Sha1Update(&ctx, stream.data() + done, stream.size() - done, true);
    Sha1Final(&ctx, digest, true);
    Bytes standardOrder;
    for (int k = 0; k < 4; k++)
      for (int b = 0; b < 4; b++) {
        want.key.push_back((uint8_t)(digest[k] >> (8 * b)));
        standardOrder.push_back((uint8_t)(digest[k] >> (24 - 8 * b)));
      }
    for (Sha1Path path : Sha1Paths()) {
      SelectSha1Path(path);
      for (bool protect : {true, false}) {
        Derived got = Derive(c.password, c.salt, protect);
        EXPECT_EQ(got, want) << c.label << ", protectInput " << protect << ", " << PathName(path);
        EXPECT_NE(got.key, standardOrder) << "each 4-byte group is reversed";
      }
    }
  }
}

// With protectInput false a round that hands 64 bytes of the password
// buffer straight to the compression function alters it for later rounds;
// that needs a buffer of at least 66 bytes.
TEST(KeyDerivation, InputModeMattersFrom66BytesOn) {
  struct Case {
    size_t units;
    bool salt;
    bool modesAgree;
  };
  const Case cases[] = {{28, true, true}, {29, true, false}, {32, false, true}, {33, false, false}};
  for (const Case& c : cases) {
    std::string password = Letters(c.units);
    const uint8_t* salt = c.salt ? SaltA : nullptr;
    bool agree = Derive(password, salt, true) == Derive(password, salt, false);
    EXPECT_EQ(agree, c.modesAgree) << c.units << " units " << (c.salt ? "with" : "without") << " salt";
  }
}

// The instruction way and the plain way derive the same where the
// unprotected mode alters the buffer.
// (Below 66 bytes the stream test above already runs both ways.)
TEST(KeyDerivation, WaysAgreeOnRandomPasswords) {
  if (FastestSha1Path() == Sha1Path::Plain) GTEST_SKIP() << "only the plain way here";
  struct Case {
    size_t length;
    bool salt;
  };
  const Case cases[] = {{29, true}, {33, false}, {45, true}};
  FastestPathsAfterwards restore;
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    std::string password;
    for (size_t k = 0; k < c.length; k++) password += (char)(' ' + rng() % 95);
    uint8_t salt[8];
    for (auto& b : salt) b = (uint8_t)rng();
    SelectSha1Path(Sha1Path::Plain);
    Derived plain = Derive(password, c.salt ? salt : nullptr, false);
    SelectSha1Path(Sha1Path::ShaNi);
    EXPECT_EQ(Derive(password, c.salt ? salt : nullptr, false), plain) << "length " << c.length;
  }
}

TEST(KeyDerivation, PasswordCountsUpTo127Bytes) {
  std::string cut = Letters(127);
  EXPECT_EQ(Derive(cut + "tail", SaltA, true), Derive(cut, SaltA, true));
  EXPECT_NE(Derive(cut.substr(0, 126), SaltA, true), Derive(cut, SaltA, true));
}

class KeyCacheTest : public testing::Test {
 protected:
  void SetUp() override { WipeKeyCache(); }
  void TearDown() override { WipeKeyCache(); }

  // A key that no derivation makes, planted into a slot: a request that
  // comes back with it was served from that slot.
  static void Plant(uint32_t slot) { memset(KeyCache.entries[slot].key, 0xEE, 16); }
  static bool Planted(const EntryCipher& c) { return Bytes(c.key, c.key + 16) == Bytes(16, 0xEE); }
};

TEST_F(KeyCacheTest, SecondRequestIsServedFromTheCacheWhateverTheCipher) {
  EntryCipher first, second;
  SetKey(&first, "password", SaltA, true, false);
  EXPECT_EQ(KeyCache.next, 1u);
  EXPECT_EQ(FromCipher(first), Derive("password", SaltA, true));
  EXPECT_EQ(Bytes(first.chain, first.chain + 16), Bytes(first.iv, first.iv + 16)) << "a new CBC stream";
  Plant(0);
  SetKey(&second, "password", SaltA, true, false);
  EXPECT_TRUE(Planted(second));
  EXPECT_EQ(KeyCache.next, 1u) << "nothing stored";
}

// Four requests that differ in one thing each take a slot of their own,
// and each is then found again in its own slot.
TEST_F(KeyCacheTest, SaltSaltBytesModeAndCaseKeepSeparateSlots) {
  struct Request {
    const char* password;
    const uint8_t* salt;
    bool protect;
  };
  const Request requests[] = {
      {"pw", SaltA, true}, {"pw", nullptr, true}, {"pw", SaltA, false}, {"pw", SaltB, true}};
  EntryCipher cipher;
  for (const Request& r : requests) SetKey(&cipher, r.password, r.salt, r.protect, false);
  EXPECT_EQ(KeyCache.next, 0u) << "four insertions wrap around";
  for (uint32_t slot = 0; slot < 4; slot++) {
    Plant(slot);
    const Request& r = requests[slot];
    SetKey(&cipher, r.password, r.salt, r.protect, false);
    EXPECT_TRUE(Planted(cipher)) << "request " << slot;
    memset(KeyCache.entries[slot].key, 0, 16);
  }
  EXPECT_EQ(KeyCache.next, 0u);
  SetKey(&cipher, "PW", SaltA, true, false);  // passwords compare case-sensitively
  EXPECT_FALSE(Planted(cipher));
  EXPECT_EQ(KeyCache.next, 1u);
}

TEST_F(KeyCacheTest, FifthDerivationReplacesTheOldest) {
  EntryCipher cipher;
  const char* passwords[] = {"one", "two", "three", "four", "five"};
  for (const char* p : passwords) SetKey(&cipher, p, SaltA, true, false);
  EXPECT_STREQ(KeyCache.entries[0].password, "five");
  EXPECT_EQ(KeyCache.next, 1u);
  for (uint32_t slot = 1; slot < 4; slot++) Plant(slot);
  SetKey(&cipher, "two", SaltA, true, false);
  EXPECT_TRUE(Planted(cipher)) << "the others stay";
  SetKey(&cipher, "one", SaltA, true, false);
  EXPECT_EQ(FromCipher(cipher), Derive("one", SaltA, true)) << "derived again";
  EXPECT_STREQ(KeyCache.entries[1].password, "one");
  EXPECT_EQ(KeyCache.next, 2u);
}

TEST_F(KeyCacheTest, EmptyPasswordOrSkipLeavesCipherAndCacheAlone) {
  EntryCipher cipher;
  memset((void*)&cipher, 0x5A, sizeof cipher);
  const EntryCipher before = cipher;
  SetKey(&cipher, "", SaltA, true, false);
  SetKey(&cipher, nullptr, SaltA, true, false);
  SetKey(&cipher, "password", SaltA, true, true);
  EXPECT_EQ(memcmp(&cipher, &before, sizeof cipher), 0);
  EXPECT_EQ(KeyCache.next, 0u);
  EXPECT_EQ(KeyCache.entries[0].password[0], 0);
}

TEST_F(KeyCacheTest, WipeForgetsEveryPasswordAndKey) {
  EntryCipher cipher;
  SetKey(&cipher, "one", SaltA, true, false);
  SetKey(&cipher, "two", nullptr, false, false);
  WipeKeyCache();
  const uint8_t* bytes = (const uint8_t*)&KeyCache;
  for (size_t i = 0; i < sizeof KeyCache; i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  SetKey(&cipher, "one", SaltA, true, false);
  EXPECT_EQ(KeyCache.next, 1u) << "derived again";
  EXPECT_EQ(FromCipher(cipher), Derive("one", SaltA, true));
}

}  // namespace
}  // namespace crypttest
