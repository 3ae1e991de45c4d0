#pragma once
// Protection at rest for the one secret the client stores: the session key. It is sealed under a key
// that the operating system keeps for the current user.

#include <filesystem>
#include <memory>
#include <string>

#include "quorvane/bytes.hpp"

namespace qv {

/// Seals and opens small secrets under a key kept outside the client's database.
class KeyProtector {
 public:
  virtual ~KeyProtector() = default;
  /// Which protection this is (written beside sealed data, shown to the user).
  [[nodiscard]] virtual std::string name() const = 0;
  /// The secret sealed (authenticated encryption).
  [[nodiscard]] virtual Bytes seal(BytesView secret) = 0;
  /// The secret back; DECRYPTION_FAILED when the data was not sealed by this protector or was altered.
  [[nodiscard]] virtual SecretBytes open(BytesView sealed) = 0;
};

/// Seals with AES-GCM under a random 256-bit key kept in a file readable only by the user (created on
/// first use).
class KeyFileProtector : public KeyProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path file);
  [[nodiscard]] std::string name() const override { return "keyfile"; }
  [[nodiscard]] Bytes seal(BytesView secret) override;
  [[nodiscard]] SecretBytes open(BytesView sealed) override;
  /// The key file.
  [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }

 private:
  const SecretBytes& key();
  std::filesystem::path file_;
  SecretBytes key_;
};

}  // namespace qv
