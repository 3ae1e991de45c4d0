#pragma once
// Vaults: a named, encrypted item collection, shared with every account that holds an accessor.

#include <optional>
#include <string>
#include <string_view>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/collection.hpp"
#include "quorvane/model/org_ref.hpp"

namespace qv {

class Account;

/// A vault: a shared container whose plaintext is the byte form of its item collection.
class Vault : public SharedContainer {
  QV_RECORD("vault")
 public:
  /// Vault id, assigned by the server.
  std::string id;
  /// The owning organization, for shared vaults.
  std::optional<OrgRef> org;
  /// The vault's name.
  std::string name;
  /// Id of the account that created the vault.
  std::string owner;
  /// When the vault was created.
  Timestamp created{0};
  /// When the vault was last updated.
  Timestamp updated{0};
  /// Revision assigned by the server on every stored update.
  std::string revision;

  // Never in the raw form.

  /// The decrypted items (empty while locked).
  VaultItemCollection items;
  /// The last synchronisation failure, kept for display.
  std::optional<Err> error;

  /// The organization's name, " / " and the vault name for a shared vault; the name alone otherwise.
  [[nodiscard]] std::string label() const;
  /// Same as `label`.
  [[nodiscard]] std::string toString() const { return label(); }

  /// Opens the vault for an unlocked account and reads the items. A vault without accessors gets the
  /// account as its only accessor and an encrypted empty collection.
  void unlock(const Account& account);
  /// `unlock` with the cryptography on the worker pool; the account must outlive the task.
  [[nodiscard]] Task<void> unlockAsync(const Account& account);
  /// Forgets the shared key and empties `items`.
  void lock() noexcept override;
  /// Encrypts the byte form of `items` (fresh IV and additional data). ENCRYPTION_FAILED while locked.
  void commit();
  /// `commit` with the encryption on the worker pool.
  [[nodiscard]] Task<void> commitAsync();
  /// Merges another unlocked copy of this vault: items by their change records (see
  /// `VaultItemCollection::merge`), then name, revision, organization, accessors, key, encrypted data and
  /// `updated` from the other. Follow with `commit`. Returns the number of conflicting item members.
  std::size_t merge(const Vault& other);
  /// Takes everything but the items from another unlocked copy (name, revision, organization, accessors,
  /// key, encrypted data, `updated`): for a copy whose items are those this one started from.
  void adoptFrom(const Vault& other);

  /// Gives a clone the shared key and a copy of the items (change records included).
  void copyTransientTo(Serializable& clone) const override;
  /// The text of `toJSON`, with the encrypted data encoded straight into the writer.
  void writeJSON(JsonWriter& out) const override;

  /// The byte form of the items (what `commit` encrypts), in a buffer that wipes itself.
  [[nodiscard]] SecretBytes itemsBytes() const;

  static FieldTable makeFields();
};

/// A deep copy of a vault with its key and items. Every member of a vault is a value, so this is a
/// member-wise copy: the same result as the generic clone through the raw form, without writing and
/// reading every item again (preferred by overload resolution over the generic `clone`).
[[nodiscard]] Vault clone(const Vault& vault);

/// Encrypts the items' canonical text into the container under its key and encryption parameters: the
/// one commit path of vault items (a vault's own commit, and the App's commit through a container that
/// holds only the vault's key). The text is written in two parts at once into writers that wipe
/// themselves, before the task first waits, and encrypted straight from them on the worker pool. Await it
/// at once: the items are read only until then; the container must outlive the task.
/// Without `withChanges` the text holds no change records, as if they had been cleared.
[[nodiscard]] Task<void> sealItems(const VaultItemCollection& items, BaseContainer& container,
                                   bool withChanges = true);

}  // namespace qv
