/*
 * Pins the JSON text of the crypto parameter records and the rules by which such text is accepted
 * back. One table compares the text of each default record with a literal, a second feeds altered
 * texts to fromJSON and expects either success or ENCODING_ERROR, and separate tests cover byte
 * fields and records built directly in code. Both tables hide the record type behind a
 * std::function, so a single test body serves all the record types. The texts are compared
 * character by character, so a changed default, member order or version string fails here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// The raw form of every parameter record with its defaults: member names, order, values and kind.
struct DefaultForm {
  const char* record;
  // Builds the record and writes it when the test runs, not when the table is registered.
  std::function<std::string()> json;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the struct's raw bytes.
void PrintTo(const DefaultForm& c, std::ostream* os) {
  *os << c.record;
}

class DefaultRawForm : public ::testing::TestWithParam<DefaultForm> {};

TEST_P(DefaultRawForm, WritesFieldsInOrderWithDefaults) {
  EXPECT_EQ(GetParam().json(), GetParam().expected);
}

// The last argument names each test after its record, so the record strings must be unique and
// hold only characters GoogleTest allows in test names, which excludes spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    AllRecords, DefaultRawForm,
    ::testing::Values(
        DefaultForm{"AESKeyParams", [] { return AESKeyParams{}.toJSON(); },
                    R"({"algorithm":"AES","keySize":256,"kind":"aeskeyparams","version":"4.0.0"})"},
        DefaultForm{"HMACKeyParams", [] { return HMACKeyParams{}.toJSON(); },
                    R"({"algorithm":"HMAC","keySize":256,"kind":"hmackeyparams","version":"4.0.0"})"},
        DefaultForm{"RSAKeyParams", [] { return RSAKeyParams{}.toJSON(); },
                    R"({"algorithm":"RSA","modulusLength":2048,"hash":"SHA-256","publicExponent":"AQAB",)"
                    R"("kind":"rsakeyparams","version":"4.0.0"})"},
        DefaultForm{"PBKDF2Params", [] { return PBKDF2Params{}.toJSON(); },
                    R"({"algorithm":"PBKDF2","hash":"SHA-256","keySize":256,"iterations":1000000,"salt":"",)"
                    R"("kind":"pbkdf2params","version":"4.0.0"})"},
        DefaultForm{"AESEncryptionParams", [] { return AESEncryptionParams{}.toJSON(); },
                    R"({"algorithm":"AES-GCM","tagSize":128,"keySize":256,"iv":"","additionalData":"",)"
                    R"("kind":"aesencryptionparams","version":"4.0.0"})"},
        DefaultForm{
            "RSAEncryptionParams", [] { return RSAEncryptionParams{}.toJSON(); },
            R"({"algorithm":"RSA-OAEP","hash":"SHA-256","kind":"rsaencryptionparams","version":"4.0.0"})"},
        DefaultForm{"RSASigningParams", [] { return RSASigningParams{}.toJSON(); },
                    R"({"algorithm":"RSA-PSS","hash":"SHA-256","saltLength":32,"kind":"rsasigningparams",)"
                    R"("version":"4.0.0"})"},
        DefaultForm{
            "HMACParams", [] { return HMACParams{}.toJSON(); },
            R"({"algorithm":"HMAC","hash":"SHA-256","keySize":256,"kind":"hmacparams","version":"4.0.0"})"},
        DefaultForm{"HashParams", [] { return HashParams{}.toJSON(); },
                    R"({"algorithm":"SHA-256","kind":"hashparams","version":"4.0.0"})"}),
    [](const auto& info) { return std::string(info.param.record); });

TEST(CryptoParams, ByteFieldsTravelAsUrlSafeBase64AndReadBack) {
  // These bytes are chosen to show the alphabet: standard base64 gives "+/8AAQ==", the URL-safe
  // form swaps the first two characters for "-_" and drops the padding.
  PBKDF2Params params(123456, Bytes{0xfb, 0xff, 0x00, 0x01});
  const std::string json = params.toJSON();
  EXPECT_EQ(json,
            R"({"algorithm":"PBKDF2","hash":"SHA-256","keySize":256,"iterations":123456,"salt":"-_8AAQ",)"
            R"("kind":"pbkdf2params","version":"4.0.0"})");
  const auto back = fromJSON<PBKDF2Params>(json);
  EXPECT_EQ(back.iterations, 123456);
  EXPECT_EQ(back.salt, (Bytes{0xfb, 0xff, 0x00, 0x01}));

  AESEncryptionParams aes;
  // Algorithm and tag size differ from their defaults (AES-GCM and 128), so a reader that ignored
  // the text and kept the defaults would be caught.
  aes.algorithm = "AES-CCM";
  aes.tagSize = 64;
  aes.iv = Bytes(16, 0xab);
  aes.additionalData = {1, 2, 3};
  const auto aesBack = fromJSON<AESEncryptionParams>(aes.toJSON());
  EXPECT_EQ(aesBack.algorithm, "AES-CCM");
  EXPECT_EQ(aesBack.tagSize, 64);
  EXPECT_EQ(aesBack.iv, aes.iv);
  EXPECT_EQ(aesBack.additionalData, aes.additionalData);

  // Algorithm, modulus length and hash are left out on purpose: members that are absent do not
  // make reading fail.
  const auto rsa =
      fromJSON<RSAKeyParams>(R"({"publicExponent":"AQAB","kind":"rsakeyparams","version":"4.0.0"})");
  // AQAB is the big-endian number 0x010001, that is 65537, the usual RSA exponent.
  EXPECT_EQ(rsa.publicExponent, (Bytes{0x01, 0x00, 0x01}));
}

// Reading a raw form succeeds exactly when the record's validation rule holds; otherwise ENCODING_ERROR.
struct ReadCase {
  const char* name;
  // Reads the text as one particular record type; the type is fixed by reader<T>, which lets one
  // table mix all records.
  std::function<void(const std::string&)> read;
  std::string json;
  bool valid;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

// Drops the record it reads, because these cases only ask whether reading throws.
template <class T>
std::function<void(const std::string&)> reader() {
  return [](const std::string& json) { (void)fromJSON<T>(json); };
}

class ReadingValidates : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingValidates, AcceptsOrRefusesWithEncodingError) {
  const ReadCase& c = GetParam();
  if (c.valid) {
    EXPECT_NO_THROW(c.read(c.json));
    return;
  }
  try {
    c.read(c.json);
    ADD_FAILURE() << "read without error";
  } catch (const Err& e) {
    EXPECT_TRUE(e.is(ErrorCode::ENCODING_ERROR)) << e.codeText();
  }
}

// Puts the given members in front of the kind and version. For example, raw("hashparams",
// R"("algorithm":"SHA-1")") gives {"algorithm":"SHA-1","kind":"hashparams","version":"4.0.0"}.
// With no members the comma is left out too, since a leading comma is not valid JSON. The members
// are inserted as they are, so the caller has to quote them correctly.
std::string raw(const std::string& kind, const std::string& members) {
  return "{" + members + (members.empty() ? "" : ",") + R"("kind":")" + kind + R"(","version":"4.0.0"})";
}

// Each refused case changes a single member, so the refusal can be traced to that member. The
// iteration limit is exclusive: 9999999 is read, 10000000 is not. A value of the wrong JSON type,
// such as iterations given as text, ends in the same ENCODING_ERROR as a value out of range. SHA-1
// is accepted for plain hashing but refused for PBKDF2, OAEP and HMAC, so the rules belong to each
// record and are not shared.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadingValidates,
    ::testing::Values(
        ReadCase{"Pbkdf2Defaults", reader<PBKDF2Params>(), raw("pbkdf2params", ""), true},
        ReadCase{"Pbkdf2IterationsJustBelowMax", reader<PBKDF2Params>(),
                 raw("pbkdf2params", R"("iterations":9999999,"salt":"c2FsdA")"), true},
        ReadCase{"Pbkdf2IterationsAtMax", reader<PBKDF2Params>(),
                 raw("pbkdf2params", R"("iterations":10000000)"), false},
        ReadCase{"Pbkdf2IterationsAsText", reader<PBKDF2Params>(),
                 raw("pbkdf2params", R"("iterations":"1000")"), false},
        ReadCase{"Pbkdf2HashSha1", reader<PBKDF2Params>(), raw("pbkdf2params", R"("hash":"SHA-1")"), false},
        ReadCase{"Pbkdf2KeySize128", reader<PBKDF2Params>(), raw("pbkdf2params", R"("keySize":128)"), false},
        ReadCase{"Pbkdf2OtherAlgorithm", reader<PBKDF2Params>(),
                 raw("pbkdf2params", R"("algorithm":"scrypt")"), false},
        ReadCase{"Pbkdf2SaltAsNumber", reader<PBKDF2Params>(), raw("pbkdf2params", R"("salt":5)"), false},
        ReadCase{"HashSha1", reader<HashParams>(), raw("hashparams", R"("algorithm":"SHA-1")"), true},
        ReadCase{"HashSha256", reader<HashParams>(), raw("hashparams", R"("algorithm":"SHA-256")"), true},
        ReadCase{"HashSha512", reader<HashParams>(), raw("hashparams", R"("algorithm":"SHA-512")"), false},
        ReadCase{"AesGcmTag96", reader<AESEncryptionParams>(), raw("aesencryptionparams", R"("tagSize":96)"),
                 true},
        ReadCase{
            "AesCcmTag64", reader<AESEncryptionParams>(),
            raw("aesencryptionparams", R"("algorithm":"AES-CCM","tagSize":64,"iv":"AAECAwQFBgcICQoLDA0ODw")"),
            true},
        ReadCase{"AesTag32", reader<AESEncryptionParams>(), raw("aesencryptionparams", R"("tagSize":32)"),
                 false},
        ReadCase{"AesKeySize128", reader<AESEncryptionParams>(),
                 raw("aesencryptionparams", R"("keySize":128)"), false},
        ReadCase{"AesCbc", reader<AESEncryptionParams>(),
                 raw("aesencryptionparams", R"("algorithm":"AES-CBC")"), false},
        ReadCase{"AesKey128", reader<AESKeyParams>(), raw("aeskeyparams", R"("keySize":128)"), false},
        ReadCase{"HmacKeyAlgorithmAes", reader<HMACKeyParams>(), raw("hmackeyparams", R"("algorithm":"AES")"),
                 false},
        ReadCase{"RsaKeyDefaults", reader<RSAKeyParams>(), raw("rsakeyparams", ""), true},
        ReadCase{"RsaKey4096", reader<RSAKeyParams>(), raw("rsakeyparams", R"("modulusLength":4096)"), false},
        ReadCase{"RsaKeyExponentNotText", reader<RSAKeyParams>(),
                 raw("rsakeyparams", R"("publicExponent":[1,0,1])"), false},
        ReadCase{"RsaOaepSha1", reader<RSAEncryptionParams>(),
                 raw("rsaencryptionparams", R"("hash":"SHA-1")"), false},
        ReadCase{"RsaPssSalt20", reader<RSASigningParams>(), raw("rsasigningparams", R"("saltLength":20)"),
                 false},
        ReadCase{"HmacSha1", reader<HMACParams>(), raw("hmacparams", R"("hash":"SHA-1")"), false},
        ReadCase{"HmacKeySize160", reader<HMACParams>(), raw("hmacparams", R"("keySize":160)"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CryptoParams, RecordsBuiltInCodeAreNotValidated) {
  // One-time passwords sign with HMAC-SHA-1 and a key size equal to the secret's length.
  HMACParams otp("SHA-1", 80);
  EXPECT_EQ(otp.hash, "SHA-1");
  EXPECT_EQ(otp.keySize, 80);
  // validate() reports by its return value and does not throw. The constructor accepted these
  // values, while reading refuses SHA-1 in an HMAC record.
  EXPECT_FALSE(otp.validate());
  EXPECT_EQ(PBKDF2Params(1).iterations, 1);
  // A count of one passes: the rule limits iterations from above but does not demand a high count.
  EXPECT_TRUE(PBKDF2Params(1).validate());
}

}  // namespace
}  // namespace qv
