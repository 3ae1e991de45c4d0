/*
 * Decides who may read or write a vault and keeps the copies that stored objects hold of one
 * another in step. A permission check goes from the account to its member entry and on to
 * assignments held directly or through a group, and throws when nothing matches. The functions
 * that change an organization keep its raw form as the before state, edit the loaded record, give
 * it a new revision, save it and then log the change. Mail to invitees comes last and may fail
 * without effect on what was stored.
 */
#include "access.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "auth_service.hpp"
#include "change_log.hpp"
#include "logger.hpp"
#include "mailer.hpp"

namespace qv::server {

void refreshAccountRefs(Storage& storage, Account& account) {
  // The revision is asked for by itself to spare loading the vault. An empty answer falls back to
  // the record, and no answer leaves the old value in place.
  if (auto revision = storage.revision(kVaultKind, account.mainVault.id)) {
    if (!revision->empty()) account.mainVault.revision = *revision;
    else if (auto vault = loadRecord<Vault>(storage, kVaultKind, account.mainVault.id)) account.mainVault.revision = vault->revision;
  }
  // A reference whose organization cannot be loaded keeps its old content and is not dropped.
  for (auto& ref : account.orgs)
    if (auto org = loadRecord<Org>(storage, kOrgKind, ref.id)) ref = org->info();
}

// Edits the raw form in place, touching only the revision in mainVault and the entries of orgs, so
// the account need not be decoded on the usual path.
void refreshAccountRefs(Storage& storage, Json& raw) {
  Json* mainVault = raw.find("mainVault");
  const Json* mainVaultId = mainVault != nullptr && mainVault->isObject() ? mainVault->find("id") : nullptr;
  Json* orgs = raw.find("orgs");
  if (mainVaultId == nullptr || !mainVaultId->isString() || orgs == nullptr || !orgs->isArray()) {
    // Not a form this server stores: the record way.
    Account account = fromRaw<Account>(std::move(raw));
    refreshAccountRefs(storage, account);
    // raw was moved from above, so it has to be filled again before returning.
    raw = account.toRaw();
    return;
  }
  if (auto revision = storage.revision(kVaultKind, mainVaultId->asString())) {
    if (!revision->empty()) mainVault->asObject().set("revision", Json(*revision));
    else if (auto vault = loadRecord<Vault>(storage, kVaultKind, mainVaultId->asString()))
      mainVault->asObject().set("revision", Json(vault->revision));
  }
  for (Json& ref : orgs->asArray()) {
    const Json* id = ref.isObject() ? ref.find("id") : nullptr;
    if (id == nullptr || !id->isString()) continue;
    if (auto org = loadRecord<Org>(storage, kOrgKind, id->asString())) {
      // id points into ref, so it must not be used once ref has been replaced.
      if (auto encoded = Codec<OrgRef>::encode(org->info(), "orgs")) ref = std::move(*encoded);
    }
  }
}

void refreshVaultOrg(Storage& storage, Vault& vault) {
  if (!vault.org) return;
  if (auto org = loadRecord<Org>(storage, kOrgKind, vault.org->id)) vault.org = org->info();
}

bool isMemberEntryOf(const OrgMember& member, const Account& account) {
  // Once a member has an account id, only that account is the member: an address can pass to another
  // account after an e-mail change.
  if (member.accountId && !member.accountId->empty()) return *member.accountId == account.id;
  // An empty account id counts as none, so such an entry is still matched by its normalized
  // address.
  return normalizeEmail(member.email) == normalizeEmail(account.email);
}

// The result points into org.members: it is valid only while org lives and its member list is
// unchanged.
const OrgMember* memberOf(const Org& org, const Account& account) {
  for (const auto& m : org.members)
    if (isMemberEntryOf(m, account)) return &m;
  return nullptr;
}

bool hasRole(const Org& org, const Account& account, OrgRole role) {
  const OrgMember* m = memberOf(org, account);
  // A smaller number is a higher role, so an Owner passes a check for Admin and a Member does not.
  // Reordering the enum would change everybody's rights.
  return m != nullptr && m->status == OrgMemberStatus::Active && static_cast<int>(m->role) <= static_cast<int>(role);
}

void requireRole(const Org& org, const Account& account, OrgRole role) {
  if (!hasRole(org, account, role))
    fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You do not have the rights for this operation.");
}

namespace {

// A vault that names an organization is never private, even when the account is its owner; access
// then depends on assignments alone.
bool isPrivateVaultOf(const Vault& vault, const Account& account) {
  return !vault.org && (vault.id == account.mainVault.id || vault.owner == account.id);
}

bool assigned(const std::vector<VaultAssignment>& list, const std::string& vaultId, bool writable) {
  // A read-only assignment satisfies a read but not a write. The search goes on past it, so a
  // second, writable entry for the same vault still counts.
  return std::any_of(list.begin(), list.end(),
                     [&](const VaultAssignment& a) { return a.id == vaultId && (!writable || !a.readonly); });
}

// Whether a group entry names the member: by account id where both have one, else by address.
bool namesMember(const GroupMember& entry, const OrgMember& member) {
  // Ids decide only when both sides have one. If either lacks it, the normalized addresses are
  // compared, which covers group entries stored before the member had an account.
  if (entry.accountId && !entry.accountId->empty() && member.accountId && !member.accountId->empty())
    return *entry.accountId == *member.accountId;
  return normalizeEmail(entry.email) == normalizeEmail(member.email);
}

// Whether the account's member, directly or through a group, has an assignment for the vault.
bool hasAssignment(const Org& org, const Vault& vault, const Account& account, bool writable) {
  const OrgMember* m = memberOf(org, account);
  if (m == nullptr || (writable && m->status != OrgMemberStatus::Active)) return false;
  if (assigned(m->vaults, vault.id, writable)) return true;
  for (const auto& g : org.groups) {
    // Both halves must hold in the same group: the vault is assigned to it with the wanted rights,
    // and the member is listed in it.
    if (!assigned(g.vaults, vault.id, writable)) continue;
    if (std::any_of(g.members.begin(), g.members.end(), [&](const GroupMember& e) { return namesMember(e, *m); }))
      return true;
  }
  return false;
}

}  // namespace

void requireRead(Storage& storage, const Vault& vault, const Account& account) {
  if (isPrivateVaultOf(vault, account)) return;
  if (vault.org) {
    // A shared vault whose organization cannot be loaded is refused in the same way as one without
    // an assignment.
    if (auto org = loadRecord<Org>(storage, kOrgKind, vault.org->id); org && hasAssignment(*org, vault, account, false)) return;
  }
  fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You do not have access to this vault.");
}

void requireWrite(Storage& storage, const Vault& vault, const Account& account) {
  if (isPrivateVaultOf(vault, account)) return;
  if (vault.org) {
    if (auto org = loadRecord<Org>(storage, kOrgKind, vault.org->id); org && hasAssignment(*org, vault, account, true)) return;
  }
  fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You do not have write access to this vault.");
}

void deleteVaultWithAttachments(Call& call, const std::string& vaultId) {
  Storage& storage = call.services.storage;
  // Attachment ids start with the vault id and a slash. The slash closes the prefix, so deleting
  // vault "a1" leaves the attachments of "a12" alone.
  for (const auto& id : storage.ids(kAttachmentKind, vaultId + "/")) storage.remove(kAttachmentKind, id);
  // The stored text is fetched before the removal because the log entry needs it. If the vault is
  // already gone, its attachments are still cleared but nothing is logged.
  if (auto vault = storage.get(kVaultKind, vaultId)) {
    storage.remove(kVaultKind, vaultId);
    call.services.changeLog.record(call, "delete", unmarshal(*vault), std::nullopt);
  }
}

void removeFromOrgs(Call& call, const Account& account) {
  Storage& storage = call.services.storage;
  for (const auto& ref : account.orgs) {
    auto org = loadRecord<Org>(storage, kOrgKind, ref.id);
    if (!org) continue;
    const Json before = org->toRaw();
    const OrgMember* m = memberOf(*org, account);
    // An organization does not outlive its owner's account: its vaults go first, each with its own
    // log entry, then the organization itself.
    if (m != nullptr && m->role == OrgRole::Owner) {
      for (const auto& v : org->vaults) deleteVaultWithAttachments(call, v.id);
      storage.remove(kOrgKind, org->id);
      call.services.changeLog.record(call, "delete", before, std::nullopt);
      continue;
    }
    if (m == nullptr) continue;
    // A copy, so that cleaning the groups does not depend on m, which is no longer valid once
    // members are erased.
    const OrgMember leaving = *m;
    for (auto& g : org->groups)
      std::erase_if(g.members, [&](const GroupMember& x) { return namesMember(x, leaving); });
    std::erase_if(org->members, [&](const OrgMember& x) { return isMemberEntryOf(x, account); });
    org->revision = newRevision();
    saveRecord(storage, kOrgKind, org->id, *org);
    call.services.changeLog.record(call, "update", before, org->toRaw());
  }
}

void suspendMemberships(Call& call, const Account& account) {
  Storage& storage = call.services.storage;
  for (const auto& ref : account.orgs) {
    auto org = loadRecord<Org>(storage, kOrgKind, ref.id);
    if (!org) continue;
    const Json before = org->toRaw();
    bool changed = false;
    for (auto& m : org->members) {
      // Owners are left alone, and so are members who are not active, so a provisioned entry does
      // not turn into a suspended one.
      if (isMemberEntryOf(m, account) && m.role != OrgRole::Owner && m.status == OrgMemberStatus::Active) {
        m.status = OrgMemberStatus::Suspended;
        changed = true;
      }
    }
    // With nothing suspended there is no new revision, no save and no log entry.
    if (!changed) continue;
    org->revision = newRevision();
    saveRecord(storage, kOrgKind, org->id, *org);
    call.services.changeLog.record(call, "update", before, org->toRaw());
  }
}

void syncInviteEntries(Call& call, const Org& before, const Org& after) {
  Storage& storage = call.services.storage;
  std::set<std::string> emails;
  // Addresses are gathered from both states because a withdrawn invitation appears only in before,
  // yet its entry still has to be removed. The set visits each address once, however it was
  // spelled.
  for (const auto& i : before.invites) emails.insert(normalizeEmail(i.email));
  for (const auto& i : after.invites) emails.insert(normalizeEmail(i.email));
  for (const auto& email : emails) {
    auto auth = loadAuth(storage, email);
    if (!auth) continue;
    // Entries of this organization are all dropped and then rebuilt from after, so accepted and
    // withdrawn invitations disappear and a repeated call adds no duplicates. Entries of other
    // organizations stay.
    std::erase_if(auth->invites, [&](const Json& entry) {
      const Json* orgId = entry.find("orgId");
      return orgId != nullptr && orgId->isString() && orgId->asString() == after.id;
    });
    for (const auto& i : after.invites) {
      if (normalizeEmail(i.email) != email || i.accepted()) continue;
      Json entry = Json::object();
      entry["id"] = i.id;
      entry["orgId"] = after.id;
      entry["orgName"] = after.name;
      entry["email"] = i.email;
      entry["expires"] = i.expires.toISOString();
      auth->invites.push_back(std::move(entry));
    }
    saveAuth(storage, *auth);
  }
}

namespace {

// Text from a record, for a line of a mail: control characters become spaces.
std::string mailText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each byte gives one byte, so "A", CR, LF, "B" becomes "A", two spaces, "B" and a name cannot
  // start a new line in the mail. The cast matters where char is signed: without it, UTF-8 bytes
  // from 0x80 up would be negative and turn into spaces.
  for (const char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  return out;
}

}  // namespace

void notifyInvitees(Call& call, const Account& inviting, const Org& before, const Org& after) {
  // Who invited is the account that stored the invitation, not what the invitation claims.
  const std::string inviter = inviting.name.empty() ? inviting.email : inviting.name + " (" + inviting.email + ")";
  for (const Invite& invite : after.invites) {
    // Invitations are compared by id, so one that was already there is not mailed again even if
    // its other details changed.
    if (invite.accepted() || before.getInvite(invite.id) != nullptr) continue;
    Mail mail;
    mail.to = invite.email;
    mail.subject = "Invitation to join " + mailText(after.name) + " on Quorvane";
    mail.body = mailText(inviter) + " invited you to join the organization \"" + mailText(after.name) +
                "\" on Quorvane.\n\nLog in (or sign up with this address) and open the invitation; you will "
                "need the confirmation code, which the person who invited you gives you directly. With the "
                "command line: quorvane-cli org invites, then quorvane-cli org accept.\n\nThe invitation "
                "is valid until " +
                invite.expires.toISOString() + ".\n\n" + call.services.config.publicUrl + "\n";
    // The catch sits inside the loop so that one failed mail does not keep the remaining invitees
    // from getting theirs.
    try {
      call.services.mailer.send(mail);
    } catch (const std::exception& e) {
      logLine("invitation mail not sent: " + std::string(e.what()));
    }
  }
}

}  // namespace qv::server
