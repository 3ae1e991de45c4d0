#pragma once
// The one interface through which all cryptography goes. Operations are synchronous and hold no
// state between calls, so they are safe from any thread; `crypto_async.hpp` awaits them off the loop.

#include <cstddef>
#include <memory>
#include <span>

#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"

namespace qv {

/// An RSA key pair: PKCS #8 DER private key and SubjectPublicKeyInfo DER public key.
struct RSAKeyPair {
  SecretBytes privateKey;
  Bytes publicKey;
};

/// Cryptographic operations on byte strings, chosen by parameter records.
class CryptoProvider {
 public:
  virtual ~CryptoProvider() = default;

  /// n bytes from a cryptographically secure generator.
  [[nodiscard]] virtual Bytes randomBytes(std::size_t n) = 0;
  /// SHA-1 or SHA-256 of the data.
  [[nodiscard]] virtual Bytes hash(BytesView data, const HashParams& params) = 0;
  /// A random AES key of keySize / 8 bytes.
  [[nodiscard]] virtual SecretBytes generateKey(const AESKeyParams& params) = 0;
  /// A random HMAC key of keySize / 8 bytes.
  [[nodiscard]] virtual SecretBytes generateKey(const HMACKeyParams& params) = 0;
  /// A new RSA key pair.
  [[nodiscard]] virtual RSAKeyPair generateKey(const RSAKeyParams& params) = 0;
  /// PBKDF2 over the password bytes.
  [[nodiscard]] virtual SecretBytes deriveKey(BytesView password, const PBKDF2Params& params) = 0;
  /// AES-GCM (or AES-CCM): ciphertext followed by the tag. Other algorithms: INVALID_ENCRYPTION_PARAMS.
  [[nodiscard]] virtual Bytes encrypt(BytesView key, BytesView data, const AESEncryptionParams& params) = 0;
  /// AES `encrypt` of the concatenation of the parts, without joining them first (large plaintexts
  /// written in pieces); the result is the same as `encrypt` of the joined data.
  [[nodiscard]] virtual Bytes encryptParts(BytesView key, std::span<const BytesView> parts,
                                           const AESEncryptionParams& params);
  /// RSA-OAEP encryption under a SubjectPublicKeyInfo public key.
  [[nodiscard]] virtual Bytes encrypt(BytesView publicKey, BytesView data,
                                      const RSAEncryptionParams& params) = 0;
  /// AES decryption; DECRYPTION_FAILED when the tag does not verify.
  [[nodiscard]] virtual SecretBytes decrypt(BytesView key, BytesView data,
                                            const AESEncryptionParams& params) = 0;
  /// RSA-OAEP decryption with a PKCS #8 private key; DECRYPTION_FAILED when it does not open.
  [[nodiscard]] virtual SecretBytes decrypt(BytesView privateKey, BytesView data,
                                            const RSAEncryptionParams& params) = 0;
  /// HMAC of the data under a key of any length.
  [[nodiscard]] virtual Bytes sign(BytesView key, BytesView data, const HMACParams& params) = 0;
  /// RSA-PSS signature with a PKCS #8 private key.
  [[nodiscard]] virtual Bytes sign(BytesView privateKey, BytesView data, const RSASigningParams& params) = 0;
  /// True when the HMAC matches (compared in constant time); never fails on a mismatch.
  [[nodiscard]] virtual bool verify(BytesView key, BytesView signature, BytesView data,
                                    const HMACParams& params) = 0;
  /// True when the RSA-PSS signature verifies under the SubjectPublicKeyInfo public key.
  [[nodiscard]] virtual bool verify(BytesView publicKey, BytesView signature, BytesView data,
                                    const RSASigningParams& params) = 0;

  /// SHA-256 of a key.
  [[nodiscard]] Bytes fingerprint(BytesView key);
  /// Compares HMACs of both inputs under a fresh random key, without stopping at the first difference.
  [[nodiscard]] bool timingSafeEqual(BytesView a, BytesView b);
};

/// The provider backed by OpenSSL 3 (with the legacy AES-CCM mode built in).
[[nodiscard]] std::shared_ptr<CryptoProvider> makeOpenSSLProvider();
/// The legacy provider: AES-CCM only; every other operation is NOT_SUPPORTED.
[[nodiscard]] std::shared_ptr<CryptoProvider> makeLegacyCCMProvider();

/// The process-wide provider (OpenSSL unless replaced).
[[nodiscard]] CryptoProvider& getCryptoProvider();
/// Replaces the process-wide provider (the platform adapter does this at start-up); nullptr restores
/// the OpenSSL provider. Replaced providers stay alive, so references already handed out remain valid.
void setCryptoProvider(std::shared_ptr<CryptoProvider> provider);

/// Checks every primitive of `provider` against published known answers and returns the number of
/// checks; throws Err ENCRYPTION_FAILED naming the first check that fails.
std::size_t cryptoSelfTest(CryptoProvider& provider);
/// The same checks on the process-wide provider.
std::size_t cryptoSelfTest();

}  // namespace qv
