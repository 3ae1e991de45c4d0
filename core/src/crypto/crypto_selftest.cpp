// Start-up check of the crypto layer: published known answers, plus an RSA round trip (RSA-OAEP and
// RSA-PSS are randomised, so they have no fixed answers).

#include <exception>
#include <string>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// Runs checks against one provider, held by reference, and counts those that pass. The first
// failure throws, so later checks do not run.
class SelfTest {
 public:
  explicit SelfTest(CryptoProvider& provider) : p_(provider) {}

  /// Runs one named check; any mismatch or failure inside it fails the whole test with that name.
  template <class F>
  void check(const std::string& name, F&& body) {
    bool ok = false;
    try {
      ok = body(p_);
    } catch (...) {
      // Catches everything, so a provider that throws and one that returns wrong bytes both end in
      // an error naming the check; the thrown exception is kept as the cause.
      throw Err(ErrorCode::ENCRYPTION_FAILED, "Crypto self-test failed: " + name, std::current_exception());
    }
    // This stands outside the try block, so the mismatch error is not caught and wrapped a second
    // time.
    if (!ok) fail(ErrorCode::ENCRYPTION_FAILED, "Crypto self-test failed: " + name);
    ++count_;
  }

  [[nodiscard]] std::size_t count() const noexcept { return count_; }

 private:
  CryptoProvider& p_;
  std::size_t count_ = 0;
};

bool sameBytes(BytesView a, std::string_view hex) {
  return equalBytes(a, hexToBytes(hex));
}

}  // namespace

// Returns 7, the number of checks, when all pass; otherwise the error from the failing check
// leaves this function.
std::size_t cryptoSelfTest(CryptoProvider& provider) {
  SelfTest t(provider);

  // FIPS 180-4 examples.
  t.check("SHA-1 \"abc\"", [](CryptoProvider& p) {
    return sameBytes(p.hash(asBytes("abc"), HashParams("SHA-1")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  });
  t.check("SHA-256 \"abc\"", [](CryptoProvider& p) {
    return sameBytes(p.hash(asBytes("abc"), HashParams("SHA-256")),
                     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });

  // RFC 4231 test case 2.
  t.check("HMAC-SHA-256 (RFC 4231 case 2)", [](CryptoProvider& p) {
    // The default HMACParams must mean SHA-256 for this answer to match. The four-byte key is used
    // as it is, whatever keySize says.
    const Bytes mac = p.sign(asBytes("Jefe"), asBytes("what do ya want for nothing?"), HMACParams{});
    return sameBytes(mac, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843") &&
           p.verify(asBytes("Jefe"), mac, asBytes("what do ya want for nothing?"), HMACParams{});
  });

  // PBKDF2-HMAC-SHA256, P = "password", S = "salt", c = 2, dkLen = 32.
  t.check("PBKDF2-HMAC-SHA256", [](CryptoProvider& p) {
    // The key size is left at its default, which must be 256 bits to give the 32 bytes expected
    // below.
    PBKDF2Params params(2, Bytes{'s', 'a', 'l', 't'});
    return sameBytes(p.deriveKey(asBytes("password"), params),
                     "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
  });

  // Test case 18 of the published GCM test vectors: 256-bit key and a 60-byte iv, which goes through GHASH.
  t.check("AES-256-GCM with a 60-byte iv", [](CryptoProvider& p) {
    const Bytes key = hexToBytes("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    AESEncryptionParams params;
    // The adjacent literals join into one string of 120 hex digits, 60 bytes; where they are split
    // has no meaning.
    params.iv = hexToBytes(
        "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b525416ae"
        "dbf5a0de6a"
        "57a637b39b");
    params.additionalData = hexToBytes("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    const Bytes plain = hexToBytes(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16a"
        "edf5aa0de6"
        "57ba637b39");
    // The result is the ciphertext with the tag right behind it: 60 + 16 = 76 bytes, so the
    // default tagSize must be 128. The plaintext is no multiple of 16 bytes, which also exercises
    // a partial last block.
    const Bytes sealed = p.encrypt(key, plain, params);
    return sameBytes(sealed,
                     "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf40fc0c3b780f244452da3ebf"
                     "1c5d82cde"
                     "a2418997200ef82e44ae7e3fa44a8266ee1c8eb0c8b5d4cf5ae9f19a") &&
           equalBytes(p.decrypt(key, sealed, params), plain);
  });

  // SP 800-38C example 1: a 7-byte nonce and a 32-bit tag.
  t.check("AES-CCM (SP 800-38C example 1)", [](CryptoProvider& p) {
    const Bytes key = hexToBytes("404142434445464748494a4b4c4d4e4f");
    AESEncryptionParams params;
    // The default algorithm is replaced here, which makes the OpenSSL provider pass both calls to
    // its CCM provider.
    params.algorithm = "AES-CCM";
    params.tagSize = 32;
    // With 7 iv bytes ccmLengthField returns 15 - 7 = 8, so the nonce is 15 - 8 = 7 bytes, the
    // whole iv.
    params.iv = hexToBytes("10111213141516");
    params.additionalData = hexToBytes("0001020304050607");
    const Bytes plain = hexToBytes("20212223");
    const Bytes sealed = p.encrypt(key, plain, params);
    // The eight bytes are four of ciphertext, 7162015b, and four of tag, 4dac255d.
    return sameBytes(sealed, "7162015b4dac255d") && equalBytes(p.decrypt(key, sealed, params), plain);
  });

  t.check("RSA-OAEP and RSA-PSS round trip", [](CryptoProvider& p) {
    const RSAKeyPair pair = p.generateKey(RSAKeyParams{});
    const SecretBytes secret = p.generateKey(AESKeyParams{});
    const Bytes wrapped = p.encrypt(pair.publicKey, secret, RSAEncryptionParams{});
    const Bytes message = {'q', 'v'};
    const Bytes signature = p.sign(pair.privateKey, message, RSASigningParams{});
    // Differs from message in its last byte only; the signature must not verify for it, which
    // catches a verify that accepts everything.
    const Bytes other = {'q', 'w'};
    // A 2048-bit modulus makes both the wrapped secret and the signature 2048 / 8 = 256 bytes. The
    // public key takes 294 bytes as a DER SubjectPublicKeyInfo with a three-byte exponent such as
    // 65537.
    return pair.publicKey.size() == 294 && wrapped.size() == 256 &&
           p.decrypt(pair.privateKey, wrapped, RSAEncryptionParams{}) == secret && signature.size() == 256 &&
           p.verify(pair.publicKey, signature, message, RSASigningParams{}) &&
           !p.verify(pair.publicKey, signature, other, RSASigningParams{});
  });

  return t.count();
}

// Tests the process-wide provider, which getCryptoProvider creates on OpenSSL if none has been
// installed yet.
std::size_t cryptoSelfTest() {
  return cryptoSelfTest(getCryptoProvider());
}

}  // namespace qv
