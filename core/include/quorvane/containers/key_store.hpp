#pragma once
// Key store entries (the server's half of a remembered master key) and the device's half.

#include <optional>
#include <string>

#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/storable.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

/// The public description of a key store entry: everything but its data.
class KeyStoreEntryInfo : public Serializable {
  QV_RECORD("keystoreentryinfo")
 public:
  /// The entry's identifier.
  std::string id;
  /// The account that owns the entry.
  std::string accountId;
  /// The platform authenticator whose successful check releases the entry.
  std::string authenticatorId;
  /// When the entry was created.
  std::optional<Timestamp> created;

  static FieldTable makeFields();
};

/// A secret the server hands out only after a fresh platform-authenticator check: the key that opens
/// a device's remembered master key.
class KeyStoreEntry : public Storable {
  QV_RECORD("keystoreentry")
 public:
  /// The entry's identifier.
  std::string id;
  /// The account that owns the entry.
  std::string accountId;
  /// The platform authenticator whose successful check releases the entry.
  std::string authenticatorId;
  /// When the entry was created.
  std::optional<Timestamp> created;
  /// The stored secret: the key that opens the device's remembered master key.
  std::optional<SecretBytes> data;

  /// Gives a new entry a fresh random id and the current time.
  void init();
  /// The entry's description, without its data.
  [[nodiscard]] KeyStoreEntryInfo info() const;

  static FieldTable makeFields();
};

/// The device's remembered master key: the master key encrypted under a key that only the server's key
/// store entry holds.
class StoredMasterKey : public SimpleContainer {
  QV_RECORD("storedmasterkey")
 public:
  /// The platform authenticator that releases the key store entry.
  std::string authenticatorId;
  /// The id of the server's key store entry that holds this container's key.
  std::string keyStoreId;

  static FieldTable makeFields();
};

}  // namespace qv
