// Crypto through the provider, each beside the same work done with direct OpenSSL calls in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "quorvane/crypto/crypto.hpp"
#include "synthetic.hpp"

namespace {

// Called only before a timed loop, so the cost of drawing random keys, salts and 10 MB payloads
// stays out of the figures.
qv::Bytes randomBytes(std::size_t n) {
  qv::Bytes b(n);
  RAND_bytes(b.data(), static_cast<int>(n));
  return b;
}

void BM_Pbkdf2_1M(benchmark::State& state) {
  auto& provider = qv::getCryptoProvider();
  // One million iterations and a 16-byte salt, the same as in the direct variant below; a change
  // to one must be made in both or the comparison loses its meaning.
  qv::PBKDF2Params params(1000000, randomBytes(16));
  qv::Bytes password = {'c', 'o', 'r', 'r', 'e', 'c', 't', ' ', 'h', 'o', 'r', 's', 'e'};
  for (auto _ : state) benchmark::DoNotOptimize(provider.deriveKey(password, params));
}
BENCHMARK(BM_Pbkdf2_1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Pbkdf2_1M_DirectOpenSSL(benchmark::State& state) {
  qv::Bytes salt = randomBytes(16), out(32);
  const char password[] = "correct horse";
  for (auto _ : state) {
    // The length 13 leaves out the array's terminating zero, so the password is the same 13 bytes
    // as in BM_Pbkdf2_1M. A 32-byte output is exactly one SHA-256 block, so a single chain of
    // 1,000,000 iterations runs; a longer output would need a second chain and double the time.
    PKCS5_PBKDF2_HMAC(password, 13, salt.data(), static_cast<int>(salt.size()), 1000000, EVP_sha256(), 32,
                      out.data());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Pbkdf2_1M_DirectOpenSSL)->Unit(benchmark::kMillisecond)->Iterations(3);

// Decimal megabytes: 10,000,000 bytes, which also fits the int lengths that the EVP calls take.
constexpr std::size_t kTenMB = 10 * 1000 * 1000;

// The IV has 16 bytes instead of GCM's default of 12, which is why the direct functions must set
// the IV length themselves.
qv::AESEncryptionParams gcmParams() {
  qv::AESEncryptionParams p;
  p.iv = randomBytes(16);
  p.additionalData = randomBytes(16);
  return p;
}

void BM_AesGcm_Seal_10MB(benchmark::State& state) {
  auto& provider = qv::getCryptoProvider();
  qv::Bytes key = randomBytes(32), data = randomBytes(kTenMB);
  auto params = gcmParams();
  for (auto _ : state) benchmark::DoNotOptimize(provider.encrypt(key, data, params));
  // Lets the library report throughput: 50 iterations count as 500,000,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}
BENCHMARK(BM_AesGcm_Seal_10MB)->Unit(benchmark::kMillisecond);

void BM_AesGcm_Open_10MB(benchmark::State& state) {
  auto& provider = qv::getCryptoProvider();
  qv::Bytes key = randomBytes(32), data = randomBytes(kTenMB);
  auto params = gcmParams();
  // Sealed once before the loop, with the same parameters that the decryption needs, because the
  // tag covers the IV and the additional data.
  qv::Bytes sealed = provider.encrypt(key, data, params);
  for (auto _ : state) benchmark::DoNotOptimize(provider.decrypt(key, sealed, params));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}
BENCHMARK(BM_AesGcm_Open_10MB)->Unit(benchmark::kMillisecond);

// The same sealing with EVP directly: one context, ciphertext written into a fresh output buffer.
qv::Bytes directSeal(const qv::Bytes& key, const qv::Bytes& iv, const qv::Bytes& ad, const qv::Bytes& data) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The last 16 bytes are for the tag, so 10,000,000 bytes of data give 10,000,016 bytes.
  qv::Bytes out(data.size() + 16);
  int len = 0, fin = 0;
  // The cipher is set first without key or IV: the IV length can only be changed once the cipher
  // is known, and must be changed before the IV is loaded.
  EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
  EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
  // A null output marks the input as additional data; it has to come before the payload. The count
  // left in len is overwritten by the next call.
  EVP_EncryptUpdate(ctx, nullptr, &len, ad.data(), static_cast<int>(ad.size()));
  EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + len, &fin);
  // The tag exists only after the final call, so it is fetched last and placed behind the
  // ciphertext.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + data.size());
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

qv::Bytes directOpen(const qv::Bytes& key, const qv::Bytes& iv, const qv::Bytes& ad, const qv::Bytes& sealed) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The input must hold at least the 16-byte tag, since the unsigned subtraction would wrap below
  // that.
  std::size_t n = sealed.size() - 16;
  qv::Bytes out(n);
  int len = 0, fin = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
  EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
  EVP_DecryptUpdate(ctx, nullptr, &len, ad.data(), static_cast<int>(ad.size()));
  EVP_DecryptUpdate(ctx, out.data(), &len, sealed.data(), static_cast<int>(n));
  // The expected tag must be set before the final call, which compares it. The cast is needed
  // because the control call takes a non-const pointer.
  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, const_cast<std::uint8_t*>(sealed.data() + n));
  int ok = EVP_DecryptFinal_ex(ctx, out.data() + len, &fin);
  EVP_CIPHER_CTX_free(ctx);
  // The plaintext was already written before the tag was checked, so a mismatch discards it and
  // returns an empty buffer.
  if (ok <= 0) out.clear();
  return out;
}

void BM_AesGcm_Seal_10MB_DirectEVP(benchmark::State& state) {
  qv::Bytes key = randomBytes(32), data = randomBytes(kTenMB);
  auto params = gcmParams();
  for (auto _ : state) benchmark::DoNotOptimize(directSeal(key, params.iv, params.additionalData, data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}
BENCHMARK(BM_AesGcm_Seal_10MB_DirectEVP)->Unit(benchmark::kMillisecond);

void BM_AesGcm_Open_10MB_DirectEVP(benchmark::State& state) {
  qv::Bytes key = randomBytes(32), data = randomBytes(kTenMB);
  auto params = gcmParams();
  qv::Bytes sealed = directSeal(key, params.iv, params.additionalData, data);
  for (auto _ : state) benchmark::DoNotOptimize(directOpen(key, params.iv, params.additionalData, sealed));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMB));
}
BENCHMARK(BM_AesGcm_Open_10MB_DirectEVP)->Unit(benchmark::kMillisecond);

void BM_Rsa2048_Generate(benchmark::State& state) {
  auto& provider = qv::getCryptoProvider();
  // The search for primes takes a different time for each key, so the figure is a mean over twenty
  // keys.
  for (auto _ : state) benchmark::DoNotOptimize(provider.generateKey(qv::RSAKeyParams()));
}
BENCHMARK(BM_Rsa2048_Generate)->Unit(benchmark::kMillisecond)->Iterations(20);

// One-iteration PBKDF2 over each of 10,000 host names, as the locked index is built.
void BM_HostHash_10k(benchmark::State& state) {
  auto& provider = qv::getCryptoProvider();
  std::vector<qv::Bytes> hosts;
  for (int i = 0; i < 10000; ++i) {
    std::string h = qv::bench::syntheticHost(i);
    hosts.emplace_back(h.begin(), h.end());
  }
  qv::PBKDF2Params params(1, randomBytes(16));
  for (auto _ : state) {
    // One benchmark iteration covers all 10,000 hosts: a reported 10 ms means 1 µs per host.
    for (const auto& h : hosts) benchmark::DoNotOptimize(provider.deriveKey(h, params));
  }
}
BENCHMARK(BM_HostHash_10k)->Unit(benchmark::kMillisecond);

}  // namespace
