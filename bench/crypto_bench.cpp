// The provider against direct OpenSSL calls doing the same work: the provider's overhead is the
// difference between each pair (targets: PBKDF2 within 1.1x, AES-GCM over 10 MB within 1.2x).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "quorvane/crypto.hpp"

namespace {

constexpr std::size_t kTenMB = 10 * 1024 * 1024;

qv::CryptoProvider& provider() {
  static auto p = qv::makeOpenSSLProvider();
  return *p;
}

// ---- PBKDF2-HMAC-SHA256 ----

void BM_Pbkdf2_Provider(benchmark::State& state) {
  const qv::PBKDF2Params params(state.range(0), qv::Bytes(16, 0x5a));
  const qv::Bytes password = {'m', 'a', 's', 't', 'e', 'r', ' ', 'p', 'w'};
  for (auto _ : state) benchmark::DoNotOptimize(provider().deriveKey(password, params));
}

void BM_Pbkdf2_Direct(benchmark::State& state) {
  const std::vector<unsigned char> salt(16, 0x5a);
  const char password[] = "master pw";
  for (auto _ : state) {
    std::vector<unsigned char> key(32);
    PKCS5_PBKDF2_HMAC(password, 9, salt.data(), 16, static_cast<int>(state.range(0)), EVP_sha256(), 32,
                      key.data());
    benchmark::DoNotOptimize(key);
  }
}

// The master-key derivation (one million iterations) and the per-call cost that host-name hashing
// (one iteration, once per URL) pays.
BENCHMARK(BM_Pbkdf2_Provider)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pbkdf2_Direct)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pbkdf2_Provider)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pbkdf2_Direct)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- AES-256-GCM over 10 MB, 16-byte iv and 16 bytes of additional data ----

struct GcmInput {
  qv::Bytes key = qv::Bytes(32, 0x11);
  qv::Bytes iv = qv::Bytes(16, 0x22);
  qv::Bytes aad = qv::Bytes(16, 0x33);
  qv::Bytes plain = qv::Bytes(kTenMB, 0x44);
};

void BM_AesGcm10MB_Encrypt_Provider(benchmark::State& state) {
  const GcmInput in;
  qv::AESEncryptionParams params;
  params.iv = in.iv;
  params.additionalData = in.aad;
  for (auto _ : state) benchmark::DoNotOptimize(provider().encrypt(in.key, in.plain, params));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}

/// One-shot AES-256-GCM the way a caller writes it straight against EVP; returns ciphertext and tag.
std::vector<unsigned char> directGcmEncrypt(const GcmInput& in) {
  std::vector<unsigned char> out(in.plain.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(in.iv.size()), nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, in.key.data(), in.iv.data());
  EVP_EncryptUpdate(ctx, nullptr, &len, in.aad.data(), static_cast<int>(in.aad.size()));
  EVP_EncryptUpdate(ctx, out.data(), &len, in.plain.data(), static_cast<int>(in.plain.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + in.plain.size(), &len);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + in.plain.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

void BM_AesGcm10MB_Encrypt_Direct(benchmark::State& state) {
  const GcmInput in;
  for (auto _ : state) benchmark::DoNotOptimize(directGcmEncrypt(in));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}

void BM_AesGcm10MB_Decrypt_Provider(benchmark::State& state) {
  const GcmInput in;
  qv::AESEncryptionParams params;
  params.iv = in.iv;
  params.additionalData = in.aad;
  const qv::Bytes sealed = provider().encrypt(in.key, in.plain, params);
  for (auto _ : state) benchmark::DoNotOptimize(provider().decrypt(in.key, sealed, params));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}

void BM_AesGcm10MB_Decrypt_Direct(benchmark::State& state) {
  const GcmInput in;
  const std::vector<unsigned char> sealed = directGcmEncrypt(in);
  const std::size_t m = sealed.size() - 16;
  for (auto _ : state) {
    std::vector<unsigned char> out(m);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(in.iv.size()), nullptr);
    EVP_DecryptInit_ex(ctx, nullptr, nullptr, in.key.data(), in.iv.data());
    EVP_DecryptUpdate(ctx, nullptr, &len, in.aad.data(), static_cast<int>(in.aad.size()));
    EVP_DecryptUpdate(ctx, out.data(), &len, sealed.data(), static_cast<int>(m));
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<unsigned char*>(sealed.data() + m));
    if (EVP_DecryptFinal_ex(ctx, out.data() + m, &len) != 1) state.SkipWithError("tag did not verify");
    EVP_CIPHER_CTX_free(ctx);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}

BENCHMARK(BM_AesGcm10MB_Encrypt_Provider)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesGcm10MB_Encrypt_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesGcm10MB_Decrypt_Provider)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesGcm10MB_Decrypt_Direct)->Unit(benchmark::kMillisecond);

// ---- Small operations on hot paths: request signing and key wrapping ----

void BM_HmacSha256_1KB(benchmark::State& state) {
  const qv::Bytes key(32, 1);
  const qv::Bytes data(1024, 2);
  for (auto _ : state) benchmark::DoNotOptimize(provider().sign(key, data, qv::HMACParams{}));
}
BENCHMARK(BM_HmacSha256_1KB)->Unit(benchmark::kMicrosecond);

void BM_RsaOaep_Unwrap(benchmark::State& state) {
  const qv::RSAKeyPair pair = provider().generateKey(qv::RSAKeyParams{});
  const qv::Bytes wrapped = provider().encrypt(pair.publicKey, qv::Bytes(32, 3), qv::RSAEncryptionParams{});
  for (auto _ : state)
    benchmark::DoNotOptimize(provider().decrypt(pair.privateKey, wrapped, qv::RSAEncryptionParams{}));
}
BENCHMARK(BM_RsaOaep_Unwrap)->Unit(benchmark::kMicrosecond);

}  // namespace
