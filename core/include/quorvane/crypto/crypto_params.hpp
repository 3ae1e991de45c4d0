#pragma once
// Parameter records of the cryptographic operations, stored next to the data they describe.

#include <cstdint>
#include <string>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"

namespace qv {

/// Default PBKDF2 iteration count.
inline constexpr std::int64_t PBKDF2_ITER_DEFAULT = 1000000;
/// The fewest iterations a login derives its proof with: a server that asks for fewer could guess the
/// password from a cheap proof.
inline constexpr std::int64_t PBKDF2_ITER_MIN_LOGIN = 100000;
/// Iteration counts must stay strictly below this.
inline constexpr std::int64_t PBKDF2_ITER_MAX = 10000000;

/// A 256-bit AES key.
class AESKeyParams : public Serializable {
  QV_RECORD("aeskeyparams")
 public:
  std::string algorithm = "AES";
  std::int64_t keySize = 256;
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// A 256-bit HMAC key.
class HMACKeyParams : public Serializable {
  QV_RECORD("hmackeyparams")
 public:
  std::string algorithm = "HMAC";
  std::int64_t keySize = 256;
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// A 2048-bit RSA key pair with public exponent 65537.
class RSAKeyParams : public Serializable {
  QV_RECORD("rsakeyparams")
 public:
  std::string algorithm = "RSA";
  std::int64_t modulusLength = 2048;
  std::string hash = "SHA-256";
  Bytes publicExponent = {0x01, 0x00, 0x01};
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// Password-based key derivation (PBKDF2 with HMAC over `hash`).
class PBKDF2Params : public Serializable {
  QV_RECORD("pbkdf2params")
 public:
  PBKDF2Params() = default;
  /// Parameters with a given iteration count (and optionally salt).
  explicit PBKDF2Params(std::int64_t iterations, Bytes salt = {})
      : iterations(iterations), salt(std::move(salt)) {}
  std::string algorithm = "PBKDF2";
  std::string hash = "SHA-256";
  std::int64_t keySize = 256;
  std::int64_t iterations = PBKDF2_ITER_DEFAULT;
  Bytes salt;
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// Symmetric encryption: AES-GCM (or AES-CCM for legacy data).
class AESEncryptionParams : public Serializable {
  QV_RECORD("aesencryptionparams")
 public:
  std::string algorithm = "AES-GCM";
  std::int64_t tagSize = 128;
  std::int64_t keySize = 256;
  Bytes iv;
  Bytes additionalData;
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// Key wrapping with RSA-OAEP over SHA-256.
class RSAEncryptionParams : public Serializable {
  QV_RECORD("rsaencryptionparams")
 public:
  std::string algorithm = "RSA-OAEP";
  std::string hash = "SHA-256";
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// Signatures with RSA-PSS over SHA-256 and a 32-byte salt.
class RSASigningParams : public Serializable {
  QV_RECORD("rsasigningparams")
 public:
  std::string algorithm = "RSA-PSS";
  std::string hash = "SHA-256";
  std::int64_t saltLength = 32;
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// Message authentication with HMAC (SHA-256 by default; SHA-1 for one-time passwords).
class HMACParams : public Serializable {
  QV_RECORD("hmacparams")
 public:
  HMACParams() = default;
  HMACParams(std::string hash, std::int64_t keySize) : hash(std::move(hash)), keySize(keySize) {}
  std::string algorithm = "HMAC";
  std::string hash = "SHA-256";
  std::int64_t keySize = 256;
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

/// A digest: SHA-256 or SHA-1.
class HashParams : public Serializable {
  QV_RECORD("hashparams")
 public:
  HashParams() = default;
  explicit HashParams(std::string algorithm) : algorithm(std::move(algorithm)) {}
  std::string algorithm = "SHA-256";
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();
};

}  // namespace qv
