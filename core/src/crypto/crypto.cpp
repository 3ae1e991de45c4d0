// Operations every provider shares, and the process-wide provider.

#include "quorvane/crypto/crypto.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace qv {

Bytes CryptoProvider::fingerprint(BytesView key) {
  return hash(key, HashParams("SHA-256"));
}

Bytes CryptoProvider::encryptParts(BytesView key, std::span<const BytesView> parts,
                                   const AESEncryptionParams& params) {
  // Providers without a piecewise form encrypt one joined copy, wiped afterwards.
  std::size_t total = 0;
  for (BytesView part : parts) total += part.size();
  SecretBytes joined(total);
  std::size_t at = 0;
  for (BytesView part : parts) {
    if (!part.empty()) std::memcpy(joined.data() + at, part.data(), part.size());
    at += part.size();
  }
  return encrypt(key, joined, params);
}

bool CryptoProvider::timingSafeEqual(BytesView a, BytesView b) {
  // MACs under a fresh key hide where the inputs differ and how long they are; the MACs themselves
  // are then compared over their whole length.
  const SecretBytes key = generateKey(HMACKeyParams{});
  const HMACParams params;
  const Bytes macA = sign(key, a, params);
  const Bytes macB = sign(key, b, params);
  if (macA.size() != macB.size()) return false;
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < macA.size(); ++i) diff = diff | static_cast<std::uint8_t>(macA[i] ^ macB[i]);
  return diff == 0;
}

namespace {

// Every provider ever installed stays alive until the process ends, so that a reference handed out by
// getCryptoProvider() remains valid even when another thread replaces the provider meanwhile.
struct ProviderRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<CryptoProvider>> owned;
  std::atomic<CryptoProvider*> current{nullptr};

  /// Makes `provider` the current one; the caller holds `mutex`.
  CryptoProvider& installLocked(std::shared_ptr<CryptoProvider> provider) {
    CryptoProvider* p = provider.get();
    owned.push_back(std::move(provider));
    current.store(p, std::memory_order_release);
    return *p;
  }
};

ProviderRegistry& registry() {
  static ProviderRegistry r;
  return r;
}

}  // namespace

CryptoProvider& getCryptoProvider() {
  ProviderRegistry& r = registry();
  if (CryptoProvider* p = r.current.load(std::memory_order_acquire)) return *p;
  std::lock_guard lock(r.mutex);
  if (CryptoProvider* p = r.current.load(std::memory_order_acquire)) return *p;
  return r.installLocked(makeOpenSSLProvider());
}

void setCryptoProvider(std::shared_ptr<CryptoProvider> provider) {
  if (!provider) provider = makeOpenSSLProvider();
  ProviderRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  r.installLocked(std::move(provider));
}

}  // namespace qv
