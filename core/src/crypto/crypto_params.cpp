/*
 * Describes each crypto parameter record twice: makeFields ties raw field names to members, and
 * validate tests the values against a narrow accepted set. The providers in this document do not
 * call validate but run their own, often wider, checks, so changing a limit here does not change
 * what they accept. Renaming or reordering a table entry changes the raw form.
 */
#include "quorvane/crypto/crypto_params.hpp"

namespace qv {

// Field tables list the fields in raw-form order; byte fields take the AsBytes codec from their type.

FieldTable AESKeyParams::makeFields() {
  return Fields<AESKeyParams>()
      .add("algorithm", &AESKeyParams::algorithm)
      .add("keySize", &AESKeyParams::keySize)
      .build();
}

bool AESKeyParams::validate() const {
  return algorithm == "AES" && keySize == 256;
}

FieldTable HMACKeyParams::makeFields() {
  return Fields<HMACKeyParams>()
      .add("algorithm", &HMACKeyParams::algorithm)
      .add("keySize", &HMACKeyParams::keySize)
      .build();
}

// Narrower than the OpenSSL provider, which makes a key of any positive multiple of 8 bits:
// keySize 512 fails here but would yield 64 bytes there.
bool HMACKeyParams::validate() const {
  return algorithm == "HMAC" && keySize == 256;
}

FieldTable RSAKeyParams::makeFields() {
  return Fields<RSAKeyParams>()
      .add("algorithm", &RSAKeyParams::algorithm)
      .add("modulusLength", &RSAKeyParams::modulusLength)
      .add("hash", &RSAKeyParams::hash)
      .add("publicExponent", &RSAKeyParams::publicExponent)
      .build();
}

// `publicExponent` cannot hold anything but bytes once read, so there is nothing more to check for it.
bool RSAKeyParams::validate() const {
  // The OpenSSL provider itself generates moduli from 512 to 16384 bits; only 2048 passes here.
  return algorithm == "RSA" && modulusLength == 2048 && hash == "SHA-256";
}

FieldTable PBKDF2Params::makeFields() {
  return Fields<PBKDF2Params>()
      .add("algorithm", &PBKDF2Params::algorithm)
      .add("hash", &PBKDF2Params::hash)
      .add("keySize", &PBKDF2Params::keySize)
      .add("iterations", &PBKDF2Params::iterations)
      .add("salt", &PBKDF2Params::salt)
      .build();
}

bool PBKDF2Params::validate() const {
  // The iteration limit is exclusive: a count equal to PBKDF2_ITER_MAX is refused.
  return algorithm == "PBKDF2" && hash == "SHA-256" && keySize == 256 && iterations < PBKDF2_ITER_MAX;
}

FieldTable AESEncryptionParams::makeFields() {
  return Fields<AESEncryptionParams>()
      .add("algorithm", &AESEncryptionParams::algorithm)
      .add("tagSize", &AESEncryptionParams::tagSize)
      .add("keySize", &AESEncryptionParams::keySize)
      .add("iv", &AESEncryptionParams::iv)
      .add("additionalData", &AESEncryptionParams::additionalData)
      .build();
}

// A tagSize of 0, which the CCM code reads as 64, is refused here, as is the 32-bit tag the
// self-test uses. The providers ignore keySize and go by the length of the key they are given.
bool AESEncryptionParams::validate() const {
  return (algorithm == "AES-GCM" || algorithm == "AES-CCM") &&
         (tagSize == 64 || tagSize == 96 || tagSize == 128) && keySize == 256;
}

FieldTable RSAEncryptionParams::makeFields() {
  return Fields<RSAEncryptionParams>()
      .add("algorithm", &RSAEncryptionParams::algorithm)
      .add("hash", &RSAEncryptionParams::hash)
      .build();
}

bool RSAEncryptionParams::validate() const {
  return algorithm == "RSA-OAEP" && hash == "SHA-256";
}

FieldTable RSASigningParams::makeFields() {
  return Fields<RSASigningParams>()
      .add("algorithm", &RSASigningParams::algorithm)
      .add("hash", &RSASigningParams::hash)
      .add("saltLength", &RSASigningParams::saltLength)
      .build();
}

// The salt length is in bytes, and 32 equals the length of a SHA-256 digest.
bool RSASigningParams::validate() const {
  return algorithm == "RSA-PSS" && hash == "SHA-256" && saltLength == 32;
}

FieldTable HMACParams::makeFields() {
  return Fields<HMACParams>()
      .add("algorithm", &HMACParams::algorithm)
      .add("hash", &HMACParams::hash)
      .add("keySize", &HMACParams::keySize)
      .build();
}

// SHA-512, which the OpenSSL provider can use for HMAC, does not pass here.
bool HMACParams::validate() const {
  return algorithm == "HMAC" && hash == "SHA-256" && keySize == 256;
}

FieldTable HashParams::makeFields() {
  return Fields<HashParams>().add("algorithm", &HashParams::algorithm).build();
}

bool HashParams::validate() const {
  return algorithm == "SHA-1" || algorithm == "SHA-256";
}

}  // namespace qv
