/*
 * Runs the provider's key derivation, RSA and AES operations as awaitable tasks. Each public
 * function copies its views into owned buffers and hands them to an internal coroutine, which
 * either calls the provider in place or moves everything into a closure for offload. The provider
 * is held by bare pointer and not kept alive by the task, so it must outlive every task started on
 * it.
 */
#include "quorvane/crypto/crypto_async.hpp"

#include <utility>

namespace qv {
namespace {

// The public functions are plain functions that copy their inputs into these coroutines' frames:
// an awaitable starts only when awaited, by which time the caller's buffers may be gone.

Task<SecretBytes> deriveOwned(CryptoProvider* provider, SecretBytes password, PBKDF2Params params) {
  // The limit is inclusive: a count equal to INLINE_PBKDF2_ITERATIONS still runs here, without
  // offload.
  if (params.iterations <= INLINE_PBKDF2_ITERATIONS) co_return provider->deriveKey(password, params);
  // The closure owns the password and params, so the views deriveKey receives stay valid until the
  // work returns.
  auto work = [provider, password = std::move(password), params = std::move(params)] {
    return provider->deriveKey(password, params);
  };
  co_return co_await offload(std::move(work));
}

// There is no in-place path: a key of any modulus length is generated through offload.
Task<RSAKeyPair> generateOwned(CryptoProvider* provider, RSAKeyParams params) {
  auto work = [provider, params = std::move(params)] { return provider->generateKey(params); };
  co_return co_await offload(std::move(work));
}

Task<Bytes> encryptOwned(CryptoProvider* provider, SecretBytes key, SecretBytes data,
                         AESEncryptionParams params) {
  // The size must be read before data is moved into the closure below. Here the limit is
  // exclusive: exactly INLINE_AES_BYTES is already offloaded.
  if (data.size() < INLINE_AES_BYTES) co_return provider->encrypt(key, data, params);
  auto work = [provider, key = std::move(key), data = std::move(data), params = std::move(params)] {
    return provider->encrypt(key, data, params);
  };
  co_return co_await offload(std::move(work));
}

// The ciphertext is plain Bytes, while the key, and in encryptOwned the plaintext too, sits in
// SecretBytes. The size tested includes the tag.
Task<SecretBytes> decryptOwned(CryptoProvider* provider, SecretBytes key, Bytes data,
                               AESEncryptionParams params) {
  if (data.size() < INLINE_AES_BYTES) co_return provider->decrypt(key, data, params);
  auto work = [provider, key = std::move(key), data = std::move(data), params = std::move(params)] {
    return provider->decrypt(key, data, params);
  };
  co_return co_await offload(std::move(work));
}

// No size threshold applies, because the cost lies in the private-key operation and hardly in the
// length of the data.
Task<SecretBytes> decryptRsaOwned(CryptoProvider* provider, SecretBytes key, Bytes data,
                                  RSAEncryptionParams params) {
  auto work = [provider, key = std::move(key), data = std::move(data), params = std::move(params)] {
    return provider->decrypt(key, data, params);
  };
  co_return co_await offload(std::move(work));
}

Task<Bytes> signRsaOwned(CryptoProvider* provider, SecretBytes key, Bytes data, RSASigningParams params) {
  auto work = [provider, key = std::move(key), data = std::move(data), params = std::move(params)] {
    return provider->sign(key, data, params);
  };
  co_return co_await offload(std::move(work));
}

Bytes copyOf(BytesView v) {
  return Bytes(v.begin(), v.end());
}

}  // namespace

// The password is copied during this call, not at the first await, so the caller may release its
// buffer as soon as the task is returned.
Task<SecretBytes> deriveKeyAsync(CryptoProvider& provider, BytesView password, PBKDF2Params params) {
  return deriveOwned(&provider, SecretBytes(password), std::move(params));
}

Task<RSAKeyPair> generateKeyAsync(CryptoProvider& provider, RSAKeyParams params) {
  return generateOwned(&provider, std::move(params));
}

Task<Bytes> encryptAsync(CryptoProvider& provider, BytesView key, BytesView data,
                         AESEncryptionParams params) {
  return encryptOwned(&provider, SecretBytes(key), SecretBytes(data), std::move(params));
}

Task<SecretBytes> decryptAsync(CryptoProvider& provider, BytesView key, BytesView data,
                               AESEncryptionParams params) {
  return decryptOwned(&provider, SecretBytes(key), copyOf(data), std::move(params));
}

// Only the type of params separates this overload from the AES one.
Task<SecretBytes> decryptAsync(CryptoProvider& provider, BytesView privateKey, BytesView data,
                               RSAEncryptionParams params) {
  return decryptRsaOwned(&provider, SecretBytes(privateKey), copyOf(data), std::move(params));
}

Task<Bytes> signAsync(CryptoProvider& provider, BytesView privateKey, BytesView data,
                      RSASigningParams params) {
  return signRsaOwned(&provider, SecretBytes(privateKey), copyOf(data), std::move(params));
}

}  // namespace qv
