// The provider backed by OpenSSL 3 (EVP interfaces only). AES-CCM goes to the legacy provider.

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <memory>
#include <string>

#include "quorvane/encoding/huge_pages.hpp"
#include "pbkdf2_sha256.hpp"
#include "openssl_support.hpp"
#include "quorvane/crypto/crypto.hpp"

namespace qv {
namespace {

using ossl::failWith;

using Bignum = std::unique_ptr<BIGNUM, ossl::Deleter<BN_free>>;

// OpenSSL registers its clean-up at exit when it is first initialised (loading its configuration happens
// on the first algorithm fetch otherwise), and that clean-up stops releasing the per-thread state of
// threads that end after it. Initialising it while the program starts, before any worker thread exists,
// makes it clean up last, after the worker pool has been joined.
[[maybe_unused]] const bool kOpenSSLInitialised = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

/// Spare capacity left behind every AES-GCM plaintext (the JSON parser's padding).
constexpr std::size_t kDecryptSpare = 64;

/// True when an AES-GCM tag of this many bits is one the standard allows (32, 64, or 96 to 128 by 8).
bool validGcmTagBits(std::int64_t bits) noexcept {
  return bits == 32 || bits == 64 || bits == 96 || bits == 104 || bits == 112 || bits == 120 || bits == 128;
}

/// Parses a PKCS #8 PrivateKeyInfo holding an RSA key; nullptr for anything else, including trailing bytes.
ossl::PKey readPrivateKey(BytesView der) {
  if (der.empty() || der.size() > LONG_MAX) return nullptr;
  const unsigned char* p = der.data();
  ossl::P8Info info(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
  if (!info || p != der.data() + der.size()) return nullptr;
  ossl::PKey key(EVP_PKCS82PKEY(info.get()));
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) return nullptr;
  return key;
}

/// Parses a SubjectPublicKeyInfo holding an RSA key; nullptr for anything else, including trailing bytes.
ossl::PKey readPublicKey(BytesView der) {
  if (der.empty() || der.size() > LONG_MAX) return nullptr;
  const unsigned char* p = der.data();
  ossl::PKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  if (!key || p != der.data() + der.size() || !EVP_PKEY_is_a(key.get(), "RSA")) return nullptr;
  return key;
}

/// A key context for one operation on `key`.
ossl::PKeyCtx contextFor(EVP_PKEY* key) {
  return ossl::PKeyCtx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
}

/// Configures RSA-OAEP with `md` as hash and MGF1 hash and an empty label.
bool setOaep(EVP_PKEY_CTX* ctx, const EVP_MD* md) {
  return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, md) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) > 0;
}

/// Configures RSA-PSS with `md` as MGF1 hash and a salt of `saltLength` bytes.
bool setPss(EVP_PKEY_CTX* ctx, const EVP_MD* md, int saltLength) {
  return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, saltLength) > 0 && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) > 0;
}

/// The digest for an RSA-PSS parameter record; NOT_SUPPORTED for anything but RSA-PSS over a known hash.
const EVP_MD* pssDigest(const RSASigningParams& params) {
  if (params.algorithm != "RSA-PSS")
    fail(ErrorCode::NOT_SUPPORTED, "Unsupported signing algorithm: " + params.algorithm);
  const EVP_MD* md = ossl::digest(params.hash);
  if (md == nullptr) fail(ErrorCode::NOT_SUPPORTED, "Unsupported hash: " + params.hash);
  if (params.saltLength < 0 || params.saltLength > INT_MAX)
    fail(ErrorCode::NOT_SUPPORTED, "Invalid RSA-PSS salt length");
  return md;
}

/// The digest for an HMAC parameter record; NOT_SUPPORTED for anything but HMAC over a known hash
/// (SHA-512 too: one-time passwords may ask for it).
const EVP_MD* hmacDigest(const HMACParams& params) {
  if (params.algorithm != "HMAC")
    fail(ErrorCode::NOT_SUPPORTED, "Unsupported signing algorithm: " + params.algorithm);
  const EVP_MD* md = params.hash == "SHA-512" ? ossl::sha512() : ossl::digest(params.hash);
  if (md == nullptr) fail(ErrorCode::NOT_SUPPORTED, "Unsupported hash: " + params.hash);
  return md;
}

class OpenSSLProvider final : public CryptoProvider {
 public:
  Bytes randomBytes(std::size_t n) override {
    Bytes out(n);
    for (std::size_t done = 0; done < n;) {
      const std::size_t chunk = n - done < ossl::MAX_CHUNK ? n - done : ossl::MAX_CHUNK;
      if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1)
        failWith(ErrorCode::ENCRYPTION_FAILED, "The random generator failed");
      done += chunk;
    }
    return out;
  }

  Bytes hash(BytesView data, const HashParams& params) override {
    const EVP_MD* md = ossl::digest(params.algorithm);
    if (md == nullptr) fail(ErrorCode::NOT_SUPPORTED, "Unsupported hash: " + params.algorithm);
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    if (EVP_Digest(ossl::ptr(data), data.size(), out.data(), &len, md, nullptr) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "Hashing failed");
    return out;
  }

  SecretBytes generateKey(const AESKeyParams& params) override {
    if (params.keySize != 256) fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "AES keys must be 256 bits long");
    return randomSecret(32);
  }

  SecretBytes generateKey(const HMACKeyParams& params) override {
    if (params.keySize <= 0 || params.keySize % 8 != 0 || params.keySize > INT_MAX)
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Invalid HMAC key size");
    return randomSecret(static_cast<std::size_t>(params.keySize / 8));
  }

  RSAKeyPair generateKey(const RSAKeyParams& params) override {
    if (params.algorithm != "RSA")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported key algorithm: " + params.algorithm);
    // The bounds OpenSSL itself enforces, checked up front for a clear message.
    if (params.modulusLength < 512 || params.modulusLength > 16384)
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "RSA modulus length must be between 512 and 16384 bits");
    Bignum exponent(
        BN_bin2bn(ossl::ptr(params.publicExponent), static_cast<int>(params.publicExponent.size()), nullptr));
    if (params.publicExponent.empty() || params.publicExponent.size() > 8 || !exponent ||
        !BN_is_odd(exponent.get()) || BN_is_one(exponent.get()))
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Invalid RSA public exponent");

    ossl::PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(params.modulusLength)) <= 0 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) <= 0 ||
        EVP_PKEY_generate(ctx.get(), &raw) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "RSA key generation failed");
    ossl::PKey key(raw);

    RSAKeyPair pair;
    ossl::P8Info info(EVP_PKEY2PKCS8(key.get()));
    const int privateLen = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), nullptr) : -1;
    const int publicLen = i2d_PUBKEY(key.get(), nullptr);
    if (privateLen <= 0 || publicLen <= 0) failWith(ErrorCode::ENCRYPTION_FAILED, "RSA key export failed");
    pair.privateKey.resize(static_cast<std::size_t>(privateLen));
    pair.publicKey.resize(static_cast<std::size_t>(publicLen));
    unsigned char* p = pair.privateKey.data();
    unsigned char* q = pair.publicKey.data();
    if (i2d_PKCS8_PRIV_KEY_INFO(info.get(), &p) != privateLen || i2d_PUBKEY(key.get(), &q) != publicLen)
      failWith(ErrorCode::ENCRYPTION_FAILED, "RSA key export failed");
    return pair;
  }

  SecretBytes deriveKey(BytesView password, const PBKDF2Params& params) override {
    if (params.algorithm != "PBKDF2")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported key derivation: " + params.algorithm);
    const EVP_MD* md = ossl::digest(params.hash);
    if (md == nullptr) fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported hash: " + params.hash);
    if (params.iterations < 1 || params.iterations > INT_MAX)
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Invalid PBKDF2 iteration count");
    if (params.keySize <= 0 || params.keySize % 8 != 0 || params.keySize > INT_MAX)
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Invalid PBKDF2 key size");
    if (password.size() > INT_MAX || params.salt.size() > INT_MAX)
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "PBKDF2 input too long");
    SecretBytes out(static_cast<std::size_t>(params.keySize / 8));
    if (params.hash == "SHA-256") {
      detail::pbkdf2Sha256(password, params.salt, static_cast<std::uint32_t>(params.iterations),
                           std::span<std::uint8_t>(out.data(), out.size()));
      return out;
    }
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(ossl::ptr(password)),
                          static_cast<int>(password.size()), ossl::ptr(params.salt),
                          static_cast<int>(params.salt.size()), static_cast<int>(params.iterations), md,
                          static_cast<int>(out.size()), out.data()) != 1) {
      out.wipe();
      failWith(ErrorCode::ENCRYPTION_FAILED, "Key derivation failed");
    }
    return out;
  }

  Bytes encrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    return encryptParts(key, std::span<const BytesView>(&data, 1), params);
  }

  Bytes encryptParts(BytesView key, std::span<const BytesView> parts, const AESEncryptionParams& params) override {
    if (params.algorithm == "AES-CCM") {
      if (parts.size() == 1) return ccm_->encrypt(key, parts[0], params);
      return CryptoProvider::encryptParts(key, parts, params);
    }
    if (params.algorithm != "AES-GCM")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported encryption algorithm: " + params.algorithm);
    if (key.size() != 32) fail(ErrorCode::ENCRYPTION_FAILED, "AES-GCM needs a 256-bit key");
    if (!validGcmTagBits(params.tagSize)) fail(ErrorCode::ENCRYPTION_FAILED, "Unsupported AES-GCM tag size");
    if (params.iv.empty() || params.iv.size() > INT_MAX)
      fail(ErrorCode::ENCRYPTION_FAILED, "Invalid AES-GCM iv");
    const std::size_t tagBytes = static_cast<std::size_t>(params.tagSize / 8);
    std::size_t total = 0;
    for (BytesView part : parts) total += part.size();

    // The ciphertext goes straight into the result, the tag right behind it. GCM encrypts a stream:
    // consecutive updates give the same bytes and tag as one update over the joined data.
    Bytes out;
    out.reserve(total + tagBytes);
    detail::adviseHugePages(out.data(), total + tagBytes);
    out.resize(total + tagBytes);
    ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    int outl = 0;
    if (!ctx || !gcmInit(ctx.get(), true, key, params) ||
        !ossl::feedAad(ctx.get(), params.additionalData, true))
      failWith(ErrorCode::ENCRYPTION_FAILED, "AES-GCM encryption failed");
    std::size_t written = 0;
    for (BytesView data : parts) {
      for (std::size_t done = 0; done < data.size();) {
        const std::size_t n = data.size() - done < ossl::MAX_CHUNK ? data.size() - done : ossl::MAX_CHUNK;
        if (EVP_EncryptUpdate(ctx.get(), out.data() + written, &outl, data.data() + done,
                              static_cast<int>(n)) != 1 ||
            outl != static_cast<int>(n))
          failWith(ErrorCode::ENCRYPTION_FAILED, "AES-GCM encryption failed");
        done += n;
        written += n;
      }
    }
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &outl) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagBytes),
                            out.data() + total) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "AES-GCM encryption failed");
    return out;
  }

  Bytes encrypt(BytesView publicKey, BytesView data, const RSAEncryptionParams& params) override {
    if (params.algorithm != "RSA-OAEP")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported encryption algorithm: " + params.algorithm);
    const EVP_MD* md = ossl::digest(params.hash);
    if (md == nullptr) fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported hash: " + params.hash);
    ossl::PKey key = readPublicKey(publicKey);
    if (!key) failWith(ErrorCode::ENCRYPTION_FAILED, "Invalid RSA public key");
    ossl::PKeyCtx ctx = contextFor(key.get());
    std::size_t len = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !setOaep(ctx.get(), md) ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &len, ossl::ptr(data), data.size()) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "RSA-OAEP encryption failed");
    Bytes out(len);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &len, ossl::ptr(data), data.size()) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "RSA-OAEP encryption failed");
    out.resize(len);
    return out;
  }

  SecretBytes decrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    if (params.algorithm == "AES-CCM") return ccm_->decrypt(key, data, params);
    if (params.algorithm != "AES-GCM")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported encryption algorithm: " + params.algorithm);
    if (key.size() != 32 || !validGcmTagBits(params.tagSize) || params.iv.empty() ||
        params.iv.size() > INT_MAX)
      fail(ErrorCode::DECRYPTION_FAILED);
    const std::size_t tagBytes = static_cast<std::size_t>(params.tagSize / 8);
    if (data.size() < tagBytes) fail(ErrorCode::DECRYPTION_FAILED);
    const std::size_t m = data.size() - tagBytes;

    // The plaintext keeps kDecryptSpare zeroed bytes of capacity behind it, so that a parser that reads
    // past the end of its input can take it as it is, without a padded copy.
    SecretBytes out(m + kDecryptSpare);
    out.resize(m);
    ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    int outl = 0;
    bool ok = ctx && gcmInit(ctx.get(), false, key, params) &&
              ossl::feedAad(ctx.get(), params.additionalData, false);
    for (std::size_t done = 0; ok && done < m;) {
      const std::size_t n = m - done < ossl::MAX_CHUNK ? m - done : ossl::MAX_CHUNK;
      ok = EVP_DecryptUpdate(ctx.get(), out.data() + done, &outl, data.data() + done, static_cast<int>(n)) ==
           1;
      done += n;
    }
    std::uint8_t none[1];
    ok = ok &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagBytes),
                             const_cast<std::uint8_t*>(data.data() + m)) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), none, &outl) == 1;
    if (!ok) {
      // Nothing of an unauthenticated plaintext leaves this function.
      out.wipe();
      failWith(ErrorCode::DECRYPTION_FAILED);
    }
    return out;
  }

  SecretBytes decrypt(BytesView privateKey, BytesView data, const RSAEncryptionParams& params) override {
    if (params.algorithm != "RSA-OAEP")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported encryption algorithm: " + params.algorithm);
    const EVP_MD* md = ossl::digest(params.hash);
    if (md == nullptr) fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported hash: " + params.hash);
    ossl::PKey key = readPrivateKey(privateKey);
    if (!key) failWith(ErrorCode::DECRYPTION_FAILED);
    ossl::PKeyCtx ctx = contextFor(key.get());
    std::size_t len = 0;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || !setOaep(ctx.get(), md) ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &len, ossl::ptr(data), data.size()) != 1)
      failWith(ErrorCode::DECRYPTION_FAILED);
    SecretBytes out(len);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &len, ossl::ptr(data), data.size()) != 1) {
      out.wipe();
      failWith(ErrorCode::DECRYPTION_FAILED);
    }
    out.resize(len);
    return out;
  }

  Bytes sign(BytesView key, BytesView data, const HMACParams& params) override {
    return hmac(key, data, hmacDigest(params));
  }

  Bytes sign(BytesView privateKey, BytesView data, const RSASigningParams& params) override {
    const EVP_MD* md = pssDigest(params);
    ossl::PKey key = readPrivateKey(privateKey);
    if (!key) failWith(ErrorCode::ENCRYPTION_FAILED, "Invalid RSA private key");
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
    std::size_t len = 0;
    if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, md, nullptr, key.get()) != 1 ||
        !setPss(pctx, md, static_cast<int>(params.saltLength)) ||
        EVP_DigestSign(ctx.get(), nullptr, &len, ossl::ptr(data), data.size()) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "RSA-PSS signing failed");
    Bytes out(len);
    if (EVP_DigestSign(ctx.get(), out.data(), &len, ossl::ptr(data), data.size()) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "RSA-PSS signing failed");
    out.resize(len);
    return out;
  }

  bool verify(BytesView key, BytesView signature, BytesView data, const HMACParams& params) override {
    const Bytes expected = hmac(key, data, hmacDigest(params));
    // The length of a MAC is public; its bytes are compared without an early exit.
    return signature.size() == expected.size() &&
           CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
  }

  bool verify(BytesView publicKey, BytesView signature, BytesView data,
              const RSASigningParams& params) override {
    const EVP_MD* md = pssDigest(params);
    ossl::PKey key = readPublicKey(publicKey);
    ossl::MdCtx ctx(EVP_MD_CTX_new());
    EVP_PKEY_CTX* pctx = nullptr;  // owned by ctx
    const bool ok =
        key && ctx && !signature.empty() &&
        EVP_DigestVerifyInit(ctx.get(), &pctx, md, nullptr, key.get()) == 1 &&
        setPss(pctx, md, static_cast<int>(params.saltLength)) &&
        EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), ossl::ptr(data), data.size()) == 1;
    // A bad signature or key is an answer, not a failure.
    ossl::clearErrors();
    return ok;
  }

 private:
  std::shared_ptr<CryptoProvider> ccm_ = makeLegacyCCMProvider();

  SecretBytes randomSecret(std::size_t n) {
    SecretBytes out(n);
    if (RAND_bytes(out.data(), static_cast<int>(n)) != 1)
      failWith(ErrorCode::ENCRYPTION_FAILED, "The random generator failed");
    return out;
  }

  /// Sets up AES-256-GCM with an iv of any length (other than 12 bytes, GHASH turns it into the counter
  /// block).
  static bool gcmInit(EVP_CIPHER_CTX* ctx, bool encrypting, BytesView key,
                      const AESEncryptionParams& params) {
    const int enc = encrypting ? 1 : 0;
    return EVP_CipherInit_ex(ctx, ossl::aes256Gcm(), nullptr, nullptr, nullptr, enc) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(params.iv.size()), nullptr) ==
               1 &&
           EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), params.iv.data(), enc) == 1;
  }

  /// An HMAC context with its digest chosen and no key, per digest, made once: setting the digest fetches
  /// it, which costs more than signing a short text. Each use works on a copy.
  static const EVP_MAC_CTX* hmacTemplate(const EVP_MD* md) {
    static const auto make = [](const EVP_MD* digest) -> EVP_MAC_CTX* {
      if (digest == nullptr) return nullptr;
      EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(ossl::hmac());
      OSSL_PARAM settings[] = {
          OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(EVP_MD_get0_name(digest)), 0),
          OSSL_PARAM_construct_end()};
      if (ctx != nullptr && EVP_MAC_CTX_set_params(ctx, settings) != 1) {
        EVP_MAC_CTX_free(ctx);
        return nullptr;
      }
      return ctx;
    };
    static EVP_MAC_CTX* const sha256 = make(ossl::digest("SHA-256"));
    static EVP_MAC_CTX* const sha1 = make(ossl::digest("SHA-1"));
    static EVP_MAC_CTX* const sha512 = make(ossl::sha512());
    if (md != nullptr && md == ossl::digest("SHA-256")) return sha256;
    if (md != nullptr && md == ossl::digest("SHA-1")) return sha1;
    if (md != nullptr && md == ossl::sha512()) return sha512;
    return nullptr;
  }

  static Bytes hmac(BytesView key, BytesView data, const EVP_MD* md) {
    const EVP_MAC_CTX* base = hmacTemplate(md);
    ossl::MacCtx ctx(base != nullptr ? EVP_MAC_CTX_dup(base) : nullptr);
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    std::size_t len = 0;
    // A key of any length is used as it is, the empty key included.
    if (!ctx || EVP_MAC_init(ctx.get(), ossl::ptr(key), key.size(), nullptr) != 1 ||
        EVP_MAC_update(ctx.get(), ossl::ptr(data), data.size()) != 1 ||
        EVP_MAC_final(ctx.get(), out.data(), &len, out.size()) != 1 || len != out.size())
      failWith(ErrorCode::ENCRYPTION_FAILED, "HMAC failed");
    return out;
  }
};

}  // namespace

std::shared_ptr<CryptoProvider> makeOpenSSLProvider() {
  return std::make_shared<OpenSSLProvider>();
}

}  // namespace qv
