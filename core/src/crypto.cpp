// Operations every provider shares, and the process-wide provider.

#include "quorvane/crypto.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace qv {

Bytes CryptoProvider::fingerprint(BytesView key) { return hash(key, HashParams("SHA-256")); }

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

  CryptoProvider& install(std::shared_ptr<CryptoProvider> provider) {
    std::lock_guard lock(mutex);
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
  {
    std::lock_guard lock(r.mutex);
    if (CryptoProvider* p = r.current.load(std::memory_order_acquire)) return *p;
  }
  // Two threads may both get here; the second installation simply wins and both stay valid.
  return r.install(makeOpenSSLProvider());
}

void setCryptoProvider(std::shared_ptr<CryptoProvider> provider) {
  registry().install(provider ? std::move(provider) : makeOpenSSLProvider());
}

}  // namespace qv
