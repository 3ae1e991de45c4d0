#pragma once
// The access rules of the catalogue and the bookkeeping that keeps references between stored objects
// current (account → organizations and private vault, organization → vaults, vault → organization).

#include <string>
#include <string_view>

#include "call.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/vault.hpp"

namespace qv::server {

/// Storage kinds.
inline constexpr std::string_view kAccountKind = "account";
inline constexpr std::string_view kOrgKind = "org";
inline constexpr std::string_view kVaultKind = "vault";
inline constexpr std::string_view kAttachmentKind = "attachment";

/// Gives the account's references the current revisions (private vault, organizations).
void refreshAccountRefs(Storage& storage, Account& account);
/// The same for an account's raw form.
void refreshAccountRefs(Storage& storage, Json& account);
/// Gives a shared vault's organization reference the organization's current state.
void refreshVaultOrg(Storage& storage, Vault& vault);

/// Whether a member entry is the account's: by account id once the member has one, by address before.
[[nodiscard]] bool isMemberEntryOf(const OrgMember& member, const Account& account);
/// The account's member entry in the organization, or null.
[[nodiscard]] const OrgMember* memberOf(const Org& org, const Account& account);
/// Whether the account is an active member with at least `role` (Owner < Admin < Member); a suspended
/// or provisioned member has no role.
[[nodiscard]] bool hasRole(const Org& org, const Account& account, OrgRole role);
/// INSUFFICIENT_PERMISSIONS unless `hasRole`.
void requireRole(const Org& org, const Account& account, OrgRole role);
/// INSUFFICIENT_PERMISSIONS unless the account may read the vault (its private vault, or a shared vault
/// assigned to it directly or through a group).
void requireRead(Storage& storage, const Vault& vault, const Account& account);
/// As `requireRead`, plus a writable assignment for a shared vault.
void requireWrite(Storage& storage, const Vault& vault, const Account& account);

/// Deletes a vault and every attachment stored for it.
void deleteVaultWithAttachments(Call& call, const std::string& vaultId);
/// Deletes the organizations the account owns (with their vaults) and removes it from the others.
void removeFromOrgs(Call& call, const Account& account);
/// After a recovery: suspends the account's memberships in organizations it does not own.
void suspendMemberships(Call& call, const Account& account);
/// Rebuilds the pending-invitation entries of the addressees' authentication records for an organization.
void syncInviteEntries(Call& call, const Org& before, const Org& after);
/// Mails the addressee of every invitation that `after` holds and `before` did not, that one waits:
/// the organization's name and who invited (`inviting`, the account that stored it), never anything
/// secret. Sent after the change is stored; a mail that cannot be sent does not undo the change.
void notifyInvitees(Call& call, const Account& inviting, const Org& before, const Org& after);

}  // namespace qv::server
