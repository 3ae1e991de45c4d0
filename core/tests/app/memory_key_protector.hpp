#pragma once
// A key protector whose sealing key lives in memory: tests of what is sealed, without a host.

#include <string>

#include "quorvane/app/key_protector.hpp"
#include "quorvane/crypto/crypto.hpp"

namespace qv::test {

/// Seals in the host protectors' form under a random key of its own, kept in memory.
class MemoryKeyProtector : public KeyProtector {
 public:
  MemoryKeyProtector() : key_(SecretBytes::adopt(getCryptoProvider().randomBytes(SEALING_KEY_LENGTH))) {}
  [[nodiscard]] std::string name() const override { return "memory"; }
  [[nodiscard]] Bytes seal(BytesView secret) override { return sealUnderKey(key_, secret); }
  [[nodiscard]] SecretBytes open(BytesView sealed) override { return openUnderKey(key_, sealed); }

 private:
  SecretBytes key_;
};

}  // namespace qv::test
