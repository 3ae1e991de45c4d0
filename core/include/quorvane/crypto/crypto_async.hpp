#pragma once
// Awaitable forms of the costly provider operations, so that the App event loop never waits for them.
// Each copies its inputs before it returns, so the caller's buffers need not outlive the task; the
// provider must (providers live for the whole process). Cheap calls run inline on the awaiting
// coroutine; the rest go to the worker pool.

#include <cstddef>
#include <cstdint>

#include "quorvane/async/async.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"

namespace qv {

/// PBKDF2 iteration counts up to this run inline.
inline constexpr std::int64_t INLINE_PBKDF2_ITERATIONS = 1000;
/// AES inputs shorter than this many bytes run inline.
inline constexpr std::size_t INLINE_AES_BYTES = 64 * 1024;

/// `deriveKey` off the event loop.
[[nodiscard]] Task<SecretBytes> deriveKeyAsync(CryptoProvider& provider, BytesView password,
                                               PBKDF2Params params);
/// RSA key pair generation off the event loop.
[[nodiscard]] Task<RSAKeyPair> generateKeyAsync(CryptoProvider& provider, RSAKeyParams params);
/// AES encryption, off the event loop for large data.
[[nodiscard]] Task<Bytes> encryptAsync(CryptoProvider& provider, BytesView key, BytesView data,
                                       AESEncryptionParams params);
/// AES decryption, off the event loop for large data.
[[nodiscard]] Task<SecretBytes> decryptAsync(CryptoProvider& provider, BytesView key, BytesView data,
                                             AESEncryptionParams params);
/// RSA-OAEP decryption (a private-key operation) off the event loop.
[[nodiscard]] Task<SecretBytes> decryptAsync(CryptoProvider& provider, BytesView privateKey, BytesView data,
                                             RSAEncryptionParams params);
/// RSA-PSS signing (a private-key operation) off the event loop.
[[nodiscard]] Task<Bytes> signAsync(CryptoProvider& provider, BytesView privateKey, BytesView data,
                                    RSASigningParams params);

}  // namespace qv
