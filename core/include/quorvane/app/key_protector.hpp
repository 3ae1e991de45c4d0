#pragma once
// Protection at rest for the one secret the client stores: the session key. It is sealed under a key
// that the host keeps for the current user (the host layer offers a key file and the Secret Service).

#include <string>

#include "quorvane/encoding/bytes.hpp"

namespace qv {

/// Seals and opens small secrets under a key kept outside the client's database.
class KeyProtector {
 public:
  virtual ~KeyProtector() = default;
  /// Which protection this is (written beside sealed data, shown to the user).
  [[nodiscard]] virtual std::string name() const = 0;
  /// How the protection is described to the user (where the key is kept).
  [[nodiscard]] virtual std::string description() const { return name(); }
  /// The secret sealed (authenticated encryption).
  [[nodiscard]] virtual Bytes seal(BytesView secret) = 0;
  /// The secret back; DECRYPTION_FAILED when the data was not sealed by this protector or was altered.
  [[nodiscard]] virtual SecretBytes open(BytesView sealed) = 0;
};

/// Length in bytes of the keys that `sealUnderKey` takes.
inline constexpr std::size_t SEALING_KEY_LENGTH = 32;

/// A secret sealed with AES-GCM under a 256-bit key: a fresh 16-byte IV, then the ciphertext and tag.
/// The form every key protector of the host writes.
[[nodiscard]] Bytes sealUnderKey(BytesView key, BytesView secret);
/// The secret back from `sealUnderKey`'s form; DECRYPTION_FAILED when it is too short, altered or
/// sealed under another key.
[[nodiscard]] SecretBytes openUnderKey(BytesView key, BytesView sealed);

}  // namespace qv
