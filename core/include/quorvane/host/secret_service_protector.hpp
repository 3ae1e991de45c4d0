#pragma once
// The session key's sealing key in the desktop's Secret Service (the user's login keyring), through
// libsecret.

#include <filesystem>
#include <memory>
#include <string>

#include "quorvane/app/key_protector.hpp"

namespace qv {

/// Seals with AES-GCM under a random 256-bit key that the desktop's Secret Service keeps for the data
/// directory, created there on first use. The key is fetched once and kept in memory until the protector
/// goes.
class SecretServiceProtector : public KeyProtector {
 public:
  /// The protector for the data directory when a Secret Service answers on the session bus (a running
  /// keyring that holds or can take the key); null otherwise, without waiting for a bus that is not there.
  [[nodiscard]] static std::shared_ptr<SecretServiceProtector> connect(const std::filesystem::path& dataDirectory);
  [[nodiscard]] std::string name() const override { return "secret-service"; }
  [[nodiscard]] std::string description() const override { return "Secret Service (login keyring)"; }
  [[nodiscard]] Bytes seal(BytesView secret) override;
  [[nodiscard]] SecretBytes open(BytesView sealed) override;
  /// Removes the data directory's key from the Secret Service (what it sealed can no longer be opened).
  void forget();

 private:
  explicit SecretServiceProtector(std::string dataDirectory, SecretBytes key);
  std::string dataDirectory_;
  SecretBytes key_;
};

}  // namespace qv
