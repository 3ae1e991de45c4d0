/*
 * Checks the RSA side of the OpenSSL provider: key encodings, OAEP wrapping, PSS signatures and
 * the way each operation reports bad input. The suite generates two key pairs once, and every test
 * reaches them through const references. The failure tests take malformed keys from badKeys and
 * combine them with otherwise good input, so the key is the only cause. Decryption then reports
 * DECRYPTION_FAILED, encryption and signing report ENCRYPTION_FAILED, and verification returns
 * false without throwing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

Bytes copy(BytesView v) {
  return Bytes(v.begin(), v.end());
}


// Key generation is slow, so the suite shares two key pairs.
class Rsa : public ::testing::Test {
 protected:
  // Runs once before the first fixture object is made; the reference members below depend on that,
  // as they dereference these pointers on construction.
  static void SetUpTestSuite() {
    provider_ = makeOpenSSLProvider();
    alice_ = std::make_unique<RSAKeyPair>(provider_->generateKey(RSAKeyParams{}));
    bob_ = std::make_unique<RSAKeyPair>(provider_->generateKey(RSAKeyParams{}));
  }
  // Runs after the last test's fixture is destroyed, so no reference into the pairs is left when
  // they are freed.
  static void TearDownTestSuite() {
    alice_.reset();
    bob_.reset();
    provider_.reset();
  }

  CryptoProvider& p = *provider_;
  // Const because the pair is shared: a test that changed it would affect the tests after it.
  const RSAKeyPair& alice = *alice_;
  const RSAKeyPair& bob = *bob_;

  /// Byte strings that are not usable keys of the given kind.
  static std::vector<std::pair<std::string, Bytes>> badKeys(const RSAKeyPair& pair, bool privateKey) {
    const Bytes good = privateKey ? copy(pair.privateKey) : pair.publicKey;
    Bytes trailing = good;
    // The key itself is still complete, so this is refused only if the parser insists on consuming
    // every byte.
    trailing.push_back(0);
    Bytes flippedTag = good;
    // Turns the leading SEQUENCE tag 0x30 into 0xcf.
    flippedTag[0] ^= 0xff;
    // The truncated key still announces its full length: a public key of 294 bytes is cut to 147,
    // while its header promises 290 more. The other half of the pair is well-formed DER, but of
    // the wrong structure.
    return {
        {"empty", {}},
        {"garbage", Bytes(64, 0x42)},
        {"truncated", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"trailing byte", trailing},
        {"not a sequence", flippedTag},
        {"the other half of the pair", privateKey ? pair.publicKey : copy(pair.privateKey)},
    };
  }

 private:
  static inline std::shared_ptr<CryptoProvider> provider_;
  static inline std::unique_ptr<RSAKeyPair> alice_;
  static inline std::unique_ptr<RSAKeyPair> bob_;
};

TEST_F(Rsa, GeneratedKeysHaveTheStandardEncodings) {
  // SubjectPublicKeyInfo of a 2048-bit key with exponent 65537, and a PKCS #8 PrivateKeyInfo (version 0,
  // rsaEncryption).
  ASSERT_EQ(alice.publicKey.size(), 294u);
  // The outer SEQUENCE header takes 4 bytes, the rsaEncryption identifier 15 and the BIT STRING
  // header 5, together 24. The remaining 270 bytes hold the modulus and the exponent, which makes
  // 294.
  EXPECT_EQ(bytesToHex(BytesView(alice.publicKey).first(24)),
            "30820122300d06092a864886f70d01010105000382010f00");
  // An INTEGER of three bytes, 0x010001 = 65537.
  EXPECT_EQ(bytesToHex(BytesView(alice.publicKey).last(5)), "0203010001");
  ASSERT_GT(alice.privateKey.size(), 26u);
  // Skips the outer tag and length, 4 bytes whose value varies from key to key. The 21 bytes
  // compared are the version (3), the algorithm (15) and the OCTET STRING tag with the first two
  // bytes of its length (3).
  EXPECT_EQ(bytesToHex(alice.privateKey.view().subspan(4, 21)), "020100300d06092a864886f70d0101010500048204");
  EXPECT_NE(alice.publicKey, bob.publicKey);
}

TEST_F(Rsa, OaepWrapsAndUnwrapsAKey) {
  const SecretBytes key = p.generateKey(AESKeyParams{});
  const Bytes wrapped = p.encrypt(alice.publicKey, key, RSAEncryptionParams{});
  // An RSA ciphertext is as long as the modulus: 2048 / 8 = 256 bytes.
  EXPECT_EQ(wrapped.size(), 256u);
  EXPECT_NE(wrapped, p.encrypt(alice.publicKey, key, RSAEncryptionParams{}));  // randomised
  EXPECT_TRUE(p.decrypt(alice.privateKey, wrapped, RSAEncryptionParams{}) == key);
}

TEST_F(Rsa, OaepDecryptionFailures) {
  const Bytes wrapped = p.encrypt(alice.publicKey, Bytes(32, 5), RSAEncryptionParams{});
  Bytes altered = wrapped;
  altered[100] ^= 1;
  struct Case {
    std::string name;
    Bytes key;
    Bytes data;
  };
  std::vector<Case> cases = {
      {"other private key", copy(bob.privateKey), wrapped},
      {"altered ciphertext", copy(alice.privateKey), altered},
      {"truncated ciphertext", copy(alice.privateKey), Bytes(wrapped.begin(), wrapped.end() - 1)},
      {"empty ciphertext", copy(alice.privateKey), {}},
  };
  // Pairs each bad key with the intact ciphertext, so only the key can cause the failure.
  for (auto& [name, key] : badKeys(alice, true)) cases.push_back({"key: " + name, key, wrapped});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A wrong key, an unreadable key and a damaged ciphertext all have to give the same code and
    // text, so a caller cannot tell them apart.
    EXPECT_EQ(expectErr(ErrorCode::DECRYPTION_FAILED,
                        [&] { (void)p.decrypt(c.key, c.data, RSAEncryptionParams{}); }),
              "");
  }
}

TEST_F(Rsa, OaepEncryptionFailures) {
  for (auto& [name, key] : badKeys(alice, false)) {
    SCOPED_TRACE(name);
    expectErr(ErrorCode::ENCRYPTION_FAILED,
              [&] { (void)p.encrypt(key, Bytes(32, 5), RSAEncryptionParams{}); });
  }
  // SHA-256 OAEP on a 2048-bit key carries at most 256 - 2 * 32 - 2 = 190 bytes.
  EXPECT_EQ(p.encrypt(alice.publicKey, Bytes(190, 1), RSAEncryptionParams{}).size(), 256u);
  expectErr(ErrorCode::ENCRYPTION_FAILED,
            [&] { (void)p.encrypt(alice.publicKey, Bytes(191, 1), RSAEncryptionParams{}); });

  // The key and the data length are fine here, so the different code comes from the algorithm name
  // alone, in both directions.
  RSAEncryptionParams pkcs1;
  pkcs1.algorithm = "RSA-PKCS1";
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS,
            [&] { (void)p.encrypt(alice.publicKey, Bytes(32, 5), pkcs1); });
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS,
            [&] { (void)p.decrypt(alice.privateKey, Bytes(256, 5), pkcs1); });
}

TEST_F(Rsa, PssSignsAndVerifies) {
  // The zero byte in the middle shows that the message is taken by its length and does not end
  // there like a C string.
  const Bytes message = {'m', 'e', 'm', 'b', 'e', 'r', 0, 'k', 'e', 'y'};
  const Bytes sig = p.sign(alice.privateKey, message, RSASigningParams{});
  const Bytes sig2 = p.sign(alice.privateKey, message, RSASigningParams{});
  EXPECT_EQ(sig.size(), 256u);
  EXPECT_NE(sig, sig2);  // a fresh salt every time
  EXPECT_TRUE(p.verify(alice.publicKey, sig, message, RSASigningParams{}));
  EXPECT_TRUE(p.verify(alice.publicKey, sig2, message, RSASigningParams{}));
  EXPECT_TRUE(
      p.verify(alice.publicKey, p.sign(alice.privateKey, {}, RSASigningParams{}), {}, RSASigningParams{}));
}

TEST_F(Rsa, PssVerifyIsFalseForAnyMismatchOrBadInput) {
  const Bytes message = {1, 2, 3};
  const Bytes sig = p.sign(alice.privateKey, message, RSASigningParams{});
  Bytes flipped = sig;
  flipped[7] ^= 0x10;
  // The signature is made with the default salt of 32 bytes, so verifying with 20 has to fail
  // although key and message match.
  RSASigningParams salt20;
  salt20.saltLength = 20;
  struct Case {
    std::string name;
    Bytes key, signature, data;
    RSASigningParams params;
  };
  std::vector<Case> cases = {
      {"other message", alice.publicKey, sig, {1, 2, 4}, {}},
      {"altered signature", alice.publicKey, flipped, message, {}},
      {"truncated signature", alice.publicKey, Bytes(sig.begin(), sig.end() - 1), message, {}},
      {"empty signature", alice.publicKey, {}, message, {}},
      {"garbage signature", alice.publicKey, Bytes(256, 0xff), message, {}},
      {"other public key", bob.publicKey, sig, message, {}},
      {"other salt length", alice.publicKey, sig, message, salt20},
  };
  for (auto& [name, key] : badKeys(alice, false)) cases.push_back({"key: " + name, key, sig, message, {}});
  // An exception from verify would end this test as a failure, so unreadable keys must also come
  // back as plain false.
  for (const auto& c : cases) EXPECT_FALSE(p.verify(c.key, c.signature, c.data, c.params)) << c.name;
}

TEST_F(Rsa, PssSigningWithABadKeyFails) {
  for (auto& [name, key] : badKeys(alice, true)) {
    SCOPED_TRACE(name);
    // Signing has no error code of its own and shares the one used by encryption.
    expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { (void)p.sign(key, Bytes{1}, RSASigningParams{}); });
  }
}

TEST_F(Rsa, KeyGenerationRefusesUnusableParameters) {
  struct Case {
    const char* name;
    std::function<void(RSAKeyParams&)> change;
  };
  // The even exponent is 0x010000 = 65536, which has no inverse modulo the even number (p-1)(q-1),
  // so no private key exists for it. An exponent of one would leave every message unchanged. The
  // huge modulus has 1048576 bits, far too many to generate in a test, so it must be refused
  // before any prime search.
  const std::vector<Case> cases = {
      {"even exponent",
       [](RSAKeyParams& x) {
         x.publicExponent = {0x01, 0x00, 0x00};
       }},
      {"exponent one", [](RSAKeyParams& x) { x.publicExponent = {0x01}; }},
      {"empty exponent", [](RSAKeyParams& x) { x.publicExponent = {}; }},
      {"tiny modulus", [](RSAKeyParams& x) { x.modulusLength = 256; }},
      {"huge modulus", [](RSAKeyParams& x) { x.modulusLength = 1 << 20; }},
      {"other algorithm", [](RSAKeyParams& x) { x.algorithm = "EC"; }},
  };
  for (const auto& c : cases) {
    // Starts from fresh defaults in each round, so a case carries only its own change.
    RSAKeyParams params;
    c.change(params);
    SCOPED_TRACE(c.name);
    expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.generateKey(params); });
  }
}

}  // namespace
}  // namespace qv
