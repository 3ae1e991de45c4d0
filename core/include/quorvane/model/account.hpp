#pragma once
// A user's account: identity, RSA key pair, HMAC signing key, references to the main vault and the
// organizations, and settings. The secrets (private key, signing key, favourites, tags) live encrypted
// under the master key, which PBKDF2 derives from the master password; they exist in memory only while
// the account is unlocked and never reach the raw form.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/ordered_set.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/org_ref.hpp"

namespace qv {

class Org;

/// Longest display name, in UTF-16 code units.
inline constexpr std::size_t ACCOUNT_NAME_MAX_LENGTH = 100;
/// Longest e-mail address, in UTF-16 code units.
inline constexpr std::size_t ACCOUNT_EMAIL_MAX_LENGTH = 255;

/// The reference to an account's private vault (a plain record).
struct MainVaultRef {
  /// The vault's id.
  std::string id;
  /// The vault's revision, once known.
  std::optional<std::string> revision;

  friend bool operator==(const MainVaultRef&, const MainVaultRef&) = default;
};

/// One entry of the user's tag list (a plain record).
struct TagInfo {
  /// The tag's name.
  std::string name;
  /// The colour the user chose, as text.
  std::optional<std::string> color;
  /// True when the tag is hidden from the main tag list.
  std::optional<bool> unlisted;

  friend bool operator==(const TagInfo&, const TagInfo&) = default;
};

/// Plain object {id, revision}.
template <>
struct Codec<MainVaultRef> {
  static std::optional<Json> encode(const MainVaultRef& v, std::string_view);
  static void decode(Json&& raw, MainVaultRef& out);
};

/// Plain object {name, color, unlisted}.
template <>
struct Codec<TagInfo> {
  static std::optional<Json> encode(const TagInfo& v, std::string_view);
  static void decode(Json&& raw, TagInfo& out);
};

/// Which checks the security report runs.
class SecurityReportSettings : public Serializable {
  QV_RECORD("securityreportsettings")
 public:
  /// Report weak passwords.
  bool weakPasswords = true;
  /// Report passwords used for more than one item.
  bool reusedPasswords = true;
  /// Report passwords known from breaches (the member name is spelled this way on the wire).
  bool compromisedPaswords = true;
  /// Report expired items.
  bool expiredItems = true;

  static FieldTable makeFields();
};

/// Which e-mail notifications the server sends.
class NotificationSettings : public Serializable {
  QV_RECORD("notificationsettings")
 public:
  /// Mail after failed login attempts.
  bool failedLoginAttempts = true;
  /// Mail after a login from a new device.
  bool newLogins = true;

  static FieldTable makeFields();
};

/// Settings stored with the account.
class AccountSettings : public Serializable {
  QV_RECORD("accountsettings")
 public:
  /// Security report checks.
  SecurityReportSettings securityReport;
  /// E-mail notifications.
  NotificationSettings notifications;

  static FieldTable makeFields();
};

/// The plaintext of an account's encrypted data.
class AccountSecrets : public Serializable {
  QV_RECORD("accountsecrets")
 public:
  /// Ids of the user's favourite items, across all vaults.
  OrderedSet favorites;
  /// The user's tag list.
  std::vector<TagInfo> tags;
  /// The 256-bit HMAC key that signs organization keys.
  SecretBytes signingKey;
  /// The RSA private key (PKCS #8 DER).
  SecretBytes privateKey;

  static FieldTable makeFields();
};

/// A user's account: a password-based container of its own secrets.
class Account : public PBES2Container {
  QV_RECORD("account")
 public:
  /// Account id, assigned by the server.
  std::string id;
  /// The user's e-mail address (at most ACCOUNT_EMAIL_MAX_LENGTH).
  std::string email;
  /// Display name (at most ACCOUNT_NAME_MAX_LENGTH).
  std::string name;
  /// When the account was created.
  Timestamp created = Timestamp::now();
  /// When the account was last changed (set by `setPassword`).
  Timestamp updated = Timestamp::now();
  /// The private vault.
  MainVaultRef mainVault;
  /// The organizations the user belongs to.
  std::vector<OrgRef> orgs;
  /// Revision assigned by the server on every stored update.
  std::string revision;
  /// User settings stored with the account.
  AccountSettings settings;
  /// The RSA public key (SubjectPublicKeyInfo DER); absent until initialised.
  std::optional<Bytes> publicKey;

  // Secrets: present only while unlocked, never in the raw form.

  /// The RSA private key (PKCS #8 DER); empty while locked.
  SecretBytes privateKey;
  /// The HMAC key that signs organization keys; empty while locked.
  SecretBytes signingKey;
  /// Ids of favourite items.
  OrderedSet favorites;
  /// The tag list.
  std::vector<TagInfo> tags;

  /// True while the private key is absent.
  [[nodiscard]] bool locked() const noexcept { return privateKey.empty(); }
  /// The derived master key (empty while unknown).
  [[nodiscard]] const SecretBytes& masterKey() const noexcept { return key(); }
  /// Sets the master key (an empty one forgets it).
  void setMasterKey(SecretBytes masterKey) noexcept { setKey(std::move(masterKey)); }

  /// Generates the RSA key pair and the signing key, then sets the password (sign-up and recovery).
  void initialize(std::string_view password);
  /// `initialize` with key generation and derivation on the worker pool.
  [[nodiscard]] Task<void> initializeAsync(std::string_view password);
  /// Derives the master key from a new password (keeping salt and iterations) and re-encrypts the
  /// secrets. Plain failure "Account has to be unlocked first." for a filled account without master key.
  void setPassword(std::string_view password);
  /// `setPassword` with the derivation on the worker pool.
  [[nodiscard]] Task<void> setPasswordAsync(std::string_view password);
  /// Derives the master key, proves it on the data and loads the secrets. DECRYPTION_FAILED for a wrong
  /// password; the account stays locked on any failure.
  void unlock(std::string_view password);
  /// `unlock` with derivation and decryption on the worker pool.
  [[nodiscard]] Task<void> unlockAsync(std::string_view password);
  /// Takes the master key as it is and loads the secrets; stays locked on failure.
  void unlockWithMasterKey(BytesView masterKey);
  /// `unlockWithMasterKey` with the decryption on the worker pool.
  [[nodiscard]] Task<void> unlockWithMasterKeyAsync(BytesView masterKey);
  /// Forgets (wipes) the master key, private key and signing key and empties favourites and tags.
  void lock() noexcept override;
  /// Encrypts the current secrets under the master key (fresh IV and additional data).
  void commitSecrets();
  /// `commitSecrets` with the encryption on the worker pool.
  [[nodiscard]] Task<void> commitSecretsAsync();
  /// Adds or removes an item id from the favourites, then commits the secrets.
  void toggleFavorite(std::string_view itemId, bool favorite);

  /// HMAC-SHA-256 under the signing key of the organization id and public key, joined by a zero byte.
  /// Plain failure "Signing key not available!" while locked.
  [[nodiscard]] Bytes signOrg(std::string_view orgId, BytesView orgPublicKey) const;
  /// Checks that the organization's public key is the one this account signed; VERIFICATION_ERROR
  /// otherwise (plain failures while locked or for an organization without keys).
  void verifyOrg(const Org& org) const;

  /// True when the public key belongs to the private key (false while locked). Unlocking checks it and
  /// fails with VERIFICATION_ERROR when it does not.
  [[nodiscard]] bool keyPairMatches() const;
  /// Takes over another account's secrets and master key (a fresh copy from the server).
  void copySecrets(const Account& other);
  /// Gives a clone the master key and the secrets.
  void copyTransientTo(Serializable& clone) const override;

  /// This account as the party that opens shared containers (id and private key); plain failure while locked.
  [[nodiscard]] Identity identity() const;
  /// This account as a party that shared containers are wrapped for (id and public key); plain failure
  /// before initialisation.
  [[nodiscard]] AccessorSubject subject() const;

  /// The display name, or the e-mail address when there is none.
  [[nodiscard]] std::string toString() const;

  /// True when the e-mail address and name are within their limits.
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();

 private:
  Task<void> initializeTask(SecretBytes password);
  Task<void> setPasswordTask(SecretBytes password);
  Task<void> unlockTask(SecretBytes password);
  Task<void> unlockWithMasterKeyTask(SecretBytes masterKey);
  void checkCanSetPassword() const;
  [[nodiscard]] SecretBytes secretsBytes() const;
  void loadSecrets(const SecretBytes& plaintext);
};

}  // namespace qv
