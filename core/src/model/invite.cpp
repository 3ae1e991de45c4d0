/*
 * Creates an invitation to an organisation and takes it through the checks on both sides. The
 * owner's side makes a short code, stores it encrypted under the organisation's invites key and
 * signs the organisation's details with a key derived from the code. The invitee types the code,
 * which yields the same key, checks those details and adds its own, signed likewise, for the owner
 * to verify. The code and the derived key live in secret_ and signingKey_, and signing or checking
 * needs the derivation to have run first. The synchronous calls run the awaitable ones inline.
 */
#include "quorvane/model/invite.hpp"

#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/plain_record.hpp"

namespace qv {
namespace {

// Hex encoding turns these 4 bytes into a code of 8 characters.
constexpr std::size_t kCodeBytes = 4;
constexpr std::size_t kSaltBytes = 16;
constexpr std::int64_t kMillisPerHour = 3600 * 1000;

// The bytes signed for the organisation's details. signOrgInfo and checkOrg both build them here,
// so a change of order or content makes invitations already issued fail verification.
Bytes orgMaterial(std::string_view orgId, BytesView orgPublicKey) {
  return concatBytes({asBytes(orgId), orgPublicKey}, 0);
}

// Covers accountId, email and publicKey, so these three must be set before fillInvitee signs and
// stay unchanged afterwards.
Bytes inviteeMaterial(const InviteeInfo& invitee) {
  return concatBytes({asBytes(invitee.accountId), asBytes(invitee.email), invitee.publicKey}, 0);
}

// The secret record {"secret", "expires"} as UTF-8 JSON text.
SecretBytes secretRecord(const SecretBytes& code, const Timestamp& expires) {
  std::string codeText(code.begin(), code.end());
  JsonObject object;
  object.append("secret", Json(codeText));
  object.append("expires", Json(expires.toISOString()));
  Json raw(std::move(object));
  std::string text = marshal(raw);
  // codeText, raw and text each hold the code in the clear, so each is wiped once a later copy
  // exists.
  raw.wipe();
  secureWipe(codeText.data(), codeText.size());
  SecretBytes out(asBytes(text));
  secureWipe(text.data(), text.size());
  return out;
}

struct SecretContent {
  SecretBytes code;
  Timestamp expires;
};

SecretContent readSecretRecord(const SecretBytes& plaintext) {
  std::string text(plaintext.begin(), plaintext.end());
  Json raw;
  try {
    raw = unmarshal(text);
  } catch (...) {
    secureWipe(text.data(), text.size());
    throw;
  }
  secureWipe(text.data(), text.size());
  const Json* secret = raw.find("secret");
  const Json* expires = raw.find("expires");
  if (!secret || !secret->isString() || !expires || !expires->isString()) {
    raw.wipe();
    throw Err(ErrorCode::ENCODING_ERROR, "Invitation secret is malformed");
  }
  // Both values are taken out before raw is wiped, because secret and expires point into it.
  SecretContent out{SecretBytes(asBytes(secret->asString())), Timestamp::parse(expires->asString())};
  raw.wipe();
  return out;
}

}  // namespace

// ---- records ----

std::optional<Json> Codec<InvitedBy>::encode(const InvitedBy& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "accountId", v.accountId);
  detail::writeMember(out, "email", v.email);
  detail::writeMember(out, "name", v.name);
  return Json(std::move(out));
}

void Codec<InvitedBy>::decode(Json&& raw, InvitedBy& out) {
  JsonObject& object = detail::plainObject(raw);
  out = InvitedBy{};
  detail::readMember(object, "accountId", out.accountId);
  detail::readMember(object, "email", out.email);
  detail::readMember(object, "name", out.name);
}

FieldTable OrgInfo::makeFields() {
  return Fields<OrgInfo>()
      .add("id", &OrgInfo::id)
      .add("name", &OrgInfo::name)
      .add("publicKey", &OrgInfo::publicKey)
      .add("signature", &OrgInfo::signature)
      .build();
}

FieldTable InviteeInfo::makeFields() {
  return Fields<InviteeInfo>()
      .add("accountId", &InviteeInfo::accountId)
      .add("name", &InviteeInfo::name)
      .add("email", &InviteeInfo::email)
      .add("publicKey", &InviteeInfo::publicKey)
      .add("signature", &InviteeInfo::signature)
      .add("orgSignature", &InviteeInfo::orgSignature)
      .build();
}

// The encrypted secret stands before the signed details in an invitation's raw form.
FieldTable Invite::makeFields() {
  // secret_ and signingKey_ are not registered here, so they stay out of the serialised form;
  // copyTransientTo carries them over to clones.
  Fields<Invite> fields;
  headFields(fields);
  fields.add("email", &Invite::email)
      .add("purpose", &Invite::purpose)
      .add("id", &Invite::id)
      .add("created", &Invite::created)
      .add("expires", &Invite::expires)
      .add("invitedBy", &Invite::invitedBy)
      .add("signingKeyParams", &Invite::signingKeyParams)
      .add("signingParams", &Invite::signingParams);
  tailFields(fields);
  fields.add("org", &Invite::org).add("invitee", &Invite::invitee);
  return std::move(fields).build();
}

// An expiry time that is not valid counts as expired; at exactly the expiry millisecond the invite
// still holds.
bool Invite::expired() const { return Timestamp::now().millis() > expires.millis() || !expires.valid(); }

// ---- secret and HMAC key ----

void Invite::setSecret(SecretBytes secret) noexcept {
  secret_ = std::move(secret);
  // The derived key belongs to the old code, so it goes too and the next derivation starts afresh.
  signingKey_.wipe();
}

PBKDF2Params Invite::signingKeyDerivation() const {
  if (secret_.empty()) throw Failure("Secret not available! Was the invite unlocked first?");
  return signingKeyParams;
}

Task<void> Invite::deriveSigningKeyAsync() {
  PBKDF2Params params = signingKeyDerivation();
  if (!signingKey_.empty()) co_return;
  // The task gets its own copies of the code and parameters, so the work does not touch this
  // object while it runs.
  auto work = [secret = secret_, params] { return getCryptoProvider().deriveKey(secret, params); };
  SecretBytes key = co_await offload(std::move(work));
  signingKey_ = std::move(key);
}

void Invite::lock() noexcept {
  SimpleContainer::lock();
  secret_.wipe();
  signingKey_.wipe();
}

void Invite::copyTransientTo(Serializable& clone) const {
  SimpleContainer::copyTransientTo(clone);
  if (auto* invite = dynamic_cast<Invite*>(&clone)) {
    invite->secret_ = secret_;
    invite->signingKey_ = signingKey_;
  }
}

// ---- owner's side ----

void Invite::prepareInitialize(const Org& organization, const Account& inviter, int durationHours) {
  if (organization.invitesKey.empty()) throw Failure("Organisation needs to be unlocked first.");
  if (!organization.publicKey) throw Failure("Org has not been initialized yet!");
  CryptoProvider& crypto = getCryptoProvider();
  const std::string hex = bytesToHex(crypto.randomBytes(kCodeBytes));
  SecretBytes code(asBytes(hex));
  // Computed in 64 bits: 1000 hours are 3,600,000,000 ms, more than a 32-bit int holds.
  const Timestamp until(Timestamp::now().millis() + static_cast<std::int64_t>(durationHours) * kMillisPerHour);

  SimpleContainer::unlock(organization.invitesKey);
  setData(secretRecord(code, until));
  id = uuid();
  invitedBy = InvitedBy{inviter.id, inviter.email, inviter.name};
  // The same time goes into the encrypted record and this open field; unlock compares the two.
  expires = until;
  signingKeyParams.salt = crypto.randomBytes(kSaltBytes);
  // Comes after the new salt: it also drops a key derived from an earlier code or salt, which
  // deriveSigningKeyAsync would otherwise reuse.
  setSecret(std::move(code));
}

// Needs signingKey_, so initializeAsync awaits the derivation first. org is assigned last and
// keeps its old value if signing throws.
void Invite::signOrgInfo(const Org& organization) {
  OrgInfo info;
  info.id = organization.id;
  info.name = organization.name;
  info.publicKey = *organization.publicKey;
  info.signature = getCryptoProvider().sign(signingKey_, orgMaterial(info.id, info.publicKey), signingParams);
  org = std::move(info);
}

void Invite::initialize(const Org& organization, const Account& inviter, int durationHours) {
  runInline(initializeAsync(organization, inviter, durationHours));
}

Task<void> Invite::initializeAsync(const Org& organization, const Account& inviter, int durationHours) {
  prepareInitialize(organization, inviter, durationHours);
  co_await deriveSigningKeyAsync();
  signOrgInfo(organization);
}

void Invite::unlock(BytesView invitesKey) {
  SimpleContainer::unlock(invitesKey);
  try {
    SecretContent content = readSecretRecord(getData());
    // The open expiry must match the encrypted one, so editing the expires field alone cannot
    // prolong the invite.
    if (!(content.expires == expires)) throw Err(ErrorCode::VERIFICATION_ERROR);
    setSecret(std::move(content.code));
  } catch (...) {
    lock();
    throw;
  }
}

// ---- verification ----

bool Invite::checkOrg() const {
  // Expiry comes first, so an expired invite gives false whatever its signature says. org must be
  // set, which verifyOrgAsync sees to.
  if (expired()) return false;
  return getCryptoProvider().verify(signingKey_, org->signature, orgMaterial(org->id, org->publicKey), signingParams);
}

bool Invite::checkInvitee() const {
  if (expired()) return false;
  return getCryptoProvider().verify(signingKey_, invitee->signature, inviteeMaterial(*invitee), signingParams);
}

bool Invite::verifyOrg() { return runInline(verifyOrgAsync()); }

Task<bool> Invite::verifyOrgAsync() {
  if (!org) throw Failure("Invite needs to be initialized first!");
  co_await deriveSigningKeyAsync();
  co_return checkOrg();
}

bool Invite::verifyInvitee() { return runInline(verifyInviteeAsync()); }

Task<bool> Invite::verifyInviteeAsync() {
  if (!invitee) throw Failure("Invite needs to be accepted first!");
  co_await deriveSigningKeyAsync();
  co_return checkInvitee();
}

// ---- invitee's side ----

void Invite::fillInvitee(const Account& account) {
  const AccessorSubject subject = account.subject();
  InviteeInfo info;
  info.accountId = account.id;
  info.name = account.name;
  info.email = account.email;
  info.publicKey = subject.publicKey;
  info.orgSignature = account.signOrg(org->id, org->publicKey);
  info.signature = getCryptoProvider().sign(signingKey_, inviteeMaterial(info), signingParams);
  invitee = std::move(info);
}

// Codes are lower-case hexadecimal; one typed in upper case is the same code.
static SecretBytes typedCode(std::string_view code) {
  SecretBytes out(asBytes(code));
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<std::uint8_t>(out[i] - 'A' + 'a');
  return out;
}

bool Invite::accept(const Account& account, std::string_view code) { return runInline(acceptAsync(account, code)); }

Task<bool> Invite::acceptAsync(const Account& account, std::string_view code) {
  // The text is copied before the coroutine is created, so the caller's code may go once this
  // returns, while account must outlive the task.
  return acceptTask(account, typedCode(code));
}

Task<bool> Invite::acceptTask(const Account& account, SecretBytes code) {
  // The typed code is tried as the secret: a wrong one derives another key, and the organisation's
  // signature then fails to verify.
  setSecret(std::move(code));
  std::exception_ptr failure;
  bool valid = false;
  try {
    valid = co_await verifyOrgAsync();
    if (valid) fillInvitee(account);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setSecret({});
    std::rethrow_exception(failure);
  }
  // False means expired or not verified, and the code is dropped as it is on an exception. On
  // success it stays, with the derived key.
  if (!valid) setSecret({});
  co_return valid;
}

}  // namespace qv
