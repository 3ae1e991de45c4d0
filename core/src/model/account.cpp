/*
 * Keeps an account's private key, signing key, favorites and tags as one encrypted JSON record,
 * beside plain members such as the email and the public key. Setting a password derives a master
 * key and seals the secrets with it; unlocking decrypts the record and spreads its members over
 * the account, and lock() takes them away again. The synchronous calls run their awaitable twins
 * in place. A change to the secrets reaches the encrypted data only through a commit, which needs
 * both the master key and the private key. The signing key signs an organization's id and public
 * key and later checks that signature.
 */
#include "quorvane/model/account.hpp"

#include <utility>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/encoding/translate.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/plain_record.hpp"

namespace qv {
namespace {

constexpr const char* kUnlockFirst = "Account has to be unlocked first.";

// The plaintext of a record's raw form, with every intermediate copy of it wiped.
SecretBytes sealedText(const Serializable& record) {
  Json raw = record.toRaw();
  std::string text = marshal(raw);
  // The Json tree is wiped as soon as the text exists, and the text once `out` has its own copy,
  // so that only the SecretBytes still carries the secrets.
  raw.wipe();
  SecretBytes out(asBytes(text));
  secureWipe(text.data(), text.size());
  return out;
}

PBKDF2Params withSalt(PBKDF2Params params) {
  // A salt that is already there is kept, so a later password change derives with the same salt.
  // The caller's parameters are left alone, since this works on a copy.
  if (params.salt.empty()) params.salt = getCryptoProvider().randomBytes(PBES2Container::kSaltLength);
  return params;
}

}  // namespace

// ---- plain records ----

std::optional<Json> Codec<MainVaultRef>::encode(const MainVaultRef& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "id", v.id);
  detail::writeMember(out, "revision", v.revision);
  return Json(std::move(out));
}

void Codec<MainVaultRef>::decode(Json&& raw, MainVaultRef& out) {
  JsonObject& object = detail::plainObject(raw);
  // Starting from a default value keeps old contents of `out` from mixing with what is read.
  out = MainVaultRef{};
  detail::readMember(object, "id", out.id);
  detail::readMember(object, "revision", out.revision);
}

std::optional<Json> Codec<TagInfo>::encode(const TagInfo& v, std::string_view) {
  JsonObject out;
  detail::writeMember(out, "name", v.name);
  detail::writeMember(out, "color", v.color);
  detail::writeMember(out, "unlisted", v.unlisted);
  return Json(std::move(out));
}

void Codec<TagInfo>::decode(Json&& raw, TagInfo& out) {
  JsonObject& object = detail::plainObject(raw);
  out = TagInfo{};
  detail::readMember(object, "name", out.name);
  detail::readMember(object, "color", out.color);
  detail::readMember(object, "unlisted", out.unlisted);
}

// ---- settings and secrets ----

FieldTable SecurityReportSettings::makeFields() {
  // The strings are the member names in the raw form and must stay exactly as they are, or
  // settings stored earlier would no longer be found under them.
  return Fields<SecurityReportSettings>()
      .add("weakPasswords", &SecurityReportSettings::weakPasswords)
      .add("reusedPasswords", &SecurityReportSettings::reusedPasswords)
      .add("compromisedPaswords", &SecurityReportSettings::compromisedPaswords)
      .add("expiredItems", &SecurityReportSettings::expiredItems)
      .build();
}

FieldTable NotificationSettings::makeFields() {
  return Fields<NotificationSettings>()
      .add("failedLoginAttempts", &NotificationSettings::failedLoginAttempts)
      .add("newLogins", &NotificationSettings::newLogins)
      .build();
}

FieldTable AccountSettings::makeFields() {
  return Fields<AccountSettings>()
      .add("securityReport", &AccountSettings::securityReport)
      .add("notifications", &AccountSettings::notifications)
      .build();
}

FieldTable AccountSecrets::makeFields() {
  // These members exist outside the encrypted data only while the account is unlocked. A new
  // secret needs an entry here and a line in secretsBytes(), loadSecrets(), lock() and
  // copySecrets(); otherwise it is lost on one of those paths.
  return Fields<AccountSecrets>()
      .add("favorites", &AccountSecrets::favorites)
      .add("tags", &AccountSecrets::tags)
      .add("signingKey", &AccountSecrets::signingKey)
      .add("privateKey", &AccountSecrets::privateKey)
      .build();
}

// ---- Account ----

FieldTable Account::makeFields() {
  // The container's own fields go around the account's fields. The private key, the signing key,
  // the favorites and the tags are not added here, since this table describes the plain part and
  // they travel inside the encrypted data.
  Fields<Account> fields;
  headFields(fields);
  fields.add("id", &Account::id)
      .add("email", &Account::email)
      .add("name", &Account::name)
      .add("created", &Account::created)
      .add("updated", &Account::updated)
      .add("mainVault", &Account::mainVault)
      .add("orgs", &Account::orgs)
      .add("revision", &Account::revision)
      .add("settings", &Account::settings)
      .add("publicKey", &Account::publicKey);
  tailFields(fields);
  return std::move(fields).build();
}

bool Account::validate() const {
  return utf16Length(email) <= ACCOUNT_EMAIL_MAX_LENGTH && utf16Length(name) <= ACCOUNT_NAME_MAX_LENGTH;
}

std::string Account::toString() const {
  return name.empty() ? email : name;
}

void Account::checkCanSetPassword() const {
  // A new account without data may take any password. Once there is data, the secrets have to be
  // unlocked first, because a new password seals them again from memory.
  if (hasData() && masterKey().empty()) throw Failure(kUnlockFirst);
}

SecretBytes Account::secretsBytes() const {
  if (masterKey().empty()) fail(ErrorCode::ENCRYPTION_FAILED, "No encryption key provided!");
  // Encrypting an empty secrets record over the stored one would lose the keys for good.
  if (privateKey.empty()) throw Failure(kUnlockFirst);
  AccountSecrets secrets;
  secrets.favorites = favorites;
  secrets.tags = tags;
  secrets.signingKey = signingKey;
  secrets.privateKey = privateKey;
  return sealedText(secrets);
}

void Account::loadSecrets(const SecretBytes& plaintext) {
  // Parsing goes into a separate record, so text that does not parse leaves the account's members
  // as they were. The key check below runs after the moves, so on a mismatch the new secrets are
  // already in place and the caller has to lock the account.
  AccountSecrets secrets;
  secrets.fromBytes(plaintext.view());
  favorites = std::move(secrets.favorites);
  tags = std::move(secrets.tags);
  signingKey = std::move(secrets.signingKey);
  privateKey = std::move(secrets.privateKey);
  // The private key is authenticated by the master key; the public key comes with the account's plain
  // part, which the server could have replaced to have vaults wrapped for a key of its own.
  if (publicKey && !keyPairMatches())
    throw Err(
        ErrorCode::VERIFICATION_ERROR,
        "The account's public key does not belong to its private key: the account data was tampered with.");
}

// Encrypts 32 random bytes with the public key and opens them with the private key; only a
// matching pair gives the same bytes back. A missing key on either side counts as no match.
bool Account::keyPairMatches() const {
  if (!publicKey || privateKey.empty()) return false;
  CryptoProvider& crypto = getCryptoProvider();
  const Bytes probe = crypto.randomBytes(32);
  try {
    const RSAEncryptionParams params;
    const SecretBytes opened =
        crypto.decrypt(privateKey.view(), crypto.encrypt(*publicKey, probe, params), params);
    return opened.size() == probe.size() && crypto.timingSafeEqual(opened.view(), probe);
  } catch (const std::exception&) {
    // Decrypting with the wrong private key may throw instead of returning other bytes, and both
    // mean the same here. A failure to get random bytes is outside the try and reaches the caller.
    return false;
  }
}

// The public key and the other plain members stay, so subject() still works on a locked account
// while identity() refuses.
void Account::lock() noexcept {
  PBES2Container::lock();
  privateKey.wipe();
  signingKey.wipe();
  favorites.clear();
  tags.clear();
}

void Account::toggleFavorite(std::string_view itemId, bool favorite) {
  // A failed commit puts the old set back, so memory and encrypted data keep agreeing. This also
  // covers a locked account: the id is inserted, the commit throws, and the set is as before.
  OrderedSet before = favorites;
  if (favorite)
    favorites.insert(std::string(itemId));
  else
    favorites.erase(itemId);
  try {
    commitSecrets();
  } catch (...) {
    favorites = std::move(before);
    throw;
  }
}

// The synchronous forms are the awaitable ones run where they are called.

void Account::initialize(std::string_view password) {
  runInline(initializeAsync(password));
}

void Account::setPassword(std::string_view password) {
  runInline(setPasswordAsync(password));
}

void Account::unlock(std::string_view password) {
  runInline(unlockAsync(password));
}

void Account::unlockWithMasterKey(BytesView key) {
  runInline(unlockWithMasterKeyAsync(key));
}

void Account::commitSecrets() {
  runInline(commitSecretsAsync());
}

// The awaitable forms do the costly work on the worker pool, each named before it is awaited.

Task<void> Account::initializeAsync(std::string_view password) {
  // The password is copied here, before the coroutine exists, because the task may outlive the
  // text that the view points to.
  return initializeTask(SecretBytes(asBytes(password)));
}

Task<void> Account::initializeTask(SecretBytes password) {
  // Checked before any key is made, since the lines below overwrite the private and signing keys
  // of an account that already has data.
  checkCanSetPassword();
  auto work = [] { return getCryptoProvider().generateKey(RSAKeyParams()); };
  RSAKeyPair pair = co_await offload(std::move(work));
  signingKey = getCryptoProvider().generateKey(HMACKeyParams());
  privateKey = std::move(pair.privateKey);
  publicKey = std::move(pair.publicKey);
  co_await setPasswordTask(std::move(password));
}

Task<void> Account::setPasswordAsync(std::string_view password) {
  return setPasswordTask(SecretBytes(asBytes(password)));
}

Task<void> Account::setPasswordTask(SecretBytes password) {
  checkCanSetPassword();
  PBKDF2Params params = withSalt(keyParams);
  auto work = [password = std::move(password), params] {
    return getCryptoProvider().deriveKey(password, params);
  };
  SecretBytes derived = co_await offload(std::move(work));
  // The stored data opens only with the key derived from the old salt, so salt and key are saved
  // as a pair and, if the commit fails, go back as a pair. Nothing on the account changes before
  // the derivation has succeeded.
  Bytes previousSalt = keyParams.salt;
  keyParams.salt = params.salt;
  SecretBytes previousKey = masterKey();
  setKey(std::move(derived));
  std::exception_ptr failure;
  try {
    co_await commitSecretsAsync();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    keyParams.salt = std::move(previousSalt);
    setKey(std::move(previousKey));
    std::rethrow_exception(failure);
  }
  // Reached only after a successful commit, so a failed password change leaves the time alone.
  updated = Timestamp::now();
}

Task<void> Account::unlockAsync(std::string_view password) {
  return unlockTask(SecretBytes(asBytes(password)));
}

Task<void> Account::unlockTask(SecretBytes password) {
  // Without data there is nothing to open; this fails before any state has changed, so no lock()
  // is needed.
  if (!hasData()) fail(ErrorCode::DECRYPTION_FAILED);
  std::exception_ptr failure;
  try {
    // The view points into this coroutine's own copy of the password, which lives until the task
    // ends.
    co_await PBES2Container::unlockAsync(password.view());
    SecretBytes plaintext = co_await getDataAsync();
    loadSecrets(plaintext);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Whether the password, the record or the key pair check failed, the account ends fully locked
    // and not with a key or some of the secrets left in it.
    lock();
    std::rethrow_exception(failure);
  }
}

Task<void> Account::unlockWithMasterKeyAsync(BytesView key) {
  return unlockWithMasterKeyTask(SecretBytes(key));
}

Task<void> Account::unlockWithMasterKeyTask(SecretBytes key) {
  // The key is set before it is known to fit; opening the data with it is the test, and a failure
  // locks the account again.
  setKey(std::move(key));
  std::exception_ptr failure;
  try {
    SecretBytes plaintext = co_await getDataAsync();
    loadSecrets(plaintext);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    lock();
    std::rethrow_exception(failure);
  }
}

Task<void> Account::commitSecretsAsync() {
  SecretBytes plaintext = secretsBytes();
  co_await setDataAsync(plaintext.view());
}

// ---- organizations ----

Bytes Account::signOrg(std::string_view orgId, BytesView orgPublicKey) const {
  if (signingKey.empty()) throw Failure("Signing key not available!");
  // The material has to be built exactly as in verifyOrg(), or a signature made here would not
  // verify there.
  Bytes material = concatBytes({asBytes(orgId), orgPublicKey}, 0);
  return getCryptoProvider().sign(signingKey, material, HMACParams());
}

void Account::verifyOrg(const Org& org) const {
  if (signingKey.empty()) throw Failure("Account needs to be unlocked first");
  if (!org.publicKey) throw Failure("Org has not been initialized yet!");
  const OrgMember* member = org.getMember(email);
  if (member == nullptr) throw Err(ErrorCode::VERIFICATION_ERROR, translate("Account is not a member."));
  // A member without a signature keeps `valid` false and ends in the same error as a wrong
  // signature. The check needs this account's own signing key, because an HMAC is verified with
  // the key that made it.
  bool valid = false;
  if (member->orgSignature) {
    Bytes material = concatBytes({asBytes(org.id), *org.publicKey}, 0);
    valid = getCryptoProvider().verify(signingKey, *member->orgSignature, material, HMACParams());
  }
  if (!valid)
    throw Err(ErrorCode::VERIFICATION_ERROR, translate("Failed to verify public key of {0}!", {org.name}));
}

// ---- secrets carried between copies ----

void Account::copySecrets(const Account& other) {
  privateKey = other.privateKey;
  signingKey = other.signingKey;
  favorites = other.favorites;
  tags = other.tags;
  setKey(other.masterKey());
}

void Account::copyTransientTo(Serializable& clone) const {
  PBES2Container::copyTransientTo(clone);
  // A clone of another type gets only what the container itself carries over.
  if (auto* account = dynamic_cast<Account*>(&clone)) account->copySecrets(*this);
}

Identity Account::identity() const {
  if (locked()) throw Failure(kUnlockFirst);
  return Identity{id, privateKey.view()};
}

AccessorSubject Account::subject() const {
  if (!publicKey) throw Failure("Account has not been initialized yet!");
  return AccessorSubject{id, *publicKey};
}

}  // namespace qv
