#pragma once
// Organizations: the frame in which vaults are shared. An organization lists members, groups, vaults and
// pending invitations, and anchors the trust between members: its RSA key signs every active member's
// identity and public key. Its private key and invitations key live in its own shared container,
// wrapped for the owner alone.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"
#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"
#include "quorvane/model/invite.hpp"
#include "quorvane/model/org_member.hpp"
#include "quorvane/model/org_ref.hpp"

namespace qv {

class Account;

/// Longest organization name, in UTF-16 code units.
inline constexpr std::size_t ORG_NAME_MAX_LENGTH = 100;

/// A vault the organization owns (a plain record).
struct OrgVaultEntry {
  /// The vault's id.
  std::string id;
  /// The vault's name.
  std::string name;
  /// The vault's current revision.
  std::string revision;

  friend bool operator==(const OrgVaultEntry&, const OrgVaultEntry&) = default;
};

/// Plain object {id, name, revision}.
template <>
struct Codec<OrgVaultEntry> {
  static std::optional<Json> encode(const OrgVaultEntry& v, std::string_view);
  static void decode(Json&& raw, OrgVaultEntry& out);
};

/// The plaintext of an organization's encrypted data.
class OrgSecrets : public Serializable {
  QV_RECORD("orgsecrets")
 public:
  /// The 256-bit AES key that encrypts invitation secrets.
  SecretBytes invitesKey;
  /// The organization's RSA private key (PKCS #8 DER).
  SecretBytes privateKey;

  static FieldTable makeFields();
};

/// Settings of the server-side directory synchronisation.
class ScimSettings : public Serializable {
  QV_RECORD("scimsettings")
 public:
  /// The token the directory presents.
  std::string secretToken;
  /// The address the directory posts to.
  std::string url;
  /// The server's secret for the directory.
  std::optional<Bytes> secret;

  static FieldTable makeFields();
};

/// Whether and how members and groups come from an external directory.
class OrgDirectorySettings : public Serializable {
  QV_RECORD("orgdirectorysettings")
 public:
  /// "none", or "scim" when a directory synchronises the organization.
  std::string syncProvider = "none";
  /// Whether groups are synchronised.
  bool syncGroups = true;
  /// Whether members are synchronised.
  bool syncMembers = true;
  /// The server's SCIM settings.
  std::optional<ScimSettings> scim;

  static FieldTable makeFields();
};

/// An organization.
class Org : public SharedContainer {
  QV_RECORD("org")
 public:
  /// Assigned by the server.
  std::string id;
  /// The name (at most ORG_NAME_MAX_LENGTH).
  std::string name;
  /// When the organization was created.
  Timestamp created = Timestamp::now();
  /// When the organization was last changed.
  Timestamp updated = Timestamp::now();
  /// The earliest acceptable `updated` of a member; members signed before it are invalid.
  Timestamp minMemberUpdated = Timestamp::now();
  /// Parameters of member signatures.
  RSASigningParams signingParams;
  /// The members.
  std::vector<OrgMember> members;
  /// The groups.
  std::vector<Group> groups;
  /// The vaults the organization owns.
  std::vector<OrgVaultEntry> vaults;
  /// Pending invitations.
  std::vector<Invite> invites;
  /// Directory synchronisation settings.
  OrgDirectorySettings directory;
  /// Revision assigned by the server on every stored update.
  std::string revision;
  /// The organization's RSA public key; absent until initialised.
  std::optional<Bytes> publicKey;

  // Secrets: present only while unlocked by the owner, never in the raw form.

  /// The organization's RSA private key.
  SecretBytes privateKey;
  /// The key that encrypts invitation secrets.
  SecretBytes invitesKey;

  /// The first member with role `Owner`.
  [[nodiscard]] std::optional<OrgOwner> owner() const;
  /// The reference that vaults and accounts keep.
  [[nodiscard]] OrgRef info() const;
  /// The name.
  [[nodiscard]] std::string toString() const { return name; }

  // Look-ups; members are found by e-mail address, never by account id.

  /// The member with that e-mail address, or null.
  [[nodiscard]] const OrgMember* getMember(std::string_view email) const;
  /// The member with that e-mail address, or null.
  [[nodiscard]] OrgMember* getMember(std::string_view email);
  /// Whether the account's e-mail address is a member's.
  [[nodiscard]] bool isMember(const Account& account) const;
  /// Whether the owner has the account's e-mail address.
  [[nodiscard]] bool isOwner(const Account& account) const;
  /// Whether the account's member is an owner or admin.
  [[nodiscard]] bool isAdmin(const Account& account) const;
  /// Whether the account's member is suspended.
  [[nodiscard]] bool isSuspended(const Account& account) const;
  /// The group with that name, or null.
  [[nodiscard]] const Group* getGroup(std::string_view groupName) const;
  /// The members a group names, skipping entries without a matching member.
  [[nodiscard]] std::vector<const OrgMember*> getMembersForGroup(const Group& group) const;
  /// The groups that list the member's e-mail address.
  [[nodiscard]] std::vector<const Group*> getGroupsForMember(const OrgMember& member) const;
  /// The groups with an assignment for the vault.
  [[nodiscard]] std::vector<const Group*> getGroupsForVault(std::string_view vaultId) const;
  /// Active members with an account id and a public key that are assigned the vault directly.
  [[nodiscard]] std::vector<const OrgMember*> getMembersForVault(std::string_view vaultId) const;
  /// Everybody who gets the vault's key: direct members, then active members of assigned groups, each once.
  [[nodiscard]] std::vector<const OrgMember*> getAccessors(std::string_view vaultId) const;
  /// The organization's vaults assigned to the account's member directly or through its groups.
  [[nodiscard]] std::vector<OrgVaultEntry> getVaultsForMember(const Account& account) const;
  /// Whether the account's member or one of its groups has any assignment for the vault.
  [[nodiscard]] bool canRead(std::string_view vaultId, const Account& account) const;
  /// Whether the account's member is active and it or a group has a writable assignment for the vault.
  [[nodiscard]] bool canWrite(std::string_view vaultId, const Account& account) const;
  /// The invitation with that id, or null.
  [[nodiscard]] Invite* getInvite(std::string_view inviteId);
  [[nodiscard]] const Invite* getInvite(std::string_view inviteId) const;
  /// Drops the invitation with that id.
  void removeInvite(std::string_view inviteId);

  // Keys and membership.

  /// Makes the account the only accessor, generates keys, signs the account in as active owner.
  void initialize(const Account& ownerAccount);
  /// `initialize` with key generation on the worker pool; the account must outlive the task.
  [[nodiscard]] Task<void> initializeAsync(const Account& ownerAccount);
  /// New invitations key and RSA key pair, encrypted into the container (which must be unlocked).
  void generateKeys();
  /// `generateKeys` with key generation on the worker pool.
  [[nodiscard]] Task<void> generateKeysAsync();
  /// Opens the container with the account's key and loads the secrets. MISSING_ACCESS for anybody
  /// but the owner.
  void unlock(const Account& account);
  /// `unlock` with the unwrapping on the worker pool; the account must outlive the task.
  [[nodiscard]] Task<void> unlockAsync(const Account& account);
  /// Forgets the shared key, the private key and invitations key, and locks every invitation.
  void lock() noexcept override;

  /// Signs the member's details with the private key (sets its `signature`).
  void sign(OrgMember& member) const;
  /// VERIFICATION_ERROR unless the member is signed at or after `minMemberUpdated` by this organization.
  void verify(const OrgMember& member) const;
  /// Verifies every given member; fails with the first failure.
  void verifyAll(const std::vector<const OrgMember*>& list) const;
  /// Verifies every active member.
  void verifyAll() const;

  /// Updates the member with that e-mail address (keeping its vault assignments) or appends a new one,
  /// with `updated` = now, and signs it.
  OrgMember& addOrUpdateMember(std::optional<std::string> accountId, std::string memberName, std::string memberEmail,
                               std::optional<Bytes> memberPublicKey, std::optional<Bytes> orgSignature,
                               OrgRole role = OrgRole::Member, OrgMemberStatus status = OrgMemberStatus::Active);
  /// Drops the member from every group and from the members; with `resign`, first verifies the others,
  /// then moves `minMemberUpdated` to now and re-signs every active member. Changes nothing on failure.
  void removeMember(std::string_view memberEmail, bool resign = true);
  /// Makes the member the owner (the previous owner becomes admin), re-signs both and re-wraps the
  /// secrets for the new owner alone.
  void makeOwner(std::string_view memberEmail);

  /// True when the name is within its limit.
  [[nodiscard]] bool validate() const override;
  static FieldTable makeFields();

 private:
  void requirePrivateKey() const;
  void loadSecrets();
  void commitSecrets();
  OrgMember& putMember(std::optional<std::string> accountId, std::string memberName, std::string memberEmail,
                       std::optional<Bytes> memberPublicKey, std::optional<Bytes> orgSignature, OrgRole role,
                       OrgMemberStatus status, Timestamp stamp);
  [[nodiscard]] std::vector<const OrgMember*> activeMembers() const;
  [[nodiscard]] bool hasAssignment(const OrgMember& member, std::string_view vaultId, bool writable) const;
};

}  // namespace qv
