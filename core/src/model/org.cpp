/*
 * Manages an organisation: its members, the groups and vaults they are assigned to, and the keys
 * that vouch for them. The private key and the invites key are stored encrypted in the shared
 * container and sit in plain members while it is unlocked. Member records are signed with the
 * private key and checked against the public key, and minMemberUpdated rules out records dated
 * before it. Membership changes are worked out and signed on copies and stored at the end, so a
 * failure midway leaves the list as it was. Groups refer to members by email.
 */
#include "quorvane/model/org.hpp"

#include <algorithm>
#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/plain_record.hpp"

namespace qv {
namespace {

constexpr const char* kUnlockFirst = "Organisation needs to be unlocked first.";

// A record's plaintext with every intermediate copy of it wiped.
SecretBytes secretText(const Serializable& record) {
  Json raw = record.toRaw();
  std::string text = marshal(raw);
  raw.wipe();
  SecretBytes out(asBytes(text));
  secureWipe(text.data(), text.size());
  return out;
}

// With writable set, a readonly assignment does not count: a readonly entry for vault v1 matches
// when asked about reading and not when asked about writing.
bool assigned(const std::vector<VaultAssignment>& list, std::string_view vaultId, bool writable) {
  return std::any_of(list.begin(), list.end(),
                     [&](const VaultAssignment& a) { return a.id == vaultId && (!writable || !a.readonly); });
}

bool listsEmail(const Group& group, std::string_view email) {
  return std::any_of(group.members.begin(), group.members.end(),
                     [&](const GroupMember& m) { return m.email == email; });
}

// Active status alone is not enough: without a public key there is nothing to encrypt a vault's
// key for.
bool canReceiveKeys(const OrgMember& member) {
  return member.status == OrgMemberStatus::Active && member.accountId && member.publicKey;
}

// Everything key generation produces, before any of it is applied.
struct OrgKeys {
  SecretBytes invitesKey;
  RSAKeyPair pair;
};

OrgKeys makeKeys() {
  CryptoProvider& crypto = getCryptoProvider();
  OrgKeys keys;
  keys.invitesKey = crypto.generateKey(AESKeyParams());
  keys.pair = crypto.generateKey(RSAKeyParams());
  return keys;
}

}  // namespace

// ---- plain records ----

std::optional<Json> Codec<OrgOwner>::encode(const OrgOwner& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "accountId", v.accountId);
  detail::writeMember(out, "email", v.email);
  return Json(std::move(out));
}

void Codec<OrgOwner>::decode(Json&& raw, OrgOwner& out) {
  JsonObject& object = detail::plainObject(raw);
  // Reset first, so a reused object keeps nothing from an earlier record.
  out = OrgOwner{};
  detail::readMember(object, "accountId", out.accountId);
  detail::readMember(object, "email", out.email);
}

std::optional<Json> Codec<OrgRef>::encode(const OrgRef& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "id", v.id);
  detail::writeMember(out, "name", v.name);
  detail::writeMember(out, "owner", v.owner);
  detail::writeMember(out, "revision", v.revision);
  return Json(std::move(out));
}

void Codec<OrgRef>::decode(Json&& raw, OrgRef& out) {
  JsonObject& object = detail::plainObject(raw);
  out = OrgRef{};
  detail::readMember(object, "id", out.id);
  detail::readMember(object, "name", out.name);
  detail::readMember(object, "owner", out.owner);
  detail::readMember(object, "revision", out.revision);
}

std::optional<Json> Codec<OrgVaultEntry>::encode(const OrgVaultEntry& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "id", v.id);
  detail::writeMember(out, "name", v.name);
  detail::writeMember(out, "revision", v.revision);
  return Json(std::move(out));
}

void Codec<OrgVaultEntry>::decode(Json&& raw, OrgVaultEntry& out) {
  JsonObject& object = detail::plainObject(raw);
  out = OrgVaultEntry{};
  detail::readMember(object, "id", out.id);
  detail::readMember(object, "name", out.name);
  detail::readMember(object, "revision", out.revision);
}

// ---- nested records ----

FieldTable OrgSecrets::makeFields() {
  // This record is what gets encrypted. Org::makeFields names neither key, so they are stored by
  // way of this one.
  return Fields<OrgSecrets>().add("invitesKey", &OrgSecrets::invitesKey).add("privateKey", &OrgSecrets::privateKey).build();
}

FieldTable ScimSettings::makeFields() {
  return Fields<ScimSettings>()
      .add("secretToken", &ScimSettings::secretToken)
      .add("url", &ScimSettings::url)
      .add("secret", &ScimSettings::secret)
      .build();
}

FieldTable OrgDirectorySettings::makeFields() {
  return Fields<OrgDirectorySettings>()
      .add("syncProvider", &OrgDirectorySettings::syncProvider)
      .add("syncGroups", &OrgDirectorySettings::syncGroups)
      .add("syncMembers", &OrgDirectorySettings::syncMembers)
      .add("scim", &OrgDirectorySettings::scim)
      .build();
}

// ---- Org: fields and derived values ----

FieldTable Org::makeFields() {
  Fields<Org> fields;
  headFields(fields);
  fields.add("id", &Org::id)
      .add("name", &Org::name)
      .add("created", &Org::created)
      .add("updated", &Org::updated)
      .add("minMemberUpdated", &Org::minMemberUpdated)
      .add("signingParams", &Org::signingParams)
      .add("members", &Org::members)
      .add("groups", &Org::groups)
      .add("vaults", &Org::vaults)
      .add("invites", &Org::invites)
      .add("directory", &Org::directory)
      .add("revision", &Org::revision)
      .add("publicKey", &Org::publicKey);
  tailFields(fields);
  return std::move(fields).build();
}

// Measured in UTF-16 units, with the limit itself allowed: an emoji outside the basic plane takes
// 4 bytes in UTF-8 but counts as 2.
bool Org::validate() const { return utf16Length(name) <= ORG_NAME_MAX_LENGTH; }

// The first member with the Owner role counts; makeOwner hands the role over by demoting the old
// owner in the same step.
std::optional<OrgOwner> Org::owner() const {
  for (const auto& m : members)
    if (m.role == OrgRole::Owner) return OrgOwner{m.accountId, m.email};
  return std::nullopt;
}

OrgRef Org::info() const { return OrgRef{id, name, owner(), revision}; }

// ---- look-ups ----

const OrgMember* Org::getMember(std::string_view email) const {
  // Emails are compared exactly, including case. The pointer leads into members and is invalid
  // once that vector grows or is replaced.
  for (const auto& m : members)
    if (m.email == email) return &m;
  return nullptr;
}

OrgMember* Org::getMember(std::string_view email) {
  return const_cast<OrgMember*>(static_cast<const Org&>(*this).getMember(email));
}

bool Org::isMember(const Account& account) const { return getMember(account.email) != nullptr; }

bool Org::isOwner(const Account& account) const {
  auto o = owner();
  return o && o->email == account.email;
}

bool Org::isAdmin(const Account& account) const {
  const OrgMember* m = getMember(account.email);
  // Goes by the numeric order of OrgRole: roles numbered at or below Admin pass, so reordering the
  // enum changes who is an admin.
  return m && static_cast<int>(m->role) <= static_cast<int>(OrgRole::Admin);
}

bool Org::isSuspended(const Account& account) const {
  const OrgMember* m = getMember(account.email);
  return m && m->status == OrgMemberStatus::Suspended;
}

const Group* Org::getGroup(std::string_view groupName) const {
  for (const auto& g : groups)
    if (g.name == groupName) return &g;
  return nullptr;
}

std::vector<const OrgMember*> Org::getMembersForGroup(const Group& group) const {
  std::vector<const OrgMember*> out;
  for (const auto& entry : group.members)
    if (const OrgMember* m = getMember(entry.email)) out.push_back(m);
  return out;
}

std::vector<const Group*> Org::getGroupsForMember(const OrgMember& member) const {
  std::vector<const Group*> out;
  for (const auto& g : groups)
    if (listsEmail(g, member.email)) out.push_back(&g);
  return out;
}

std::vector<const Group*> Org::getGroupsForVault(std::string_view vaultId) const {
  std::vector<const Group*> out;
  for (const auto& g : groups)
    if (assigned(g.vaults, vaultId, false)) out.push_back(&g);
  return out;
}

std::vector<const OrgMember*> Org::getMembersForVault(std::string_view vaultId) const {
  std::vector<const OrgMember*> out;
  for (const auto& m : members)
    if (canReceiveKeys(m) && assigned(m.vaults, vaultId, false)) out.push_back(&m);
  return out;
}

std::vector<const OrgMember*> Org::getAccessors(std::string_view vaultId) const {
  std::vector<const OrgMember*> out = getMembersForVault(vaultId);
  for (const Group* g : getGroupsForVault(vaultId)) {
    for (const auto& entry : g->members) {
      const OrgMember* m = getMember(entry.email);
      // The same person may be assigned directly and through several groups. getMember gives the
      // same address each time, so comparing pointers is enough to list them once.
      if (m && canReceiveKeys(*m) && std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
  }
  return out;
}

// Direct and group assignments add up: a member whose own assignment to a vault is readonly can
// still write if one of their groups has it without readonly.
bool Org::hasAssignment(const OrgMember& member, std::string_view vaultId, bool writable) const {
  if (assigned(member.vaults, vaultId, writable)) return true;
  for (const Group* g : getGroupsForMember(member))
    if (assigned(g->vaults, vaultId, writable)) return true;
  return false;
}

std::vector<OrgVaultEntry> Org::getVaultsForMember(const Account& account) const {
  std::vector<OrgVaultEntry> out;
  const OrgMember* m = getMember(account.email);
  if (!m) return out;
  // Walks the organisation's own list, so a vault reached in two ways appears once and an
  // assignment to a vault missing from the list is ignored.
  for (const auto& v : vaults)
    if (hasAssignment(*m, v.id, false)) out.push_back(v);
  return out;
}

bool Org::canRead(std::string_view vaultId, const Account& account) const {
  const OrgMember* m = getMember(account.email);
  return m && hasAssignment(*m, vaultId, false);
}

bool Org::canWrite(std::string_view vaultId, const Account& account) const {
  const OrgMember* m = getMember(account.email);
  // Writing also needs Active status, which canRead does not ask for.
  return m && m->status == OrgMemberStatus::Active && hasAssignment(*m, vaultId, true);
}

Invite* Org::getInvite(std::string_view inviteId) {
  for (auto& i : invites)
    if (i.id == inviteId) return &i;
  return nullptr;
}

const Invite* Org::getInvite(std::string_view inviteId) const {
  for (const auto& i : invites)
    if (i.id == inviteId) return &i;
  return nullptr;
}

void Org::removeInvite(std::string_view inviteId) {
  std::erase_if(invites, [&](const Invite& i) { return i.id == inviteId; });
}

// ---- keys ----

void Org::requirePrivateKey() const {
  if (privateKey.empty()) throw Failure(kUnlockFirst);
}

void Org::loadSecrets() {
  SecretBytes plaintext = getData();
  // Parsed into a local record first, so a parse error leaves the current keys as they were.
  OrgSecrets secrets;
  secrets.fromBytes(plaintext.view());
  invitesKey = std::move(secrets.invitesKey);
  privateKey = std::move(secrets.privateKey);
}

// Encrypts whatever the two members hold now, so both must be loaded before the call; otherwise
// empty values would go into the record.
void Org::commitSecrets() {
  OrgSecrets secrets;
  secrets.invitesKey = invitesKey;
  secrets.privateKey = privateKey;
  setData(secretText(secrets));
}

// The synchronous forms are the awaitable ones run where they are called.

void Org::generateKeys() { runInline(generateKeysAsync()); }

void Org::initialize(const Account& ownerAccount) { runInline(initializeAsync(ownerAccount)); }

void Org::unlock(const Account& account) { runInline(unlockAsync(account)); }

Task<void> Org::generateKeysAsync() {
  if (locked()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  auto work = [] { return makeKeys(); };
  OrgKeys keys = co_await offload(std::move(work));
  OrgSecrets secrets;
  secrets.invitesKey = keys.invitesKey;
  secrets.privateKey = keys.pair.privateKey;
  // Encryption comes before the members change, so if it throws, the old keys stay in use
  // together.
  setData(secretText(secrets));
  invitesKey = std::move(keys.invitesKey);
  privateKey = std::move(keys.pair.privateKey);
  // Signatures made with the previous private key do not verify against the new public key, so
  // existing members need signing again after a key change.
  publicKey = std::move(keys.pair.publicKey);
}

Task<void> Org::initializeAsync(const Account& ownerAccount) {
  if (ownerAccount.locked()) throw Failure("Account has to be unlocked first.");
  std::vector<AccessorSubject> subjects{ownerAccount.subject()};
  // Sharing the container with the owner gives it the key that generateKeysAsync insists on, so
  // this step comes first.
  co_await updateAccessorsAsync(std::move(subjects));
  co_await generateKeysAsync();
  const Timestamp stamp = Timestamp::now();
  // The owner's record gets this same stamp. verify refuses records older than minMemberUpdated,
  // so a later minimum would shut the owner out.
  minMemberUpdated = stamp;
  Bytes orgSignature = ownerAccount.signOrg(id, *publicKey);
  putMember(ownerAccount.id, ownerAccount.name, ownerAccount.email, ownerAccount.publicKey, std::move(orgSignature),
            OrgRole::Owner, OrgMemberStatus::Active, stamp);
}

Task<void> Org::unlockAsync(const Account& account) {
  const Identity identity = account.identity();
  co_await SharedContainer::unlockAsync(identity);
  // Without stored data there are no keys to load, as in an organisation not yet initialised; the
  // container is left unlocked.
  if (!hasData()) co_return;
  std::exception_ptr failure;
  try {
    loadSecrets();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Loading failed after the container was opened, so it is closed again before the error goes
    // on.
    lock();
    std::rethrow_exception(failure);
  }
}

void Org::lock() noexcept {
  SharedContainer::lock();
  privateKey.wipe();
  invitesKey.wipe();
  // Invites hold their own codes and derived keys, which must go with the organisation's.
  for (auto& invite : invites) invite.lock();
}

// ---- member signatures ----

void Org::sign(OrgMember& member) const {
  requirePrivateKey();
  if (!member.publicKey) throw Failure("The member needs to be assigned a public key first.");
  // The fields behind signedMaterial must be final here: changing one afterwards makes verify
  // fail.
  member.signature = getCryptoProvider().sign(privateKey, member.signedMaterial(), signingParams);
}

void Org::verify(const OrgMember& member) const {
  if (!member.signature || !member.publicKey || !publicKey)
    throw Err(ErrorCode::VERIFICATION_ERROR, translate("No signed public key provided!"));
  bool valid = false;
  // Records dated before the minimum fail even with a correct signature: with a minimum of 2000,
  // one from 1999 is refused and one from 2000 goes on to the signature check.
  if (!(member.updated < minMemberUpdated)) {
    try {
      valid = getCryptoProvider().verify(*publicKey, *member.signature, member.signedMaterial(), signingParams);
    } catch (const std::exception&) {
      valid = false;  // a malformed key or signature is as untrustworthy as a wrong one
    }
  }
  if (!valid)
    throw Err(ErrorCode::VERIFICATION_ERROR, translate("Failed to verify public key of {0}!", {member.name}));
}

void Org::verifyAll(const std::vector<const OrgMember*>& list) const {
  for (const OrgMember* m : list) verify(*m);
}

void Org::verifyAll() const { verifyAll(activeMembers()); }

std::vector<const OrgMember*> Org::activeMembers() const {
  std::vector<const OrgMember*> out;
  for (const auto& m : members)
    if (m.status == OrgMemberStatus::Active) out.push_back(&m);
  return out;
}

// ---- membership ----

OrgMember& Org::putMember(std::optional<std::string> accountId, std::string memberName, std::string memberEmail,
                          std::optional<Bytes> memberPublicKey, std::optional<Bytes> orgSignature, OrgRole role,
                          OrgMemberStatus status, Timestamp stamp) {
  // Looked up before memberEmail is moved from below. The pointer stays good because members does
  // not change until the end.
  OrgMember* existing = getMember(memberEmail);
  // An existing record is the starting point, so what the parameters do not cover, such as its
  // vaults, is kept.
  OrgMember next = existing ? *existing : OrgMember();
  next.accountId = std::move(accountId);
  next.name = std::move(memberName);
  next.email = std::move(memberEmail);
  next.publicKey = std::move(memberPublicKey);
  next.orgSignature = std::move(orgSignature);
  next.role = role;
  next.status = status;
  next.updated = stamp;
  sign(next);  // before anything is stored
  if (existing) {
    *existing = std::move(next);
    return *existing;
  }
  members.push_back(std::move(next));
  return members.back();
}

OrgMember& Org::addOrUpdateMember(std::optional<std::string> accountId, std::string memberName, std::string memberEmail,
                                  std::optional<Bytes> memberPublicKey, std::optional<Bytes> orgSignature, OrgRole role,
                                  OrgMemberStatus status) {
  return putMember(std::move(accountId), std::move(memberName), std::move(memberEmail), std::move(memberPublicKey),
                   std::move(orgSignature), role, status, Timestamp::now());
}

// Without resign the entries are just taken out, and no private key is needed. With it the
// remaining active members are signed afresh under a new minimum, so earlier records, the removed
// member's included, no longer pass verify.
void Org::removeMember(std::string_view memberEmail, bool resign) {
  std::vector<OrgMember> nextMembers = members;
  std::erase_if(nextMembers, [&](const OrgMember& m) { return m.email == memberEmail; });
  std::vector<Group> nextGroups = groups;
  for (auto& g : nextGroups)
    std::erase_if(g.members, [&](const GroupMember& entry) { return entry.email == memberEmail; });

  Timestamp nextMinimum = minMemberUpdated;
  if (resign) {
    requirePrivateKey();
    // Checked before signing: otherwise a record altered since its last signature would be given a
    // valid one.
    for (const auto& m : nextMembers)
      if (m.status == OrgMemberStatus::Active) verify(m);
    nextMinimum = Timestamp::now();
    for (auto& m : nextMembers) {
      // Members who are not active keep their old date, which falls below the new minimum, so they
      // fail verify until signed again.
      if (m.status != OrgMemberStatus::Active) continue;
      m.updated = nextMinimum;
      sign(m);
    }
  }
  members = std::move(nextMembers);
  groups = std::move(nextGroups);
  minMemberUpdated = nextMinimum;
}

void Org::makeOwner(std::string_view memberEmail) {
  // An active member whose record does not verify stops the hand-over before anything is signed.
  verifyAll();
  auto newIt = std::find_if(members.begin(), members.end(), [&](const OrgMember& m) { return m.email == memberEmail; });
  auto oldIt = std::find_if(members.begin(), members.end(), [](const OrgMember& m) { return m.role == OrgRole::Owner; });
  if (newIt == members.end() || oldIt == members.end()) throw Failure("New and/or existing owner not found.");
  requirePrivateKey();

  std::vector<OrgMember> nextMembers = members;
  OrgMember& previousOwner = nextMembers[static_cast<std::size_t>(oldIt - members.begin())];
  OrgMember& nextOwner = nextMembers[static_cast<std::size_t>(newIt - members.begin())];
  const Timestamp stamp = Timestamp::now();
  // Demotion comes before promotion: if the member named is already the owner, both references are
  // one record, which ends as Owner.
  previousOwner.role = OrgRole::Admin;
  previousOwner.updated = stamp;
  nextOwner.role = OrgRole::Owner;
  nextOwner.updated = stamp;
  sign(previousOwner);
  sign(nextOwner);

  const AccessorSubject subject = nextOwner.subject();
  // Only the new owner is passed as accessor. The member list is replaced after this call, so if
  // it throws, the roles stay as they were.
  updateAccessors(std::span<const AccessorSubject>(&subject, 1));
  members = std::move(nextMembers);
}

}  // namespace qv
