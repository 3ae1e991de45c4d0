// The legacy provider: AES in CCM mode, kept only to read and write data of the earlier product generation.

#include <cstdint>
#include <memory>

#include "openssl_support.hpp"
#include "quorvane/crypto/crypto.hpp"

namespace qv {
namespace {

/// Tag length in bytes for a tag size in bits (64 when none is given); 0 when CCM cannot use it.
std::size_t ccmTagBytes(std::int64_t tagSize) noexcept {
  if (tagSize == 0) tagSize = 64;
  if (tagSize < 32 || tagSize > 128 || tagSize % 16 != 0) return 0;
  return static_cast<std::size_t>(tagSize / 8);
}

/// Length of the CCM length field for an m-byte message and the given iv: the smallest of 2, 3 and 4
/// that holds m (at most 4), or 15 - iv length when that is larger. The nonce is the first 15 - L
/// bytes of the iv. Returns 0 when the iv is shorter than 7 bytes or the message does not fit.
std::size_t ccmLengthField(std::size_t m, std::size_t ivSize) noexcept {
  if (ivSize < 7) return 0;
  std::size_t l = 2;
  while (l < 4 && static_cast<std::uint64_t>(m) >> (8 * l) != 0) ++l;
  if (ivSize < 15 && 15 - ivSize > l) l = 15 - ivSize;
  if (l < 8 && static_cast<std::uint64_t>(m) >> (8 * l) != 0) return 0;
  return l;
}

/// Sets up a CCM context for one message of m bytes; false when OpenSSL refuses any step.
bool ccmInit(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, bool encrypting, BytesView key, BytesView nonce,
             std::size_t tagBytes, const std::uint8_t* tag, std::size_t m, BytesView aad) {
  int outl = 0;
  if (EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypting ? 1 : 0) != 1) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1)
    return false;
  // Decryption needs the expected tag before any data; encryption only its length.
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_TAG, static_cast<int>(tagBytes),
                          const_cast<std::uint8_t*>(tag)) != 1)
    return false;
  if (EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data(), encrypting ? 1 : 0) != 1)
    return false;
  // CCM authenticates the message length first, and takes all additional data in one call.
  if (EVP_CipherUpdate(ctx, nullptr, &outl, nullptr, static_cast<int>(m)) != 1) return false;
  if (!aad.empty() && EVP_CipherUpdate(ctx, nullptr, &outl, aad.data(), static_cast<int>(aad.size())) != 1)
    return false;
  return true;
}

class LegacyCCMProvider final : public CryptoProvider {
 public:
  Bytes randomBytes(std::size_t) override { unsupported(); }
  Bytes hash(BytesView, const HashParams&) override { unsupported(); }
  SecretBytes generateKey(const AESKeyParams&) override { unsupported(); }
  SecretBytes generateKey(const HMACKeyParams&) override { unsupported(); }
  RSAKeyPair generateKey(const RSAKeyParams&) override { unsupported(); }
  SecretBytes deriveKey(BytesView, const PBKDF2Params&) override { unsupported(); }

  Bytes encrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    requireCcm(params.algorithm);
    const EVP_CIPHER* cipher = ossl::aesCcm(key.size());
    if (cipher == nullptr) fail(ErrorCode::ENCRYPTION_FAILED, "AES-CCM needs a key of 16, 24 or 32 bytes");
    const std::size_t tagBytes = ccmTagBytes(params.tagSize);
    if (tagBytes == 0) fail(ErrorCode::ENCRYPTION_FAILED, "Unsupported AES-CCM tag size");
    if (params.iv.size() < 7) fail(ErrorCode::ENCRYPTION_FAILED, "AES-CCM needs an iv of at least 7 bytes");
    if (data.size() > INT_MAX || params.additionalData.size() > INT_MAX)
      fail(ErrorCode::ENCRYPTION_FAILED, "Data too long for AES-CCM");
    const std::size_t l = ccmLengthField(data.size(), params.iv.size());
    if (l == 0) fail(ErrorCode::ENCRYPTION_FAILED, "Data too long for AES-CCM");
    const BytesView nonce = BytesView(params.iv).first(15 - l);

    ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    Bytes out(data.size() + tagBytes);
    int outl = 0;
    if (!ctx ||
        !ccmInit(ctx.get(), cipher, true, key, nonce, tagBytes, nullptr, data.size(),
                 params.additionalData) ||
        // An empty message still needs a non-null input for OpenSSL to compute the tag.
        EVP_EncryptUpdate(ctx.get(), out.data(), &outl, ossl::ptr(data), static_cast<int>(data.size())) !=
            1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + data.size(), &outl) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_CCM_GET_TAG, static_cast<int>(tagBytes),
                            out.data() + data.size()) != 1)
      ossl::failWith(ErrorCode::ENCRYPTION_FAILED, "AES-CCM encryption failed");
    return out;
  }

  Bytes encrypt(BytesView, BytesView, const RSAEncryptionParams& params) override {
    requireCcm(params.algorithm);
    unsupported();
  }

  SecretBytes decrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    requireCcm(params.algorithm);
    const EVP_CIPHER* cipher = ossl::aesCcm(key.size());
    const std::size_t tagBytes = ccmTagBytes(params.tagSize);
    if (cipher == nullptr || tagBytes == 0 || data.size() < tagBytes || data.size() - tagBytes > INT_MAX ||
        params.additionalData.size() > INT_MAX)
      fail(ErrorCode::DECRYPTION_FAILED);
    const std::size_t m = data.size() - tagBytes;
    const std::size_t l = ccmLengthField(m, params.iv.size());
    if (l == 0) fail(ErrorCode::DECRYPTION_FAILED);
    const BytesView nonce = BytesView(params.iv).first(15 - l);

    ossl::CipherCtx ctx(EVP_CIPHER_CTX_new());
    SecretBytes out(m);
    std::uint8_t none[1];
    int outl = 0;
    // CCM checks the tag within the single update over the whole message; OpenSSL wipes the output
    // when it does not verify.
    if (!ctx ||
        !ccmInit(ctx.get(), cipher, false, key, nonce, tagBytes, data.data() + m, m, params.additionalData) ||
        EVP_DecryptUpdate(ctx.get(), m == 0 ? none : out.data(), &outl, ossl::ptr(data),
                          static_cast<int>(m)) != 1) {
      out.wipe();
      ossl::failWith(ErrorCode::DECRYPTION_FAILED);
    }
    return out;
  }

  SecretBytes decrypt(BytesView, BytesView, const RSAEncryptionParams& params) override {
    requireCcm(params.algorithm);
    unsupported();
  }

  Bytes sign(BytesView, BytesView, const HMACParams&) override { unsupported(); }
  Bytes sign(BytesView, BytesView, const RSASigningParams&) override { unsupported(); }
  bool verify(BytesView, BytesView, BytesView, const HMACParams&) override { unsupported(); }
  bool verify(BytesView, BytesView, BytesView, const RSASigningParams&) override { unsupported(); }

 private:
  [[noreturn]] static void unsupported() {
    fail(ErrorCode::NOT_SUPPORTED, "The legacy provider only supports AES-CCM encryption");
  }
  static void requireCcm(const std::string& algorithm) {
    if (algorithm != "AES-CCM")
      fail(ErrorCode::INVALID_ENCRYPTION_PARAMS, "Unsupported algorithm: " + algorithm);
  }
};

}  // namespace

std::shared_ptr<CryptoProvider> makeLegacyCCMProvider() {
  return std::make_shared<LegacyCCMProvider>();
}

}  // namespace qv
