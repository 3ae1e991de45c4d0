#pragma once
// Protection at rest for the one secret the client stores: the session key. It is sealed under a key
// that the operating system keeps for the current user.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"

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

/// Seals with AES-GCM under a random 256-bit key that the desktop's Secret Service (the user's login
/// keyring) keeps for the data directory, created there on first use. The key is fetched once and kept
/// in memory until the protector goes.
class SecretServiceProtector : public KeyProtector {
 public:
  /// The protector for the data directory when a Secret Service answers on the session bus (a running
  /// keyring that holds or can take the key); null otherwise, without waiting for a bus that is not there.
  [[nodiscard]] static std::shared_ptr<SecretServiceProtector> connect(const std::filesystem::path& dataDirectory);
  [[nodiscard]] std::string name() const override { return "secret-service"; }
  [[nodiscard]] Bytes seal(BytesView secret) override;
  [[nodiscard]] SecretBytes open(BytesView sealed) override;
  /// Removes the data directory's key from the Secret Service (what it sealed can no longer be opened).
  void forget();

 private:
  explicit SecretServiceProtector(std::string dataDirectory, SecretBytes key);
  std::string dataDirectory_;
  SecretBytes key_;
};

/// Where the session key is protected: "auto" (the Secret Service when one answers, else the key file),
/// "secret-service" (a `Failure` when none answers) or "file" (the key file "session.key" in the data
/// directory). A `Failure` for any other choice.
[[nodiscard]] std::shared_ptr<KeyProtector> chooseKeyProtector(const std::filesystem::path& dataDirectory,
                                                               std::string_view choice);

/// How a protector is described to the user.
[[nodiscard]] std::string describeKeyProtector(const KeyProtector& protector);

}  // namespace qv
