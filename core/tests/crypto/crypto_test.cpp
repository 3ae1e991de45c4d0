/*
 * Exercises a CryptoProvider through the interface the program uses, mostly by comparing its
 * output with published digests, MACs and derived keys. Tables of cases feed parameterised tests,
 * while single tests cover refused parameters, mismatches and random output. The fixture gives
 * each test its own OpenSSL provider. The self-test part wraps such a provider, spoils one
 * operation at a time and expects cryptoSelfTest to name the check that noticed. The last test
 * changes the process-wide provider, so it has to finish by putting a default one back for
 * whatever runs after it.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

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
// Takes the characters as they are, one byte each and without a terminating zero, so text("abc")
// has 3 bytes and text("") is empty.
Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}
// Turns a SecretBytes result into plain Bytes, so that it can be compared with an expected value
// of that type.
Bytes copy(BytesView v) {
  return Bytes(v.begin(), v.end());
}


// googletest builds a new fixture object for each test and each parameter, so no provider state
// carries over from one case to the next.
class Crypto : public ::testing::Test {
 protected:
  // Must stay declared before p: members are initialised in declaration order, and p is bound by
  // dereferencing this pointer.
  std::shared_ptr<CryptoProvider> provider = makeOpenSSLProvider();
  CryptoProvider& p = *provider;
};

// ---- Hashes (FIPS 180 examples) ----

struct HashCase {
  // The name is passed unchanged to HashParams. The digest is written in hex, two characters per
  // byte, so 40 characters stand for the 20 bytes of SHA-1.
  const char* algorithm;
  std::string input;
  const char* digest;
};

// googletest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of HashCase. It gives the length and not the message, which keeps
// the output short.
void PrintTo(const HashCase& c, std::ostream* os) {
  *os << c.algorithm << " of " << c.input.size() << " bytes";
}

// Joining the fixture with WithParamInterface gives the test body both p and GetParam().
class HashKnownAnswers : public Crypto, public ::testing::WithParamInterface<HashCase> {};

TEST_P(HashKnownAnswers, MatchDigest) {
  EXPECT_EQ(p.hash(text(GetParam().input), HashParams(GetParam().algorithm)), hex(GetParam().digest));
}

// 56 bytes, or 448 bits. SHA-1 and SHA-256 append at least one padding byte and an 8-byte length,
// which makes 65 bytes, so this message spills into a second 64-byte block, unlike "abc".
const std::string kMsg448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

INSTANTIATE_TEST_SUITE_P(
    Fips180, HashKnownAnswers,
    ::testing::Values(
        HashCase{"SHA-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        HashCase{"SHA-1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        HashCase{"SHA-1", kMsg448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        HashCase{"SHA-256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        HashCase{"SHA-256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        HashCase{"SHA-256", kMsg448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}));

TEST_F(Crypto, UnknownHashIsNotSupported) {
  // The cast to void drops the result on purpose, as only the error matters. Here an unknown hash
  // gives NOT_SUPPORTED, whereas deriveKey reports the same name as INVALID_ENCRYPTION_PARAMS.
  expectErr(ErrorCode::NOT_SUPPORTED, [&] { (void)p.hash(text("abc"), HashParams("SHA-512")); });
}

TEST_F(Crypto, FingerprintIsSha256OfTheKey) {
  const Bytes key = p.randomBytes(294);
  EXPECT_EQ(p.fingerprint(key).size(), 32u);
  EXPECT_EQ(p.fingerprint(key), p.hash(key, HashParams("SHA-256")));
}

// ---- HMAC (RFC 4231 cases 1-4, 6, 7; RFC 2202 for SHA-1) ----

struct HmacCase {
  // Also serves as the suffix of the generated test name, so it must be unique in the table and
  // hold only characters that googletest accepts there, which rules out spaces and hyphens.
  const char* name;
  Bytes key;
  Bytes data;
  const char* hash;
  const char* mac;
};

void PrintTo(const HmacCase& c, std::ostream* os) {
  *os << c.name;
}

class HmacKnownAnswers : public Crypto, public ::testing::WithParamInterface<HmacCase> {};

TEST_P(HmacKnownAnswers, SignAndVerify) {
  const HmacCase& c = GetParam();
  // The size is given in bits: the 20-byte key of Case1 becomes 160, and the empty key becomes 0.
  const HMACParams params(c.hash, static_cast<std::int64_t>(c.key.size() * 8));
  const Bytes mac = p.sign(c.key, c.data, params);
  EXPECT_EQ(mac, hex(c.mac));
  // Verifies the MAC that was just computed, so signing and verifying must agree as well as match
  // the published value.
  EXPECT_TRUE(p.verify(c.key, mac, c.data, params));
}

const std::string kLongKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
const std::string kLongDataText =
    "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
    "be hashed "
    "before being used by the HMAC algorithm.";

// Key length is what sets these cases apart. HMAC pads a key shorter than the 64-byte block with
// zeros, down to the empty key, but replaces a longer one, such as the 131-byte keys here, with
// its digest first.
INSTANTIATE_TEST_SUITE_P(
    Rfc4231, HmacKnownAnswers,
    ::testing::Values(HmacCase{"Case1", Bytes(20, 0x0b), text("Hi There"), "SHA-256",
                               "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
                      HmacCase{"Case2ShortKey", text("Jefe"), text("what do ya want for nothing?"), "SHA-256",
                               "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
                      HmacCase{"Case3", Bytes(20, 0xaa), Bytes(50, 0xdd), "SHA-256",
                               "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
                      HmacCase{"Case4", hex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
                               Bytes(50, 0xcd), "SHA-256",
                               "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
                      HmacCase{"Case6LongKey", Bytes(131, 0xaa), text(kLongKeyText), "SHA-256",
                               "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
                      HmacCase{"Case7LongKeyAndData", Bytes(131, 0xaa), text(kLongDataText), "SHA-256",
                               "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
                      HmacCase{"EmptyKeyAndData", Bytes{}, Bytes{}, "SHA-256",
                               "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
                      HmacCase{"Sha1Rfc2202Case1", Bytes(20, 0x0b), text("Hi There"), "SHA-1",
                               "b617318655057264e28bc0b6fb378c8ef146be00"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key one byte short of the 32 that generateKey yields by default is still accepted. The MAC
// keeps its 32 bytes because its length comes from the hash and not from the key.
TEST_F(Crypto, HmacWithA31ByteKeySignsAndVerifies) {
  const Bytes key = p.randomBytes(31);
  const Bytes data = text("session data");
  const Bytes mac = p.sign(key, data, HMACParams{});
  EXPECT_EQ(mac.size(), 32u);
  EXPECT_TRUE(p.verify(key, mac, data, HMACParams{}));
}

TEST_F(Crypto, HmacVerifyIsFalseForAnyMismatch) {
  const Bytes key = p.randomBytes(32);
  const Bytes data = text("request body");
  const Bytes mac = p.sign(key, data, HMACParams{});
  Bytes flipped = mac;
  // Index 31 is the last byte of the 32-byte MAC, so a comparison that stopped early would miss
  // this change.
  flipped[31] ^= 0x01;
  Bytes longer = mac;
  longer.push_back(0);
  const Bytes otherKey = p.randomBytes(32);
  const Bytes otherData = text("request bodY");
  struct Case {
    const char* name;
    // These are views that own nothing. The buffers they point to are locals declared above the
    // table, and they have to outlive the loop that reads it.
    BytesView key, signature, data;
  };
  // Each row departs from the valid triple in one place. The wrong lengths, 31, 33 and 0 bytes,
  // must give false just like wrong content, and not throw.
  const std::vector<Case> cases = {
      {"flipped bit", key, flipped, data}, {"truncated", key, BytesView(mac).first(31), data},
      {"extended", key, longer, data},     {"empty signature", key, {}, data},
      {"other key", otherKey, mac, data},  {"other data", key, mac, otherData},
  };
  for (const auto& c : cases) EXPECT_FALSE(p.verify(c.key, c.signature, c.data, HMACParams{})) << c.name;
}

TEST_F(Crypto, UnknownSigningAlgorithmIsNotSupported) {
  HMACParams hmac;
  hmac.algorithm = "CMAC";
  RSASigningParams rsa;
  rsa.algorithm = "RSASSA-PKCS1-v1_5";
  // Thirty-two bytes of 1 are no RSA key, so the RSA calls can only give NOT_SUPPORTED if the
  // algorithm name is refused before the key itself is complained about.
  const Bytes key(32, 1);
  expectErr(ErrorCode::NOT_SUPPORTED, [&] { (void)p.sign(key, key, hmac); });
  expectErr(ErrorCode::NOT_SUPPORTED, [&] { (void)p.verify(key, key, key, hmac); });
  expectErr(ErrorCode::NOT_SUPPORTED, [&] { (void)p.sign(key, key, rsa); });
  expectErr(ErrorCode::NOT_SUPPORTED, [&] { (void)p.verify(key, key, key, rsa); });
}

// ---- PBKDF2 ----

struct Pbkdf2Case {
  const char* name;
  std::string password;
  std::string salt;
  std::int64_t iterations;
  const char* hash;
  // In bits, so 256 asks for 32 bytes and 160 for 20. The expected hex must have exactly that
  // length, since the comparison covers size as well as content.
  std::int64_t keySize;
  const char* key;
};

void PrintTo(const Pbkdf2Case& c, std::ostream* os) {
  *os << c.name;
}

class Pbkdf2KnownAnswers : public Crypto, public ::testing::WithParamInterface<Pbkdf2Case> {};

TEST_P(Pbkdf2KnownAnswers, DeriveKey) {
  const Pbkdf2Case& c = GetParam();
  PBKDF2Params params(c.iterations, text(c.salt));
  // The constructor takes only the iterations and the salt. Hash and key size are set afterwards,
  // so that the SHA-1 row can ask for its own 160 bits.
  params.hash = c.hash;
  params.keySize = c.keySize;
  const SecretBytes key = p.deriveKey(text(c.password), params);
  EXPECT_EQ(copy(key), hex(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    WellKnown, Pbkdf2KnownAnswers,
    ::testing::Values(Pbkdf2Case{"Sha256C1", "password", "salt", 1, "SHA-256", 256,
                                 "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
                      Pbkdf2Case{"Sha256C2", "password", "salt", 2, "SHA-256", 256,
                                 "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
                      Pbkdf2Case{"Sha256C4096", "password", "salt", 4096, "SHA-256", 256,
                                 "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
                      Pbkdf2Case{"EmptyPasswordAndSalt", "", "", 1, "SHA-256", 256,
                                 "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"},
                      Pbkdf2Case{"Sha1Rfc6070C1", "password", "salt", 1, "SHA-1", 160,
                                 "0c60c80f961f0e71f3a9b524af6012062fe037a6"}),
    [](const auto& info) { return std::string(info.param.name); });

// The derivation for SHA-256 runs its rounds from precomputed hash states: it must give the generic
// derivation's bytes for every shape of input (keys longer than a block are hashed first; salts fill
// the first block partly, exactly or beyond; keys longer than one digest take several blocks).
TEST_F(Crypto, Sha256DerivationMatchesTheGenericOneForEveryShape) {
  // Counts the finished combinations, so that the test cannot pass with a list that was emptied or
  // a loop that was skipped.
  std::size_t checked = 0;
  for (std::size_t passwordLength : {0, 1, 31, 63, 64, 65, 150}) {
    // PBKDF2 appends a 4-byte block index to the salt before the first HMAC. A 64-byte salt
    // therefore gives 68 bytes of message and needs more than one hash block.
    for (std::size_t saltLength : {0, 4, 16, 55, 56, 64, 100}) {
      for (std::int64_t iterations : {1, 2, 3, 50}) {
        // Bits again: 8 asks for a single byte, 264 for 33 bytes and so one byte of a second
        // digest, and 800 for 100 bytes, which is three full digests and 4 bytes of a fourth.
        for (std::int64_t keySize : {8, 256, 264, 512, 800}) {
          Bytes password(passwordLength);
          Bytes salt(saltLength);
          // The cast keeps the low 8 bits. For i = 10 and keySize = 256 the sum is 566, which is
          // stored as 54. Mixing in the loop variable makes the password differ between key sizes
          // and the salt between iteration counts.
          for (std::size_t i = 0; i < passwordLength; ++i) password[i] = static_cast<std::uint8_t>(i * 31 + keySize);
          for (std::size_t i = 0; i < saltLength; ++i) salt[i] = static_cast<std::uint8_t>(i * 17 + iterations);
          PBKDF2Params params(iterations, salt);
          params.keySize = keySize;
          const SecretBytes key = p.deriveKey(password, params);
          Bytes expected(static_cast<std::size_t>(keySize / 8));
          // OpenSSL's own function is the reference. It returns 1 on success, which is asserted
          // first because expected would otherwise still hold its initial zeros.
          ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                                      salt.data(), static_cast<int>(salt.size()), static_cast<int>(iterations),
                                      EVP_sha256(), static_cast<int>(expected.size()), expected.data()),
                    1);
          ASSERT_EQ(copy(key), expected) << passwordLength << " " << saltLength << " " << iterations << " " << keySize;
          ++checked;
        }
      }
    }
  }
  // 980 combinations in all. Changing one of the lists above means changing its factor here.
  EXPECT_EQ(checked, 7u * 7u * 4u * 5u);
}

TEST_F(Crypto, DeriveKeyRefusesUnusableParameters) {
  struct Case {
    const char* name;
    // Changes one field of parameters that are otherwise valid, so the refusal can be traced to
    // that field alone.
    std::function<void(PBKDF2Params&)> change;
  };
  const std::vector<Case> cases = {
      {"zero iterations", [](PBKDF2Params& x) { x.iterations = 0; }},
      {"negative iterations", [](PBKDF2Params& x) { x.iterations = -5; }},
      {"zero key size", [](PBKDF2Params& x) { x.keySize = 0; }},
      {"key size not whole bytes", [](PBKDF2Params& x) { x.keySize = 250; }},
      {"unknown hash", [](PBKDF2Params& x) { x.hash = "SHA-512"; }},
      {"other algorithm", [](PBKDF2Params& x) { x.algorithm = "scrypt"; }},
  };
  for (const auto& c : cases) {
    // Built anew for each case, otherwise the bad value of one row would still be there in the
    // next. 250 bits, for example, would be 31.25 bytes.
    PBKDF2Params params(1, text("salt"));
    c.change(params);
    SCOPED_TRACE(c.name);
    expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.deriveKey(text("pw"), params); });
  }
}

// ---- Random bytes and key generation ----

TEST_F(Crypto, RandomBytesAndSymmetricKeys) {
  EXPECT_TRUE(p.randomBytes(0).empty());
  EXPECT_EQ(p.randomBytes(100).size(), 100u);
  // Two fair 16-byte draws are equal with a chance of 1 in 2^128, so a failure here points to a
  // broken source and not to bad luck.
  EXPECT_NE(p.randomBytes(16), p.randomBytes(16));
  const SecretBytes aes = p.generateKey(AESKeyParams{});
  const SecretBytes hmac = p.generateKey(HMACKeyParams{});
  EXPECT_EQ(aes.size(), 32u);
  EXPECT_EQ(hmac.size(), 32u);
  EXPECT_FALSE(aes == p.generateKey(AESKeyParams{}));

  // The two kinds of key have different rules: a 128-bit AES key is refused although AES itself
  // defines that size, while an HMAC key may have 512 bits and then comes out as 64 bytes.
  AESKeyParams aes128;
  aes128.keySize = 128;
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.generateKey(aes128); });
  HMACKeyParams hmac512;
  hmac512.keySize = 512;
  EXPECT_EQ(p.generateKey(hmac512).size(), 64u);
  HMACKeyParams hmacZero;
  hmacZero.keySize = 0;
  expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { (void)p.generateKey(hmacZero); });
}

// ---- timingSafeEqual ----

TEST_F(Crypto, TimingSafeEqual) {
  struct Case {
    Bytes a, b;
    bool equal;
  };
  // The row with an empty side and a single zero byte matters: code that padded the shorter input
  // with zeros would call the two equal.
  const std::vector<Case> cases = {
      {{}, {}, true},
      {text("abc"), text("abc"), true},
      {text("abc"), text("abd"), false},
      {text("abc"), text("abcd"), false},
      {{}, Bytes{0}, false},
      {Bytes(1000, 7), Bytes(1000, 7), true},
  };
  for (const auto& c : cases) {
    // Both orders are tried because a loop bounded by the first argument's length would accept
    // "abc" against "abcd" and notice the difference only the other way round.
    EXPECT_EQ(p.timingSafeEqual(c.a, c.b), c.equal) << bytesToHex(c.a) << " vs " << bytesToHex(c.b);
    EXPECT_EQ(p.timingSafeEqual(c.b, c.a), c.equal) << bytesToHex(c.b) << " vs " << bytesToHex(c.a);
  }
}

// ---- Start-up self-test ----

enum class Fault {
  // None leaves the wrapper transparent. CcmUnsupported makes an operation throw,
  // PssVerifiesAnything makes one accept too much, and the others flip one bit of a result.
  None,
  Sha1,
  Sha256,
  Hmac,
  Pbkdf2,
  GcmEncrypt,
  CcmDecrypt,
  PssVerifiesAnything,
  CcmUnsupported
};

/// The OpenSSL provider with one operation broken on purpose.
class FaultyProvider final : public CryptoProvider {
 public:
  // Calls are forwarded to an inner provider, which uses its own methods and not these overrides.
  // Breaking hash() therefore leaves HMAC and PBKDF2 intact, and a fault stays within the
  // operation it is named after.
  explicit FaultyProvider(Fault fault) : fault_(fault) {}
  Bytes randomBytes(std::size_t n) override { return inner_->randomBytes(n); }
  Bytes hash(BytesView data, const HashParams& params) override {
    Bytes out = inner_->hash(data, params);
    if ((fault_ == Fault::Sha1 && params.algorithm == "SHA-1") ||
        (fault_ == Fault::Sha256 && params.algorithm == "SHA-256"))
      out[0] ^= 1;
    return out;
  }
  SecretBytes generateKey(const AESKeyParams& params) override { return inner_->generateKey(params); }
  SecretBytes generateKey(const HMACKeyParams& params) override { return inner_->generateKey(params); }
  RSAKeyPair generateKey(const RSAKeyParams& params) override { return inner_->generateKey(params); }
  SecretBytes deriveKey(BytesView password, const PBKDF2Params& params) override {
    SecretBytes out = inner_->deriveKey(password, params);
    // Index 31 exists only if the derived key has at least 32 bytes, so this fault must not be
    // combined with a shorter key size.
    if (fault_ == Fault::Pbkdf2) out[31] ^= 1;
    return out;
  }
  Bytes encrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    // Thrown before the inner call, as a provider without this mode would do. The self-test has to
    // turn it into its own error code.
    if (fault_ == Fault::CcmUnsupported && params.algorithm == "AES-CCM") fail(ErrorCode::NOT_SUPPORTED);
    Bytes out = inner_->encrypt(key, data, params);
    if (fault_ == Fault::GcmEncrypt && params.algorithm == "AES-GCM") out.back() ^= 1;
    return out;
  }
  Bytes encrypt(BytesView key, BytesView data, const RSAEncryptionParams& params) override {
    return inner_->encrypt(key, data, params);
  }
  SecretBytes decrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    SecretBytes out = inner_->decrypt(key, data, params);
    // The inner decryption has already succeeded at this point, so the fault is wrong plaintext
    // and not a failed authentication. It needs at least one byte of output.
    if (fault_ == Fault::CcmDecrypt && params.algorithm == "AES-CCM") out[0] ^= 1;
    return out;
  }
  SecretBytes decrypt(BytesView key, BytesView data, const RSAEncryptionParams& params) override {
    return inner_->decrypt(key, data, params);
  }
  Bytes sign(BytesView key, BytesView data, const HMACParams& params) override {
    Bytes out = inner_->sign(key, data, params);
    // Only signing is spoiled. The HMAC verify below still uses the intact provider, so it rejects
    // a MAC made here.
    if (fault_ == Fault::Hmac) out[5] ^= 1;
    return out;
  }
  Bytes sign(BytesView key, BytesView data, const RSASigningParams& params) override {
    return inner_->sign(key, data, params);
  }
  bool verify(BytesView key, BytesView signature, BytesView data, const HMACParams& params) override {
    return inner_->verify(key, signature, data, params);
  }
  bool verify(BytesView key, BytesView signature, BytesView data, const RSASigningParams& params) override {
    // With this fault the inner provider is not even asked. A check that tries good signatures
    // only would pass, so noticing it takes one that expects false.
    return fault_ == Fault::PssVerifiesAnything || inner_->verify(key, signature, data, params);
  }

 private:
  // Each wrapper owns a separate provider, so a fault cannot reach the process-wide one or the
  // fixture's.
  std::shared_ptr<CryptoProvider> inner_ = makeOpenSSLProvider();
  Fault fault_;
};

TEST(CryptoSelfTest, PassesOnTheOpenSSLProvider) {
  auto provider = makeOpenSSLProvider();
  EXPECT_EQ(cryptoSelfTest(*provider), 7u);
  // Without a fault the wrapper must pass the same 7 checks. That shows the failures in the next
  // test come from the fault and not from the forwarding.
  FaultyProvider healthy(Fault::None);
  EXPECT_EQ(cryptoSelfTest(healthy), 7u);
}

TEST(CryptoSelfTest, NamesTheFirstFailingCheck) {
  const std::vector<std::pair<Fault, std::string>> cases = {
      {Fault::Sha1, "SHA-1"},
      {Fault::Sha256, "SHA-256 \"abc\""},
      {Fault::Hmac, "HMAC-SHA-256"},
      {Fault::Pbkdf2, "PBKDF2"},
      {Fault::GcmEncrypt, "AES-256-GCM"},
      {Fault::CcmDecrypt, "AES-CCM"},
      {Fault::CcmUnsupported, "AES-CCM"},
      {Fault::PssVerifiesAnything, "RSA-OAEP and RSA-PSS"},
  };
  for (const auto& [fault, check] : cases) {
    SCOPED_TRACE(check);
    FaultyProvider provider(fault);
    // expectErr hands back the message, so the code and the text can both be tested. Even
    // CcmUnsupported, which throws NOT_SUPPORTED inside, must arrive as ENCRYPTION_FAILED.
    const std::string message =
        expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { (void)cryptoSelfTest(provider); });
    // Looks for the check's name anywhere in the message, so the wording around it may change
    // freely.
    EXPECT_NE(message.find(check), std::string::npos) << message;
  }
}

// ---- The process-wide provider ----

TEST(CryptoProviderRegistry, DefaultReplacementAndRestore) {
  CryptoProvider& before = getCryptoProvider();
  EXPECT_EQ(before.hash(text("abc"), HashParams("SHA-1")), hex("a9993e364706816aba3e25717850c26c9cd0d89d"));

  auto replacement = makeOpenSSLProvider();
  // Taken before the move below, after which replacement can no longer be relied on to give the
  // address.
  CryptoProvider* raw = replacement.get();
  setCryptoProvider(std::move(replacement));
  EXPECT_EQ(&getCryptoProvider(), raw);
  // A reference taken before the replacement stays usable.
  EXPECT_EQ(before.randomBytes(4).size(), 4u);

  // Null does not leave the process without a provider: the next getCryptoProvider() must return a
  // working one that is not the replacement.
  setCryptoProvider(nullptr);
  EXPECT_NE(&getCryptoProvider(), raw);
  EXPECT_EQ(getCryptoProvider().hash(text(""), HashParams("SHA-256")).size(), 32u);
}

}  // namespace
}  // namespace qv
