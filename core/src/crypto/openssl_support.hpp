#pragma once
// Internal helpers of the OpenSSL-backed providers: owning handles, algorithm objects fetched once,
// and the small checks shared by the AES modes. Only the crypto layer's sources include this file.

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv::ossl {

template <auto FreeFn>
struct Deleter {
  template <class T>
  void operator()(T* p) const noexcept {
    FreeFn(p);
  }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, Deleter<EVP_MAC_CTX_free>>;
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using P8Info = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Deleter<PKCS8_PRIV_KEY_INFO_free>>;

/// Largest chunk handed to an OpenSSL call that counts bytes in an int.
inline constexpr std::size_t MAX_CHUNK = std::size_t{1} << 30;

/// The digests the providers know, by their names in parameter records; nullptr for any other name.
/// Fetched once per process: fetching on every call costs measurable time in OpenSSL 3.
[[nodiscard]] inline const EVP_MD* digest(std::string_view name) noexcept {
  static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (name == "SHA-256") return sha256;
  if (name == "SHA-1") return sha1;
  return nullptr;
}

/// SHA-512, fetched once. Only HMAC offers it (one-time passwords that ask for it); `digest` does not
/// know it, so no hash, key derivation or signature of the design can pick it.
[[nodiscard]] inline const EVP_MD* sha512() noexcept {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  return md;
}

/// AES in GCM mode for a 256-bit key, fetched once.
[[nodiscard]] inline const EVP_CIPHER* aes256Gcm() noexcept {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

/// AES in CCM mode for a key of 16, 24 or 32 bytes, fetched once; nullptr for other key lengths.
[[nodiscard]] inline const EVP_CIPHER* aesCcm(std::size_t keyBytes) noexcept {
  static EVP_CIPHER* const ccm128 = EVP_CIPHER_fetch(nullptr, "AES-128-CCM", nullptr);
  static EVP_CIPHER* const ccm192 = EVP_CIPHER_fetch(nullptr, "AES-192-CCM", nullptr);
  static EVP_CIPHER* const ccm256 = EVP_CIPHER_fetch(nullptr, "AES-256-CCM", nullptr);
  switch (keyBytes) {
    case 16:
      return ccm128;
    case 24:
      return ccm192;
    case 32:
      return ccm256;
    default:
      return nullptr;
  }
}

/// The HMAC implementation, fetched once.
[[nodiscard]] inline EVP_MAC* hmac() noexcept {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

/// A pointer OpenSSL accepts for an empty buffer (some calls treat nullptr as "not given").
[[nodiscard]] inline const unsigned char* ptr(BytesView v) noexcept {
  static const unsigned char empty[1] = {0};
  return v.empty() ? empty : v.data();
}

/// Drops whatever a failed call left on this thread's OpenSSL error queue, so that it cannot be
/// mistaken for the cause of a later failure.
inline void clearErrors() noexcept {
  ERR_clear_error();
}

/// Clears the error queue and throws a coded failure.
[[noreturn]] inline void failWith(ErrorCode code, std::string message = {}) {
  clearErrors();
  fail(code, std::move(message));
}

/// Feeds additional authenticated data to an AEAD context in int-sized chunks.
[[nodiscard]] inline bool feedAad(EVP_CIPHER_CTX* ctx, BytesView aad, bool encrypting) noexcept {
  while (!aad.empty()) {
    const std::size_t n = aad.size() < MAX_CHUNK ? aad.size() : MAX_CHUNK;
    int outl = 0;
    int ok = encrypting ? EVP_EncryptUpdate(ctx, nullptr, &outl, aad.data(), static_cast<int>(n))
                        : EVP_DecryptUpdate(ctx, nullptr, &outl, aad.data(), static_cast<int>(n));
    if (ok != 1) return false;
    aad = aad.subspan(n);
  }
  return true;
}

}  // namespace qv::ossl
