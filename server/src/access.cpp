#include "access.hpp"

#include <set>

#include "auth_service.hpp"
#include "change_log.hpp"

namespace qv::server {

void refreshAccountRefs(Storage& storage, Account& account) {
  if (auto revision = storage.revision(kVaultKind, account.mainVault.id)) {
    if (!revision->empty()) account.mainVault.revision = *revision;
    else if (auto vault = loadRecord<Vault>(storage, kVaultKind, account.mainVault.id)) account.mainVault.revision = vault->revision;
  }
  for (auto& ref : account.orgs)
    if (auto org = loadRecord<Org>(storage, kOrgKind, ref.id)) ref = org->info();
}

void refreshAccountRefs(Storage& storage, Json& raw) {
  Json* mainVault = raw.find("mainVault");
  const Json* mainVaultId = mainVault != nullptr && mainVault->isObject() ? mainVault->find("id") : nullptr;
  Json* orgs = raw.find("orgs");
  if (mainVaultId == nullptr || !mainVaultId->isString() || orgs == nullptr || !orgs->isArray()) {
    // Not a form this server stores: the record way.
    Account account = fromRaw<Account>(std::move(raw));
    refreshAccountRefs(storage, account);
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
      if (auto encoded = Codec<OrgRef>::encode(org->info(), "orgs")) ref = std::move(*encoded);
    }
  }
}

void refreshVaultOrg(Storage& storage, Vault& vault) {
  if (!vault.org) return;
  if (auto org = loadRecord<Org>(storage, kOrgKind, vault.org->id)) vault.org = org->info();
}

const OrgMember* memberOf(const Org& org, const Account& account) {
  for (const auto& m : org.members)
    if (normalizeEmail(m.email) == normalizeEmail(account.email)) return &m;
  return nullptr;
}

void requireRole(const Org& org, const Account& account, OrgRole role) {
  const OrgMember* m = memberOf(org, account);
  if (m == nullptr || static_cast<int>(m->role) > static_cast<int>(role))
    fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You do not have the rights for this operation.");
}

namespace {

bool isPrivateVaultOf(const Vault& vault, const Account& account) {
  return !vault.org && (vault.id == account.mainVault.id || vault.owner == account.id);
}

}  // namespace

void requireRead(Storage& storage, const Vault& vault, const Account& account) {
  if (isPrivateVaultOf(vault, account)) return;
  if (vault.org) {
    if (auto org = loadRecord<Org>(storage, kOrgKind, vault.org->id); org && org->canRead(vault.id, account)) return;
  }
  fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You do not have access to this vault.");
}

void requireWrite(Storage& storage, const Vault& vault, const Account& account) {
  if (isPrivateVaultOf(vault, account)) return;
  if (vault.org) {
    if (auto org = loadRecord<Org>(storage, kOrgKind, vault.org->id); org && org->canWrite(vault.id, account)) return;
  }
  fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "You do not have write access to this vault.");
}

void deleteVaultWithAttachments(Call& call, const std::string& vaultId) {
  Storage& storage = call.services.storage;
  for (const auto& id : storage.ids(kAttachmentKind, vaultId + "/")) storage.remove(kAttachmentKind, id);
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
    if (m != nullptr && m->role == OrgRole::Owner) {
      for (const auto& v : org->vaults) deleteVaultWithAttachments(call, v.id);
      storage.remove(kOrgKind, org->id);
      call.services.changeLog.record(call, "delete", before, std::nullopt);
      continue;
    }
    const std::string email = normalizeEmail(account.email);
    std::erase_if(org->members, [&](const OrgMember& x) { return normalizeEmail(x.email) == email; });
    for (auto& g : org->groups)
      std::erase_if(g.members, [&](const GroupMember& x) { return normalizeEmail(x.email) == email; });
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
      if (normalizeEmail(m.email) == normalizeEmail(account.email) && m.role != OrgRole::Owner &&
          m.status == OrgMemberStatus::Active) {
        m.status = OrgMemberStatus::Suspended;
        changed = true;
      }
    }
    if (!changed) continue;
    org->revision = newRevision();
    saveRecord(storage, kOrgKind, org->id, *org);
    call.services.changeLog.record(call, "update", before, org->toRaw());
  }
}

void syncInviteEntries(Call& call, const Org& before, const Org& after) {
  Storage& storage = call.services.storage;
  std::set<std::string> emails;
  for (const auto& i : before.invites) emails.insert(normalizeEmail(i.email));
  for (const auto& i : after.invites) emails.insert(normalizeEmail(i.email));
  for (const auto& email : emails) {
    auto auth = loadAuth(storage, email);
    if (!auth) continue;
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

}  // namespace qv::server
