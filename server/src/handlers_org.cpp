// Organizations and invitations.

#include <algorithm>
#include <set>

#include "access.hpp"
#include "auth_service.hpp"
#include "change_log.hpp"
#include "dispatcher.hpp"
#include "handlers.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::server {
namespace {

/// A member's raw form without its vault assignments (which admins may change).
Json memberIdentity(const OrgMember& m) {
  // Works on the copy that toRaw() returns, so erasing the vaults leaves the member itself
  // untouched.
  Json raw = m.toRaw();
  raw.asObject().erase("vaults");
  return raw;
}

// Compares the lists position by position, so the same members in another order count as a change.
// Vault assignments are left out through memberIdentity, which is what lets updateOrg accept an
// administrator's new assignments without asking for the owner role.
bool membersChanged(const Org& a, const Org& b) {
  if (a.members.size() != b.members.size()) return true;
  for (std::size_t i = 0; i < a.members.size(); ++i)
    if (!(memberIdentity(a.members[i]) == memberIdentity(b.members[i]))) return true;
  return false;
}

// Compares the raw forms, so a difference in how a value is serialized counts as a change. A
// member of the key material that is present on one side and missing on the other is a change;
// missing on both sides is not.
bool keysChanged(const Org& a, const Org& b) {
  Json ra = a.toRaw(), rb = b.toRaw();
  for (const char* name : {"publicKey", "accessors", "encryptedData", "keyParams", "encryptionParams"}) {
    const Json* x = ra.find(name);
    const Json* y = rb.find(name);
    if ((x == nullptr) != (y == nullptr) || (x && !(*x == *y))) return true;
  }
  return false;
}

// Invitations are compared whole and in order, so adding, removing, editing or reordering them
// makes updateOrg ask for the owner role.
bool invitesChanged(const Org& a, const Org& b) {
  if (a.invites.size() != b.invites.size()) return true;
  for (std::size_t i = 0; i < a.invites.size(); ++i)
    if (!(a.invites[i].toRaw() == b.invites[i].toRaw())) return true;
  return false;
}

/// Adds the organization to the accounts of members that gained it and drops it from those that left.
void syncMemberAccounts(Storage& storage, const Org& before, const Org& after) {
  // Members without an account id have no account record to update and are skipped on both sides.
  std::set<std::string> was, now;
  for (const auto& m : before.members)
    if (m.accountId) was.insert(*m.accountId);
  for (const auto& m : after.members)
    if (m.accountId) now.insert(*m.accountId);
  // The union covers those who joined as well as those who left. With A and B before and B and C
  // after, it holds A, B and C: A loses the reference, C gains it, and B is not written if its
  // list already fits.
  std::set<std::string> all = was;
  all.insert(now.begin(), now.end());
  for (const auto& id : all) {
    auto account = loadRecord<Account>(storage, kAccountKind, id);
    if (!account) continue;
    // An id in the new list is not enough: memberOf must also accept the loaded account as a
    // member, otherwise the reference is dropped.
    const bool isMember = now.count(id) && memberOf(after, *account) != nullptr;
    auto it = std::find_if(account->orgs.begin(), account->orgs.end(), [&](const OrgRef& r) { return r.id == after.id; });
    // Saves only when the list really changed. Looking for an existing reference first keeps the
    // organization from being listed twice.
    if (isMember && it == account->orgs.end()) account->orgs.push_back(after.info());
    else if (!isMember && it != account->orgs.end()) account->orgs.erase(it);
    else continue;
    saveRecord(storage, kAccountKind, account->id, *account);
  }
}

// Takes nothing but the name from the input. The id, times, revision and the single owner are set
// here, so a client cannot bring its own members, vaults or keys. The organization and the
// caller's reference to it are written in one transaction, so that neither exists without the
// other.
Json createOrg(Call& call, const Json& input) {
  Org org = Params::readRecord<Org>(input, "org");
  if (trim(org.name).empty()) Params::badMember("name");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    Account account = call.account();
    Org created;
    created.id = uuid();
    created.name = org.name;
    created.created = created.updated = created.minMemberUpdated = call.now();
    created.revision = newRevision();
    OrgMember owner;
    owner.accountId = account.id;
    owner.name = account.name;
    owner.email = account.email;
    owner.role = OrgRole::Owner;
    owner.status = OrgMemberStatus::Active;
    // The owner's entry is a snapshot of the account at this moment: name, address and public key
    // are copied, not linked.
    owner.publicKey = account.publicKey;
    owner.updated = call.now();
    created.members.push_back(std::move(owner));
    saveRecord(storage, kOrgKind, created.id, created);
    account.orgs.push_back(created.info());
    saveRecord(storage, kAccountKind, account.id, account);
    call.services.changeLog.record(call, "create", std::nullopt, created.toRaw());
    answer = created.toRaw();
  });
  return answer;
}

// Returns the full raw form to a member of whatever role; memberOf decides who counts as one.
Json getOrg(Call& call, const Json& input) {
  const std::string id = idParam(input);
  const Account account = call.account();
  const Org org = requireRecord<Org>(call.services.storage, kOrgKind, id, "Organization");
  if (memberOf(org, account) == nullptr) fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You are not a member of this organization.");
  return org.toRaw();
}

// Replaces the stored organization with the one sent, after checking the role and the revision.
// What the client may not decide is put back from the stored record before saving. The variables
// outside the transaction carry the two states and the acting account to notifyInvitees.
Json updateOrg(Call& call, const Json& input) {
  Org incoming = Params::readRecord<Org>(input, "org");
  Storage& storage = call.services.storage;
  Json answer;
  Org before;
  Org after;
  Account inviting;
  storage.transaction([&] {
    const Account account = call.account();
    const Org stored = requireRecord<Org>(storage, kOrgKind, incoming.id, "Organization");
    requireRole(stored, account, OrgRole::Admin);
    // Guards against lost updates: the client must have started from the stored revision. As
    // acceptInvite also sets a new revision, an owner who edits a copy fetched before an
    // acceptance is refused here instead of overwriting it.
    if (incoming.revision != stored.revision) fail(ErrorCode::OUTDATED_REVISION, "The organization was changed meanwhile.");
    // Administrators get past this point only if name, members, keys and invitations are as
    // stored. A change to one of these needs the owner role.
    if (incoming.name != stored.name || membersChanged(stored, incoming) || keysChanged(stored, incoming) ||
        invitesChanged(stored, incoming))
      requireRole(stored, account, OrgRole::Owner);
    // The creation time and the vault list stay as stored, whatever the client sent.
    incoming.created = stored.created;
    incoming.vaults = stored.vaults;
    // This time may only move forward. With 500 stored, a sent 400 becomes 500, while a sent 600
    // is kept.
    if (incoming.minMemberUpdated < stored.minMemberUpdated) incoming.minMemberUpdated = stored.minMemberUpdated;
    incoming.updated = call.now();
    incoming.revision = newRevision();
    saveRecord(storage, kOrgKind, incoming.id, incoming);
    syncMemberAccounts(storage, stored, incoming);
    syncInviteEntries(call, stored, incoming);
    call.services.changeLog.record(call, "update", stored.toRaw(), incoming.toRaw());
    answer = incoming.toRaw();
    before = stored;
    after = incoming;
    inviting = account;
  });
  // Runs after the transaction, so a refused or failed update throws before it and no one is
  // notified of a change that was not stored.
  notifyInvitees(call, inviting, before, after);
  return answer;
}

// Only an owner may delete. Vaults, member references and invitation entries are cleaned up in the
// same transaction as the record itself, so a failure on the way does not leave half of them
// behind.
Json deleteOrg(Call& call, const Json& input) {
  const std::string id = idParam(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    const Org org = requireRecord<Org>(storage, kOrgKind, id, "Organization");
    requireRole(org, account, OrgRole::Owner);
    for (const auto& v : org.vaults) deleteVaultWithAttachments(call, v.id);
    // The sync functions compare two states, so deletion is expressed as a change to an
    // organization with no members and no invitations. The copy keeps the id, which
    // syncMemberAccounts needs to find the references to erase.
    Org emptied = org;
    emptied.members.clear();
    emptied.invites.clear();
    syncMemberAccounts(storage, org, emptied);
    syncInviteEntries(call, org, emptied);
    storage.remove(kOrgKind, id);
    call.services.changeLog.record(call, "delete", org.toRaw(), std::nullopt);
  });
  return nullptr;
}

// An owner may read each invitation of the organization; others only one sent to their own
// address. Both addresses are normalized before the comparison, so differences in spelling that
// normalizeEmail evens out do not lock the invitee out.
Json getInvite(Call& call, const Json& input) {
  const Params p(input);
  const std::string orgId = p.text("org");
  const std::string id = p.text("id");
  const Account account = call.account();
  Org org = requireRecord<Org>(call.services.storage, kOrgKind, orgId, "Organization");
  const Invite* invite = org.getInvite(id);
  if (invite == nullptr) fail(ErrorCode::NOT_FOUND, "Invitation not found.");
  const bool owner = hasRole(org, account, OrgRole::Owner);
  if (!owner && normalizeEmail(invite->email) != normalizeEmail(account.email))
    fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "This invitation is not addressed to you.");
  return invite->toRaw();
}

// Records the invitee's answer in the stored invitation. It does not add a member: the member list
// stays as it is, and changing it takes an updateOrg call by an owner.
Json acceptInvite(Call& call, const Json& input) {
  const Invite sent = Params::readRecord<Invite>(input, "invite");
  if (!sent.org || !sent.invitee) fail(ErrorCode::BAD_REQUEST, "The invitation is not accepted.");
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    Org org = requireRecord<Org>(storage, kOrgKind, sent.org->id, "Organization");
    // The copy has to be taken before the invitation is changed: stored points into org, so
    // writing through it alters org, and the sync and the change log need the earlier state.
    const Org before = org;
    Invite* stored = org.getInvite(sent.id);
    if (stored == nullptr) fail(ErrorCode::NOT_FOUND, "Invitation not found.");
    if (normalizeEmail(stored->email) != normalizeEmail(account.email))
      fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "This invitation is not addressed to you.");
    // An invitation is still good in the millisecond it expires: with an expiry of 1000, a call at
    // 1000 passes and one at 1001 is refused.
    if (stored->expires.millis() < call.now().millis()) fail(ErrorCode::BAD_REQUEST, "The invitation has expired.");
    // The acceptance must name the calling account by id and by address, so that nobody can enter
    // another account's details in an invitation addressed to them.
    if (sent.invitee->accountId != account.id || normalizeEmail(sent.invitee->email) != normalizeEmail(account.email))
      fail(ErrorCode::BAD_REQUEST, "The acceptance names another account.");
    // Only the invitee's part is taken; everything the owner signed stays as stored.
    stored->invitee = sent.invitee;
    org.revision = newRevision();
    saveRecord(storage, kOrgKind, org.id, org);
    syncInviteEntries(call, before, org);
    call.services.changeLog.record(call, "update", before.toRaw(), org.toRaw());
  });
  return nullptr;
}

}  // namespace

// The names are what clients call, so renaming one breaks them. Each handler here is added with
// true and relies on call.account() for the caller.
void registerOrgHandlers(Dispatcher& dispatcher) {
  dispatcher.add("createOrg", true, createOrg);
  dispatcher.add("getOrg", true, getOrg);
  dispatcher.add("updateOrg", true, updateOrg);
  dispatcher.add("deleteOrg", true, deleteOrg);
  dispatcher.add("getInvite", true, getInvite);
  dispatcher.add("acceptInvite", true, acceptInvite);
}

}  // namespace qv::server
