#pragma once
// The client's whole state and its parts: settings, usage data and the host index that lets a locked
// client count the items stored for a web address.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvane/app/key_protector.hpp"
#include "quorvane/containers/key_store.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/ordered_map.hpp"
#include "quorvane/encoding/storable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/vault.hpp"
#include "quorvane/protocol/api.hpp"
#include "quorvane/protocol/device_info.hpp"
#include "quorvane/protocol/session.hpp"

namespace qv {

/// Local application settings.
class Settings : public Serializable {
  QV_RECORD("settings")
 public:
  /// Lock after a period of inactivity.
  bool autoLock = true;
  /// Minutes of inactivity before the lock.
  double autoLockDelay = 5;
  /// Minutes between automatic synchronisations.
  double syncInterval = 1;
  /// Days an item counts as recently used.
  double recentLimit = 7;
  /// "auto", "light" or "dark".
  std::string theme = "auto";
  /// Show site icons.
  bool favicons = true;
  /// Badge on a browser extension's icon (no effect here).
  bool extensionBadge = true;
  /// Reveal concealed fields while the pointer rests on them.
  bool unmaskFieldsOnHover = true;

  static FieldTable makeFields();
};

/// Usage data.
class Stats : public Serializable {
  QV_RECORD("stats")
 public:
  /// When the last complete synchronisation finished.
  std::optional<Timestamp> lastSync;

  static FieldTable makeFields();
};

/// The hashed hosts of one item.
struct IndexEntry {
  /// Base64 of PBKDF2 of each host name.
  std::vector<std::string> hosts;
};

template <>
struct Codec<IndexEntry> {
  static std::optional<Json> encode(const IndexEntry& v, std::string_view);
  static void decode(Json&& raw, IndexEntry& out);
};

/// Hashed host names of every item, for counting matches while locked.
class Index : public Serializable {
  QV_RECORD("index")
 public:
  Index();

  /// HMAC-SHA-256 PBKDF2 with one iteration and a salt drawn at the first build.
  PBKDF2Params hashParams;
  /// One entry per item with at least one usable host, in item order.
  std::vector<IndexEntry> items;

  /// The hash of a host name under `hashParams`.
  [[nodiscard]] std::string hashHost(std::string_view host) const;
  /// Rebuilds `items` from the URL fields of the items of the vaults, in order (drawing the salt first
  /// when it is empty).
  void fromItems(const std::vector<const VaultItemCollection*>& collections);
  /// How many entries hold the hash of the host.
  [[nodiscard]] std::size_t matchHost(std::string_view host) const;
  /// Drops the URL texts remembered from the last build (on locking: they are item data).
  void forgetUrls() noexcept;
  /// The text of `toJSON`, with the entries written straight into the writer.
  void writeJSON(JsonWriter& out) const override;
  void _fromRaw(Json&& raw) override;

  static FieldTable makeFields();

 private:
  // The hash for each URL field value of the last build, under `hashedSalt_`: a save after an edit
  // hashes only new URLs. Never part of the raw form.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };
  struct HashedUrl {
    std::string hash;
    std::uint64_t build = 0;
  };
  std::unordered_map<std::string, HashedUrl, TextHash, std::equal_to<>> hashedUrls_;
  Bytes hashedSalt_;
  std::uint64_t build_ = 0;

  // What the last build saw of each collection, so that the next one can take over the entries of
  // the items that did not change (see `VaultItemCollection::storedSince`).
  struct Seen {
    std::uint64_t history;
    std::uint64_t stamp;
  };
  std::vector<Seen> seen_;
  // The entry of each item that has one, by the item's place in memory (sorted when first searched).
  std::vector<std::pair<const VaultItem*, std::size_t>> entryOf_;
  bool entryOfSorted_ = false;
  // `items` as the last build left it: changed by anything else, it is rebuilt whole.
  const IndexEntry* builtData_ = nullptr;
  std::size_t builtSize_ = 0;

  // Writes the hashes of the item's URL fields' hosts, in field order, over the first elements of
  // `hosts` (URLs without a host give none) and returns how many there are; `hosts` is not shrunk.
  std::size_t hostsOf(const VaultItem& item, std::vector<std::string>& hosts, std::uint64_t build,
                      std::size_t* used);
  // Brings `items` up to date from the items stored since the last build; false (nothing changed)
  // when that cannot be done in place.
  bool updateInPlace(const std::vector<const VaultItemCollection*>& collections);
  void rebuild(const std::vector<const VaultItemCollection*>& collections);
  void forgetBuild() noexcept;
};

/// The host of a URL field's value: host name and port of the value read as an absolute address, else
/// the whole value.
[[nodiscard]] std::string storedHostOf(std::string_view value);

/// Everything the client holds: settings, device, session, account, organizations, vaults, index.
class AppState : public Storable {
  QV_RECORD("appstate")
 public:
  /// Fixed; part of the storage key.
  std::string id = "app-state";
  /// Local application settings.
  Settings settings;
  /// Usage data.
  Stats stats;
  /// This device; sent with every request.
  DeviceInfo device;
  /// The current session, including its key.
  std::optional<Session> session;
  /// The logged-in account.
  std::optional<Account> account;
  /// Sessions, trusted devices and methods of the account.
  std::optional<AuthInfo> authInfo;
  /// Organizations the account belongs to.
  std::vector<Org> orgs;
  /// Every vault the account can read, the main vault included.
  std::vector<Vault> vaults;
  /// A synchronisation is running.
  bool syncing = false;
  /// The last request failed for want of a connection.
  bool offline = false;
  /// The server no longer accepts the session (it expired or was revoked): nothing synchronises until the
  /// user logs in again, and everything local, unsynchronised changes included, stays. Never stored.
  bool sessionExpired = false;
  /// Item members changed differently here and on another device that synchronisations have merged (the
  /// later edit won; the replaced version is in the item's history), counted until a view sets it back to
  /// 0 after showing it. Never stored.
  std::size_t syncConflicts = 0;
  /// The master key sealed for unlocking with a platform authenticator.
  std::optional<StoredMasterKey> rememberedMasterKey;
  /// Context supplied by an embedding browser (never set here).
  Json context = Json::object();
  /// Hashed hosts of all items.
  Index index;
  /// When each item was last used, by item id (stored as a list of [id, time] pairs).
  OrderedMap<Timestamp> lastUsed;
  /// Failures collected for display; never stored.
  std::vector<Err> errors;
  /// Seals the session key in the stored form (never stored itself). Without one the key is written as
  /// it is, which only in-memory stores should see.
  std::shared_ptr<KeyProtector> keyProtector;

  /// No account, or a locked one.
  [[nodiscard]] bool locked() const;
  /// A session is present.
  [[nodiscard]] bool loggedIn() const { return session.has_value(); }

  [[nodiscard]] std::string storageId() const override { return id; }
  /// The raw form with the session key sealed under `keyProtector` (member `protectedKey` of the
  /// session: the protector's name and the sealed bytes) instead of `key`.
  [[nodiscard]] Json _toRaw(std::string_view version) const override;
  /// Reads a sealed session key back (and a key stored in plain, as older states have it). A sealed key
  /// that cannot be opened drops the session: the user logs in again.
  void _fromRaw(Json&& raw) override;
  /// The text of `toJSON` (the session key sealed as there), with the vaults and the index written
  /// straight into the writer.
  void writeJSON(JsonWriter& out) const override;
  void copyTransientTo(Serializable& clone) const override;
  static FieldTable makeFields();

 private:
  // Replaces `key` in the session's raw form by `protectedKey` when there is a protector and a key.
  void sealSessionKey(Json& sessionRaw) const;
};

}  // namespace qv
