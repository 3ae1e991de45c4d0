// Vaults and their attachments.

#include <algorithm>

#include "access.hpp"
#include "change_log.hpp"
#include "dispatcher.hpp"
#include "handlers.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/migrations.hpp"
#include "quorvane/model/attachment.hpp"

namespace qv::server {
namespace {

// The vault comes in by value, so the refresh works on this copy and nothing here writes it back
// to storage.
Json answerVault(Storage& storage, Vault vault) {
  refreshVaultOrg(storage, vault);
  return vault.toRaw();
}

// Writes the vault and its entry in the organization's list inside one transaction, since each
// refers to the other. Id, owner, both times and the revision are set here, over whatever the
// client sent.
Json createVault(Call& call, const Json& input) {
  Vault vault = Params::readRecord<Vault>(input, "vault");
  if (!vault.org || vault.org->id.empty()) fail(ErrorCode::BAD_REQUEST, "A new vault needs an organization.");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    const Account account = call.account();
    Org org = requireRecord<Org>(storage, kOrgKind, vault.org->id, "Organization");
    requireRole(org, account, OrgRole::Admin);
    // Must be taken before the list and the revision change: the change log entry below pairs it
    // with the new state.
    const Json beforeOrg = org.toRaw();
    vault.id = uuid();
    vault.owner = account.id;
    vault.created = vault.updated = call.now();
    // The same revision goes into the vault's record and into the organization's entry, and
    // updateVault keeps the two equal as well.
    vault.revision = newRevision();
    org.vaults.push_back(OrgVaultEntry{vault.id, vault.name, vault.revision});
    org.revision = newRevision();
    // The client's reference served only for its id; it is replaced by one built from the stored
    // organization.
    vault.org = org.info();
    saveRecord(storage, kVaultKind, vault.id, vault, vault.revision);
    saveRecord(storage, kOrgKind, org.id, org);
    call.services.changeLog.record(call, "create", std::nullopt, vault.toRaw());
    call.services.changeLog.record(call, "update", beforeOrg, org.toRaw());
    answer = vault.toRaw();
  });
  return answer;
}

// Checks read access before answering on either path. The quick path builds a small Vault for the
// check and returns the parsed JSON; the other decodes the whole record and answers through
// answerVault.
Json getVault(Call& call, const Json& input) {
  const std::string id = idParam(input);
  const Account account = call.account();
  Storage& storage = call.services.storage;
  auto text = storage.get(kVaultKind, id);
  if (!text) fail(ErrorCode::NOT_FOUND, "Vault not found.");
  Json raw = unmarshal(*text);
  // Only the parsed form is needed from here on, so the encoded text is released instead of being
  // held beside it.
  text.reset();
  // The stored raw form is answered as it is, with a fresh organization reference: reading the record
  // would decode and encode the vault's whole payload for nothing. Only what this server wrote in the
  // current form passes unread; anything else goes through the record.
  const std::string* version = raw.isObject() ? textMember(raw, "version") : nullptr;
  // The further lookups depend on version, which is set only when raw is an object, so that test
  // is made once. The pointers lead into raw and are valid only while raw is neither moved nor
  // changed there.
  const std::string* storedId = version != nullptr ? textMember(raw, "id") : nullptr;
  const std::string* owner = version != nullptr ? textMember(raw, "owner") : nullptr;
  Json* org = version != nullptr ? raw.find("org") : nullptr;
  // A vault without an org member may still take the quick path, while an org member without a
  // readable id sends it to the full one.
  const std::string* orgId = org != nullptr && org->isObject() ? textMember(*org, "id") : nullptr;
  if (version == nullptr || *version != LATEST_VERSION || storedId == nullptr || *storedId != id || owner == nullptr ||
      (org != nullptr && orgId == nullptr)) {
    Vault vault = fromRaw<Vault>(std::move(raw));
    requireRead(storage, vault, account);
    return answerVault(storage, std::move(vault));
  }
  // What the access rules look at.
  Vault facts;
  facts.id = id;
  facts.owner = *owner;
  if (orgId != nullptr) facts.org = OrgRef{*orgId, {}, std::nullopt, {}};
  requireRead(storage, facts, account);
  if (orgId != nullptr) {
    if (auto stored = loadRecord<Org>(storage, kOrgKind, *orgId)) {
      // Overwriting org also ends the string behind orgId, so this comes after its last use. If
      // the organization's record is gone or the encoding yields nothing, the stored reference
      // stays in the answer.
      if (auto encoded = Codec<OrgRef>::encode(stored->info(), "org")) *org = std::move(*encoded);
    }
  }
  return raw;
}

// Replaces a vault's content if the client started from the current revision. If two clients both
// send revision A, the first save turns it into B and the second fails with OUTDATED_REVISION.
Json updateVault(Call& call, const Json& input) {
  Vault incoming = Params::readRecord<Vault>(input, "vault");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    const Account account = call.account();
    Vault stored = requireRecord<Vault>(storage, kVaultKind, incoming.id, "Vault");
    requireWrite(storage, stored, account);
    // Has to run before incoming.revision is replaced below, as that field still holds the
    // revision the client started from.
    if (incoming.revision != stored.revision) fail(ErrorCode::OUTDATED_REVISION, "The vault was changed meanwhile.");
    // Owner, creation time and organization are kept from the stored record, so an update cannot
    // move a vault or hand it over. The access check above uses the stored record for the same
    // reason.
    incoming.owner = stored.owner;
    incoming.created = stored.created;
    incoming.org = stored.org;
    incoming.updated = call.now();
    incoming.revision = newRevision();
    saveRecord(storage, kVaultKind, incoming.id, incoming, incoming.revision);
    if (incoming.org) {
      // The organization's list carries each vault's current revision, and the organization takes a new
      // revision with it: members' clients skip an organization whose revision they have seen, and with it
      // every vault it lists, so another member would otherwise never fetch this change.
      if (auto org = loadRecord<Org>(storage, kOrgKind, incoming.org->id)) {
        for (auto& entry : org->vaults) {
          if (entry.id != incoming.id) continue;
          entry.revision = incoming.revision;
          entry.name = incoming.name;
        }
        org->revision = newRevision();
        saveRecord(storage, kOrgKind, org->id, *org);
      }
    }
    call.services.changeLog.record(call, "update", forChangeLog(stored), forChangeLog(incoming));
    // The record is moved away here, so this has to stay behind the save and the change log, which
    // still read it.
    answer = answerVault(storage, std::move(incoming));
  });
  return answer;
}

// Takes the vault out of its organization's list and then removes it with its attachments, in one
// transaction. The role asked for is Admin in the organization; owning the vault is not considered
// here.
Json deleteVault(Call& call, const Json& input) {
  const std::string id = idParam(input);
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    const Vault vault = requireRecord<Vault>(storage, kVaultKind, id, "Vault");
    if (!vault.org) fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "Private vaults cannot be deleted.");
    Org org = requireRecord<Org>(storage, kOrgKind, vault.org->id, "Organization");
    requireRole(org, account, OrgRole::Admin);
    const Json beforeOrg = org.toRaw();
    std::erase_if(org.vaults, [&](const OrgVaultEntry& e) { return e.id == id; });
    org.revision = newRevision();
    saveRecord(storage, kOrgKind, org.id, org);
    call.services.changeLog.record(call, "update", beforeOrg, org.toRaw());
    deleteVaultWithAttachments(call, id);
  });
  return nullptr;
}

// Puts the vault's id in front, as in "v1/a7" for attachment a7 of vault v1. The handlers check
// access to the vault named in the request and build the key from that same id, so naming another
// vault does not reach the attachment.
std::string attachmentKey(const std::string& vault, const std::string& id) { return vault + "/" + id; }

// Needs write access to the vault the attachment names. An id sent by the client is replaced, and
// the answer is the new id alone.
Json createAttachment(Call& call, const Json& input) {
  Attachment attachment = Params::readRecord<Attachment>(input, "attachment");
  Storage& storage = call.services.storage;
  std::string id;
  storage.transaction([&] {
    const Account account = call.account();
    const Vault vault = requireRecord<Vault>(storage, kVaultKind, attachment.vault, "Vault");
    requireWrite(storage, vault, account);
    attachment.id = uuid();
    saveRecord(storage, kAttachmentKind, attachmentKey(attachment.vault, attachment.id), attachment);
    Json logged = attachment.toRaw();
    // The payload is dropped from the logged copy only; the record saved above keeps it.
    logged.asObject().erase("encryptedData");
    call.services.changeLog.record(call, "create", std::nullopt, std::move(logged));
    id = attachment.id;
  });
  return id;
}

// Access is decided by the vault, before the attachment is looked up. The stored JSON is returned
// without being read into an Attachment.
Json getAttachment(Call& call, const Json& input) {
  const Params p(input);
  const std::string vaultId = p.text("vault");
  const std::string id = p.text("id");
  const Account account = call.account();
  Storage& storage = call.services.storage;
  const Vault vault = requireRecord<Vault>(storage, kVaultKind, vaultId, "Vault");
  requireRead(storage, vault, account);
  auto text = storage.get(kAttachmentKind, attachmentKey(vaultId, id));
  if (!text) fail(ErrorCode::NOT_FOUND, "Attachment not found.");
  return unmarshal(*text);
}

Json deleteAttachment(Call& call, const Json& input) {
  const Params p(input);
  const std::string vaultId = p.text("vault");
  const std::string id = p.text("id");
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    const Vault vault = requireRecord<Vault>(storage, kVaultKind, vaultId, "Vault");
    requireWrite(storage, vault, account);
    // The result of remove tells whether the attachment existed, so deleting it a second time
    // answers NOT_FOUND and adds nothing to the change log.
    if (!storage.remove(kAttachmentKind, attachmentKey(vaultId, id))) fail(ErrorCode::NOT_FOUND, "Attachment not found.");
    Json logged = Json::object();
    logged["id"] = id;
    logged["vault"] = vaultId;
    call.services.changeLog.record(call, "delete", std::move(logged), std::nullopt);
  });
  return nullptr;
}

}  // namespace

void registerVaultHandlers(Dispatcher& dispatcher) {
  dispatcher.add("createVault", true, createVault);
  dispatcher.add("getVault", true, getVault);
  dispatcher.add("updateVault", true, updateVault);
  dispatcher.add("deleteVault", true, deleteVault);
  dispatcher.add("createAttachment", true, createAttachment);
  dispatcher.add("getAttachment", true, getAttachment);
  dispatcher.add("deleteAttachment", true, deleteAttachment);
}

}  // namespace qv::server
