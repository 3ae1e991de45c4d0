/*
 * Encrypts a secret under a key and decrypts it again, with a random 16-byte IV stored in front of
 * the ciphertext so that opening needs only the key.
 */
#include "quorvane/app/key_protector.hpp"

#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

constexpr std::size_t kIvSize = 16;

AESEncryptionParams sealParams(Bytes iv) {
  AESEncryptionParams params;
  params.iv = std::move(iv);
  // Sealing and opening must pass these same bytes, or decryption fails.
  params.additionalData = Bytes{'q', 'v', '-', 's', 'e', 's', 's', 'i', 'o', 'n'};
  return params;
}

}  // namespace

Bytes sealUnderKey(BytesView key, BytesView secret) {
  Bytes iv = getCryptoProvider().randomBytes(kIvSize);
  // Copied now because the move into the parameters empties iv.
  Bytes out = iv;
  const Bytes sealed = getCryptoProvider().encrypt(key, secret, sealParams(std::move(iv)));
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

SecretBytes openUnderKey(BytesView key, BytesView sealed) {
  if (sealed.size() <= kIvSize) fail(ErrorCode::DECRYPTION_FAILED);
  Bytes iv(sealed.begin(), sealed.begin() + kIvSize);
  return getCryptoProvider().decrypt(key, sealed.subspan(kIvSize), sealParams(std::move(iv)));
}

}  // namespace qv
