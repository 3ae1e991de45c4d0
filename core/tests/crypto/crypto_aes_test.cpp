/*
 * Checks AES-GCM and AES-CCM through the crypto providers in three ways: against fixed answers, by
 * altering one input at a time, and by passing parameters that cannot be used. Encryption yields
 * the ciphertext with the tag appended, and decryption takes that joined form with the same key,
 * iv, tag size and additional data. The OpenSSL provider serves both modes, while the legacy one
 * is also run alone to show that it does CCM and refuses the other operations tried here. The CCM
 * tests also fix how much of the stored iv becomes the nonce, which depends on the message length.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using qv::test::expectErr;
using qv::test::memberNames;

Bytes hex(std::string_view text) {
  return hexToBytes(text);
}
Bytes copy(BytesView v) {
  return Bytes(v.begin(), v.end());
}


// tagSize is in bits, so 128 stands for 16 tag bytes. iv and additionalData have the same type,
// and swapping them would still compile.
AESEncryptionParams aesParams(std::string algorithm, std::int64_t tagSize, Bytes iv, Bytes additionalData) {
  AESEncryptionParams params;
  params.algorithm = std::move(algorithm);
  params.tagSize = tagSize;
  params.iv = std::move(iv);
  params.additionalData = std::move(additionalData);
  return params;
}

// ---- Known answers, through the OpenSSL provider (which hands AES-CCM to the legacy provider) ----

struct AesCase {
  const char* name;
  const char* algorithm;
  const char* key;
  const char* iv;
  const char* additionalData;
  std::int64_t tagSize;
  const char* plaintext;
  const char* sealed;  // ciphertext followed by the tag
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const AesCase& c, std::ostream* os) {
  *os << c.name;
}

class AesKnownAnswers : public ::testing::TestWithParam<AesCase> {
 protected:
  std::shared_ptr<CryptoProvider> provider = makeOpenSSLProvider();
};

TEST_P(AesKnownAnswers, EncryptAndDecrypt) {
  const AesCase& c = GetParam();
  const AESEncryptionParams params = aesParams(c.algorithm, c.tagSize, hex(c.iv), hex(c.additionalData));
  // With key and iv fixed the output is fully determined, so it can be compared byte for byte.
  // Decryption starts from the stored answer, not from the result of this call, so an error made
  // alike in both directions would still show.
  EXPECT_EQ(provider->encrypt(hex(c.key), hex(c.plaintext), params), hex(c.sealed));
  EXPECT_EQ(copy(provider->decrypt(hex(c.key), hex(c.sealed), params)), hex(c.plaintext));
}

constexpr const char* kGcmKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr const char* kGcmPlain60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5"
    "aa0de6"
    "57ba637b39";
constexpr const char* kGcmAad = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
// Key 00..1f, iv a0..af, additional data f0 down to e1, as the containers use them (16-byte iv);
// answers produced by a browser engine's WebCrypto.
constexpr const char* kKey32 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kIv16 = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
constexpr const char* kAad16 = "f0efeeedecebeae9e8e7e6e5e4e3e2e1";
constexpr const char* kFox =
    "54686520717569636b2062726f776e20666f78206a756d7073206f76657220746865206c617a7920646f67";
// The ciphertext and 64-bit tag for kFox. The cases with longer tags repeat these bytes and go on:
// 96 bits add 4 bytes, 08315442, and 128 bits add 8, 08315442954b2b51, since a shorter GCM tag is
// the front part of the full one.
constexpr const char* kFoxSealed =
    "7ecb469c69b8a415a8be7dc38263e3b0e42a3b5914413cdc8e3205c07c4706f364f4c60ff4a9c69d8a66575d2b76d89d2ab490";

// The iv length matters because GCM uses a 12-byte iv directly in its starting counter block and
// hashes other lengths into one. An empty plaintext, as in Gcm13, leaves only the 16 tag bytes.
// The names become part of the test names, where GoogleTest allows only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Vectors, AesKnownAnswers,
    ::testing::Values(
        // Published GCM test vectors, cases 13-18 (256-bit keys).
        AesCase{"Gcm13", "AES-GCM", "0000000000000000000000000000000000000000000000000000000000000000",
                "000000000000000000000000", "", 128, "", "530f8afbc74536b9a963b4f1c4cb738b"},
        AesCase{"Gcm14", "AES-GCM", "0000000000000000000000000000000000000000000000000000000000000000",
                "000000000000000000000000", "", 128, "00000000000000000000000000000000",
                "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
        AesCase{"Gcm15", "AES-GCM", kGcmKey, "cafebabefacedbaddecaf888", "", 128,
                "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6"
                "b525b16aed"
                "f5aa0de657ba637b391aafd255",
                "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b105682"
                "8838c5f61e"
                "6393ba7a0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c"},
        AesCase{"Gcm16", "AES-GCM", kGcmKey, "cafebabefacedbaddecaf888", kGcmAad, 128, kGcmPlain60,
                "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b105682"
                "8838c5f61e"
                "6393ba7a0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b"},
        AesCase{"Gcm17Iv8", "AES-GCM", kGcmKey, "cafebabefacedbad", kGcmAad, 128, kGcmPlain60,
                "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0feb582d33934a4f0954cc2363bc7"
                "3f7862ac43"
                "0e64abe499f47c9b1f3a337dbf46a792c45e454913fe2ea8f2"},
        AesCase{"Gcm18Iv60", "AES-GCM", kGcmKey,
                "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b"
                "525416aedb"
                "f5a0de6a57a637b39b",
                kGcmAad, 128, kGcmPlain60,
                "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf40fc0c3b780f244452da3ebf1c5d8"
                "2cdea24189"
                "97200ef82e44ae7e3fa44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
        AesCase{"GcmIv16Tag128", "AES-GCM", kKey32, kIv16, kAad16, 128, kFox,
                "7ecb469c69b8a415a8be7dc38263e3b0e42a3b5914413cdc8e3205c07c4706f364f4c60ff4a9c69d8a66575d2b76"
                "d89d2ab490"
                "08315442954b2b51"},
        AesCase{"GcmIv16Tag96", "AES-GCM", kKey32, kIv16, kAad16, 96, kFox,
                "7ecb469c69b8a415a8be7dc38263e3b0e42a3b5914413cdc8e3205c07c4706f364f4c60ff4a9c69d8a66575d2b76"
                "d89d2ab490"
                "08315442"},
        AesCase{"GcmIv16Tag64", "AES-GCM", kKey32, kIv16, kAad16, 64, kFox, kFoxSealed},
        AesCase{"GcmIv16Empty", "AES-GCM", kKey32, kIv16, "", 128, "", "022f841c702b66b0bec8111f67de221d"},
        // SP 800-38C examples 1-3: the nonce passed as iv maps to itself (7, 8 and 12 bytes).
        AesCase{"Ccm1Nonce7Tag32", "AES-CCM", "404142434445464748494a4b4c4d4e4f", "10111213141516",
                "0001020304050607", 32, "20212223", "7162015b4dac255d"},
        AesCase{"Ccm2Nonce8Tag48", "AES-CCM", "404142434445464748494a4b4c4d4e4f", "1011121314151617",
                "000102030405060708090a0b0c0d0e0f", 48, "202122232425262728292a2b2c2d2e2f",
                "d2a1f0e051ea5f62081a7792073d593d1fc64fbfaccd"},
        AesCase{"Ccm3Nonce12Tag64", "AES-CCM", "404142434445464748494a4b4c4d4e4f", "101112131415161718191a1b",
                "000102030405060708090a0b0c0d0e0f10111213", 64,
                "202122232425262728292a2b2c2d2e2f3031323334353637",
                "e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5484392fbc1b09951"},
        // A 16-byte iv as legacy containers store it: a short message uses its first 13 bytes as the nonce;
        // tag size 0 means the default 64-bit tag.
        AesCase{"CcmIv16DefaultTag", "AES-CCM", kKey32, kIv16, "6c6567616379206164617461", 0, kFox,
                "07b887c5753a1e6995b5d74f9fcf61ef1d0dfa12bcc2369b8180f0fb3e165e3a05d24b3d1544ed7f7141b34cbc66"
                "23c84d3a"
                "9d"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Tampering and wrong parameters: every one is DECRYPTION_FAILED without a message ----

class AesTamper : public ::testing::TestWithParam<const char*> {
 protected:
  std::shared_ptr<CryptoProvider> provider = makeOpenSSLProvider();
  // Members are initialized in the order they are declared: p needs provider, the random values
  // need p, and sealed needs key, plain and params. Moving one above what it uses would read an
  // uninitialized member.
  CryptoProvider& p = *provider;
  Bytes key = p.randomBytes(32);
  Bytes plain = p.randomBytes(45);
  AESEncryptionParams params = aesParams(GetParam(), 128, p.randomBytes(16), p.randomBytes(16));
  Bytes sealed = p.encrypt(key, plain, params);

  void expectRefused(BytesView k, BytesView data, const AESEncryptionParams& ps, const std::string& what) {
    SCOPED_TRACE(what);
    // expectErr returns the error's message, and it has to be empty, so that a refusal does not
    // tell which input was wrong.
    EXPECT_EQ(expectErr(ErrorCode::DECRYPTION_FAILED, [&] { (void)p.decrypt(k, data, ps); }), "");
  }
};

TEST_P(AesTamper, AnyChangedByteOrParameterIsRefused) {
  ASSERT_EQ(sealed.size(), plain.size() + 16);
  // The unaltered input must open first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(copy(p.decrypt(key, sealed, params)), plain);

  // With 45 bytes of plaintext, the indexes 0 to 44 change the ciphertext and 45 to 60 the tag.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    Bytes changed = sealed;
    changed[i] ^= 0x80;
    expectRefused(key, changed, params, "sealed byte " + std::to_string(i));
  }
  // GCM uses the whole iv; CCM with a short message only its first 13 bytes (see AesCcmNonce).
  const std::size_t ivBytesUsed = params.algorithm == "AES-GCM" ? params.iv.size() : 13;
  // Under CCM the bytes 13 to 15 of the iv do not reach the cipher, so a change there would still
  // decrypt and a loop over all 16 would fail.
  for (std::size_t i = 0; i < ivBytesUsed; ++i) {
    AESEncryptionParams changed = params;
    changed.iv[i] ^= 0x01;
    expectRefused(key, sealed, changed, "iv byte " + std::to_string(i));
  }
  for (std::size_t i = 0; i < params.additionalData.size(); ++i) {
    AESEncryptionParams changed = params;
    changed.additionalData[i] ^= 0x01;
    expectRefused(key, sealed, changed, "additional data byte " + std::to_string(i));
  }

  Bytes otherKey = key;
  otherKey[0] ^= 1;
  expectRefused(otherKey, sealed, params, "other key");
  // For GCM a 16-byte key is refused as such; for CCM it is a valid AES size, so the refusal comes
  // from the tag that no longer matches.
  expectRefused(BytesView(key).first(16), sealed, params, "short key");
  expectRefused({}, sealed, params, "empty key");
  AESEncryptionParams tag96 = params;
  tag96.tagSize = 96;
  // Now the last 12 bytes are taken as the tag and 61 - 12 = 49 as ciphertext, 4 of which really
  // belong to the tag.
  expectRefused(key, sealed, tag96, "tag size 96");
  AESEncryptionParams noAad = params;
  noAad.additionalData.clear();
  expectRefused(key, sealed, noAad, "additional data missing");
  AESEncryptionParams shortIv = params;
  shortIv.iv.resize(12);
  // Both modes start from a different block: GCM no longer hashes the iv, and CCM gets L = 15 - 12
  // = 3 with a 12-byte nonce in place of 13.
  expectRefused(key, sealed, shortIv, "iv cut to 12 bytes");
  expectRefused(key, BytesView(sealed).first(sealed.size() - 1), params, "last byte cut");
  expectRefused(key, BytesView(sealed).first(15), params, "shorter than the tag");
  expectRefused(key, {}, params, "empty");
}

// Dropping the first four characters removes the AES prefix with its hyphen, which GoogleTest does
// not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Modes, AesTamper, ::testing::Values("AES-GCM", "AES-CCM"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

// ---- Parameters that cannot be used ----

TEST(AesParameters, UnusableParametersFailWithTheirCode) {
  auto provider = makeOpenSSLProvider();
  CryptoProvider& p = *provider;
  const Bytes key(32, 7);
  const Bytes data(10, 1);
  // An algorithm name that is not accepted gives the same code in both directions; an accepted one
  // with unusable values gives the code of the operation that was tried.
  struct Case {
    const char* name;
    Bytes key;
    AESEncryptionParams params;
    ErrorCode encryptCode;
    ErrorCode decryptCode;
  };
  // Tag size 0 is a default for CCM only, so GCM refuses it. 100 bits are not whole bytes, and 256
  // exceeds the 16-byte block. CCM tags have an even number of bytes, and 40 bits are 5. A 6-byte
  // iv is below the 7-byte minimum of a CCM nonce, and 20 bytes is no AES key size.
  const std::vector<Case> cases = {
      {"other algorithm", key, aesParams("AES-CBC", 128, Bytes(16, 0), {}),
       ErrorCode::INVALID_ENCRYPTION_PARAMS, ErrorCode::INVALID_ENCRYPTION_PARAMS},
      {"RSA algorithm", key, aesParams("RSA-OAEP", 128, Bytes(16, 0), {}),
       ErrorCode::INVALID_ENCRYPTION_PARAMS, ErrorCode::INVALID_ENCRYPTION_PARAMS},
      {"GCM 16-byte key", Bytes(16, 7), aesParams("AES-GCM", 128, Bytes(16, 0), {}),
       ErrorCode::ENCRYPTION_FAILED, ErrorCode::DECRYPTION_FAILED},
      {"GCM empty iv", key, aesParams("AES-GCM", 128, {}, {}), ErrorCode::ENCRYPTION_FAILED,
       ErrorCode::DECRYPTION_FAILED},
      {"GCM tag 0", key, aesParams("AES-GCM", 0, Bytes(16, 0), {}), ErrorCode::ENCRYPTION_FAILED,
       ErrorCode::DECRYPTION_FAILED},
      {"GCM tag 100", key, aesParams("AES-GCM", 100, Bytes(16, 0), {}), ErrorCode::ENCRYPTION_FAILED,
       ErrorCode::DECRYPTION_FAILED},
      {"GCM tag 256", key, aesParams("AES-GCM", 256, Bytes(16, 0), {}), ErrorCode::ENCRYPTION_FAILED,
       ErrorCode::DECRYPTION_FAILED},
      {"CCM iv of 6 bytes", key, aesParams("AES-CCM", 64, Bytes(6, 0), {}), ErrorCode::ENCRYPTION_FAILED,
       ErrorCode::DECRYPTION_FAILED},
      {"CCM tag 40", key, aesParams("AES-CCM", 40, Bytes(16, 0), {}), ErrorCode::ENCRYPTION_FAILED,
       ErrorCode::DECRYPTION_FAILED},
      {"CCM 20-byte key", Bytes(20, 7), aesParams("AES-CCM", 64, Bytes(16, 0), {}),
       ErrorCode::ENCRYPTION_FAILED, ErrorCode::DECRYPTION_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectErr(c.encryptCode, [&] { (void)p.encrypt(c.key, data, c.params); });
    expectErr(c.decryptCode, [&] { (void)p.decrypt(c.key, Bytes(32, 9), c.params); });
  }
}

// ---- The CCM nonce rule ----

TEST(AesCcmNonce, LengthFieldGrowsWithTheMessage) {
  auto provider = makeOpenSSLProvider();
  CryptoProvider& p = *provider;
  const Bytes key = p.randomBytes(32);
  const Bytes iv = p.randomBytes(16);
  // The nonce is the first 15 - L bytes of the iv; returns whether changing iv byte `i` changes the output.
  auto ivByteMatters = [&](std::size_t messageSize, std::size_t i) {
    const Bytes message(messageSize, 0x5a);
    AESEncryptionParams a = aesParams("AES-CCM", 64, iv, {});
    AESEncryptionParams b = a;
    b.iv[i] ^= 0xff;
    return p.encrypt(key, message, a) != p.encrypt(key, message, b);
  };
  // m < 2^16: L = 2, 13-byte nonce.
  EXPECT_TRUE(ivByteMatters(65535, 12));
  // 65535 is the largest length two bytes can hold. The 15 - 2 = 13 nonce bytes have the indexes 0
  // to 12, so index 13 is already outside.
  EXPECT_FALSE(ivByteMatters(65535, 13));
  // 2^16 <= m < 2^24: L = 3, 12-byte nonce.
  EXPECT_TRUE(ivByteMatters(65536, 11));
  // One message byte more, and index 12 drops out of the nonce.
  EXPECT_FALSE(ivByteMatters(65536, 12));

  // Decryption derives L from the ciphertext length minus the tag, so both sides agree.
  const Bytes big(70000, 0x11);
  const AESEncryptionParams params = aesParams("AES-CCM", 128, iv, {9});
  // Using the whole sealed length would go wrong near a limit: 65530 message bytes plus a 16-byte
  // tag are 65546, which would give L = 3 where encryption used 2. Here 70016 - 16 = 70000 gives 3
  // on both sides.
  EXPECT_EQ(copy(p.decrypt(key, p.encrypt(key, big, params), params)), big);

  // An iv of 10 bytes keeps L = 15 - 10 = 5, so all 10 bytes are nonce.
  const AESEncryptionParams shortIv = aesParams("AES-CCM", 64, Bytes(10, 3), {});
  // 70000 bytes need only L = 3, but the iv does not have the 12 nonce bytes that go with it, so
  // its length sets the larger L.
  const Bytes sealed = p.encrypt(key, big, shortIv);
  EXPECT_EQ(copy(p.decrypt(key, sealed, shortIv)), big);
}

// ---- The legacy provider on its own ----

TEST(LegacyCcmProvider, OnlyAesCcm) {
  auto legacy = makeLegacyCCMProvider();
  CryptoProvider& p = *legacy;
  const Bytes key(32, 1);
  const AESEncryptionParams ccm = aesParams("AES-CCM", 64, Bytes(16, 2), {});
  EXPECT_EQ(copy(p.decrypt(key, p.encrypt(key, hex("00ff"), ccm), ccm)), hex("00ff"));

  const AESEncryptionParams gcm = aesParams("AES-GCM", 128, Bytes(16, 2), {});
  // key also serves as the data. The algorithm is what gets refused, with a different code from
  // the operations below that the provider lacks altogether.
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.encrypt(key, key, gcm); });
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.decrypt(key, key, gcm); });
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.encrypt(key, key, RSAEncryptionParams{}); });
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.decrypt(key, key, RSAEncryptionParams{}); });

  // The lambdas capture p and key by reference and run only in the loop below, while both are
  // alive. std::function lets their differing types share one list.
  const std::vector<std::pair<const char*, std::function<void()>>> unsupported = {
      {"randomBytes", [&] { (void)p.randomBytes(8); }},
      {"hash", [&] { (void)p.hash(key, HashParams{}); }},
      {"AES key", [&] { (void)p.generateKey(AESKeyParams{}); }},
      {"HMAC key", [&] { (void)p.generateKey(HMACKeyParams{}); }},
      {"RSA key", [&] { (void)p.generateKey(RSAKeyParams{}); }},
      {"deriveKey", [&] { (void)p.deriveKey(key, PBKDF2Params(1)); }},
      {"HMAC sign", [&] { (void)p.sign(key, key, HMACParams{}); }},
      {"HMAC verify", [&] { (void)p.verify(key, key, key, HMACParams{}); }},
      {"RSA sign", [&] { (void)p.sign(key, key, RSASigningParams{}); }},
      {"RSA verify", [&] { (void)p.verify(key, key, key, RSASigningParams{}); }},
  };
  for (const auto& [name, call] : unsupported) {
    SCOPED_TRACE(name);
    expectErr(ErrorCode::NOT_SUPPORTED, call);
  }
}

}  // namespace
}  // namespace qv
