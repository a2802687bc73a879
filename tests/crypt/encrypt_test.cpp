// The archiver's encryption: the published vectors forwards, and round
// trips — what EncryptBlocks makes under SetEncryptKey, DecryptBlocks under
// SetKey gives back, however both are cut into calls, and so does the data
// pipe as extraction reads a stored or compressed entry. Also the system
// random source the salts come from.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>

#include "common/test_front_end.h"
#include "crypt/entry_cipher.h"
#include "crypt_test_util.h"
#include "decode/lz_decoder.h"
#include "archive/data_pipe.h"
#include "kaz/writer/entry_encrypt.h"
#include "kaz/lz/lz_encoder.h"
#include "platform/plat_random.h"
#include "support/crc32.h"

namespace crypttest {
namespace {

TEST(EncryptBlocks, PublishedVectors) {
  struct Vector {
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
  };
  const Vector vectors[] = {
      {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
       "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
       "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710",
       "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
  };
  for (const Vector& v : vectors) {
    EntryEncryptor e;
    SetEncryptKeyRaw(&e, FromHex(v.key).data(), FromHex(v.iv).data());
    Bytes data = FromHex(v.plaintext);
    // Cut after the first block, and with a partial block that waits.
    int32_t done = EncryptBlocks(&e, data.data(), 16);
    done += EncryptBlocks(&e, data.data() + done, (int32_t)data.size() - done - 8);
    done += EncryptBlocks(&e, data.data() + done, (int32_t)data.size() - done);
    EXPECT_EQ(done, (int32_t)data.size());
    EXPECT_EQ(data, FromHex(v.ciphertext)) << v.key;
  }
}

TEST(EncryptBlocks, RoundTripsThroughSetKeyInEveryWay) {
  FastestPathsAfterwards restore;
  std::mt19937 rng(31);
  auto cutInto = [&](auto step, Bytes& data) {
    for (size_t at = 0; at < data.size();) {
      size_t n = 16 * (1 + rng() % 40);
      if (n > data.size() - at) n = data.size() - at;
      at += (size_t)step(data.data() + at, (int32_t)n);
    }
  };
  for (int round = 0; round < 8; round++) {
    std::string password = "pw" + std::to_string(rng());
    uint8_t salt[8];
    for (auto& b : salt) b = (uint8_t)rng();
    const uint8_t* saltOrNone = round % 3 == 0 ? nullptr : salt;
    bool protect = round % 2 == 0;
    Bytes data(16 * (rng() % 300));
    for (auto& b : data) b = (uint8_t)rng();

    EntryEncryptor e;
    ASSERT_TRUE(SetEncryptKey(&e, password.c_str(), saltOrNone, protect));
    Bytes packed = data;
    cutInto([&](uint8_t* p, int32_t n) { return EncryptBlocks(&e, p, n); }, packed);
    if (!data.empty()) {
      EXPECT_NE(packed, data);
    }
    for (AesPath path : AesPaths()) {
      SelectAesPath(path);
      EntryCipher cipher;
      SetKey(&cipher, password.c_str(), saltOrNone, protect, false);
      Bytes out = packed;
      cutInto([&](uint8_t* p, int32_t n) { return DecryptBlocks(&cipher, p, n); }, out);
      ASSERT_EQ(out, data) << "round " << round << ", " << PathName(path);
    }
  }
  EntryEncryptor e;
  EXPECT_FALSE(SetEncryptKey(&e, "", nullptr, true));
}

class EncryptedPipeTest : public WithTestFrontEnd {
 protected:
  void SetUp() override {
    WithTestFrontEnd::SetUp();
    Crc32InitTable();
  }
  void TearDown() override {
    WipeKeyCache();
    WithTestFrontEnd::TearDown();
  }
};

// As extraction reads an encrypted entry: the pipe decrypts its packed
// bytes read by read (stored copy or the decoder's input), chaining across
// reads, and the CRC of what it writes is the original's.
TEST_F(EncryptedPipeTest, StoredAndCompressedEntriesComeBack) {
  std::mt19937 rng(5);
  Bytes data(150000);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)("abcdefg"[rng() % 7]);
  const uint32_t crc = ~Crc32Update(0xFFFFFFFF, data.data(), (uint32_t)data.size());
  const char* password = "p\xC3\xA4ssword";
  struct Case {
    bool compressed;
    int32_t version;  // the entry's: 36 and above protects the derivation's input
    bool salt;
  };
  const Case cases[] = {{false, 29, true}, {false, 36, false}, {true, 29, false}, {true, 36, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "compressed " << c.compressed << ", version " << c.version);
    Bytes packed;
    if (c.compressed) {
      LzEncoder encoder(3, [](void* to, const uint8_t* p, size_t n) { ((Bytes*)to)->insert(((Bytes*)to)->end(), p, p + n); },
                        &packed);
      encoder.startEntry(false);
      encoder.feed(data.data(), data.size());
      encoder.finishEntry();
    } else {
      packed = data;
    }
    packed.resize((packed.size() + 15) & ~(size_t)15, 0);
    uint8_t salt[8];
    ASSERT_TRUE(MakeSalt(salt));
    EntryEncryptor e;
    ASSERT_TRUE(SetEncryptKey(&e, password, c.salt ? salt : nullptr, c.version >= 36));
    EncryptBlocks(&e, packed.data(), (int32_t)packed.size());
    WipeEncryptor(&e);
    WipeKeyCache();  // the reading side derives on its own

    DataPipe pipe;
    Bytes out(data.size());
    pipe.showProgress = false;
    pipe.setMemoryInput(packed.data(), (int64_t)packed.size());
    pipe.setMemoryOutput(out.data(), (uint32_t)out.size());
    pipe.setDecryption(c.version, password, c.salt ? salt : nullptr, c.version >= 36);
    if (c.compressed) {
      LzDecoder decoder;
      ASSERT_TRUE(decoder.create(&pipe));
      EXPECT_EQ(decoder.decodeEntry(29, false, (int64_t)data.size()), DecodeEnd);
    } else {
      pipe.copyStored((int64_t)data.size());
    }
    EXPECT_EQ(~pipe.dataCrc, crc);
    EXPECT_TRUE(out == data);
  }
}

TEST(RandomSource, FillsBuffersOfAnySize) {
  EXPECT_TRUE(PlatRandomBytes(nullptr, 0));
  Bytes big(1 << 16);
  ASSERT_TRUE(PlatRandomBytes(big.data(), big.size()));
  std::vector<int> seen(256);
  for (uint8_t b : big) seen[b]++;
  for (int v = 0; v < 256; v++) EXPECT_GT(seen[v], 0) << "byte value " << v << " never came";
  uint8_t a[8], b[8];
  ASSERT_TRUE(MakeSalt(a));
  ASSERT_TRUE(MakeSalt(b));
  EXPECT_NE(memcmp(a, b, 8), 0);
}

}  // namespace
}  // namespace crypttest
