#pragma once
// The session key's sealing key in a file readable only by the user.

#include <filesystem>
#include <string>

#include "quorvane/app/key_protector.hpp"

namespace qv {

/// Seals with AES-GCM under a random 256-bit key kept in a file readable only by the user (created on
/// first use).
class KeyFileProtector : public KeyProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path file);
  [[nodiscard]] std::string name() const override { return "keyfile"; }
  [[nodiscard]] std::string description() const override { return "key file " + file_.string(); }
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
