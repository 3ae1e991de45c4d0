// Accounts: sign-up with the private vault, reading and updating with revision checks, e-mail change,
// recovery and deletion.

#include <algorithm>

#include "access.hpp"
#include "auth_service.hpp"
#include "change_log.hpp"
#include "dispatcher.hpp"
#include "handlers.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/vault.hpp"

namespace qv::server {
namespace {

/// Checks the sign-up or recovery records: the account's and the authentication record's addresses
/// agree and the verifier is there.
void checkNewCredentials(const Account& account, const Auth& auth) {
  if (normalizeEmail(account.email) != normalizeEmail(auth.email) || normalizeEmail(auth.email).empty())
    fail(ErrorCode::BAD_REQUEST, "The account and its authentication record name different addresses.");
  if (!auth.verifier || auth.verifier->empty()) fail(ErrorCode::BAD_REQUEST, "The authentication record has no verifier.");
  if (!account.publicKey) fail(ErrorCode::BAD_REQUEST, "The account is not initialised.");
}

/// Stores a changed account under a new revision, logs the change and returns its answer (with the
/// current revisions of its vault and organizations). Runs inside the caller's transaction.
Json storeChangedAccount(Call& call, const Account& before, Account& after) {
  Storage& storage = call.services.storage;
  after.revision = newRevision();
  saveRecord(storage, kAccountKind, after.id, after);
  call.services.changeLog.record(call, "update", before.toRaw(), after.toRaw());
  refreshAccountRefs(storage, after);
  return after.toRaw();
}

Json createAccount(Call& call, const Json& input) {
  const Params p(input);
  std::string token = p.optText("authToken");
  if (token.empty()) token = p.optText("verify");
  Account account = p.record<Account>("account");
  const Auth sent = p.record<Auth>("auth");
  checkNewCredentials(account, sent);
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    std::optional<Auth> stored = loadAuth(storage, sent.email);
    if (stored && stored->accountStatus == AccountStatus::Active)
      fail(ErrorCode::ACCOUNT_EXISTS, "An account with this email address already exists.");
    if (!stored) fail(ErrorCode::AUTHENTICATION_REQUIRED, "Please verify your email address first.");
    consumeToken(call, *stored, token, {AuthPurpose::Login, AuthPurpose::Signup});

    const Timestamp now = call.now();
    account.id = uuid();
    account.email = stored->email;
    account.created = now;
    account.updated = now;
    account.revision = newRevision();
    account.orgs.clear();

    Vault vault;
    vault.id = uuid();
    vault.name = "My Vault";
    vault.owner = account.id;
    vault.created = vault.updated = now;
    vault.revision = newRevision();
    account.mainVault = MainVaultRef{vault.id, vault.revision};

    Auth& auth = *stored;
    auth.account = account.id;
    auth.accountStatus = AccountStatus::Active;
    auth.keyParams = sent.keyParams;
    auth.verifier = sent.verifier;
    auth.created = now;
    grantFirstLogin(call, auth);

    saveRecord(storage, kAccountKind, account.id, account);
    saveRecord(storage, kVaultKind, vault.id, vault, vault.revision);
    saveAuth(storage, auth);
    call.logAccount = LogAccount{account.email, account.id, account.name};
    call.services.changeLog.record(call, "create", std::nullopt, account.toRaw());
    call.services.changeLog.record(call, "create", std::nullopt, vault.toRaw());
    answer = account.toRaw();
  });
  return answer;
}

Json getAccount(Call& call, const Json&) {
  // The stored raw form with fresh references: the answer the record would give, at a fraction of the cost
  // of reading it (every request of every client starts with this one).
  Json account = call.accountRaw();
  refreshAccountRefs(call.services.storage, account);
  return account;
}

Json updateAccount(Call& call, const Json& input) {
  Account incoming = Params::readRecord<Account>(input, "account");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    const Account stored = call.account();
    if (incoming.id != stored.id) fail(ErrorCode::INSUFFICIENT_PERMISSIONS, "Accounts can only update themselves.");
    if (incoming.revision != stored.revision) fail(ErrorCode::OUTDATED_REVISION, "The account was changed meanwhile.");
    // What the server manages stays as stored; the client's part (name, settings, encrypted secrets) is taken.
    incoming.email = stored.email;
    incoming.created = stored.created;
    incoming.mainVault = stored.mainVault;
    incoming.orgs = stored.orgs;
    incoming.publicKey = stored.publicKey;
    answer = storeChangedAccount(call, stored, incoming);
  });
  return answer;
}

Json changeEmail(Call& call, const Json& input) {
  const Params p(input);
  const std::string token = p.text("authToken");
  const std::string email = std::string(trim(p.text("email")));
  if (normalizeEmail(email).empty()) Params::badMember("email");
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    Account account = call.account();
    std::optional<Auth> target = loadAuth(storage, email);
    if (!target) fail(ErrorCode::AUTHENTICATION_REQUIRED, "Please verify the new email address first.");
    if (target->accountStatus == AccountStatus::Active && target->account != account.id)
      fail(ErrorCode::ACCOUNT_EXISTS, "An account with this email address already exists.");
    const AuthRequest used = consumeToken(call, *target, token, {AuthPurpose::ChangeEmail});
    const Json* boundTo = used.state.find("accountId");
    if (boundTo == nullptr || !boundTo->isString() || boundTo->asString() != account.id)
      fail(ErrorCode::AUTHENTICATION_REQUIRED, "The token was not issued for this account.");

    Auth auth = authForAccount(storage, account);
    const std::string oldId = auth.id;
    const Account before = account;
    auth.email = email;
    auth.authRequests = target->authRequests;
    storage.remove("auth", oldId);
    saveAuth(storage, auth);
    account.email = email;
    answer = storeChangedAccount(call, before, account);
  });
  return answer;
}

Json recoverAccount(Call& call, const Json& input) {
  const Params p(input);
  const std::string token = p.text("verify");
  Account incoming = p.record<Account>("account");
  const Auth sent = p.record<Auth>("auth");
  checkNewCredentials(incoming, sent);
  Storage& storage = call.services.storage;
  Json answer;
  storage.transaction([&] {
    std::optional<Auth> auth = loadAuth(storage, sent.email);
    // The token is checked first: only who proved the address learns whether it has an account.
    if (!auth) fail(ErrorCode::AUTHENTICATION_REQUIRED, "A verified authentication token is required.");
    consumeToken(call, *auth, token, {AuthPurpose::Recover});
    if (auth->accountStatus != AccountStatus::Active || !auth->account)
      fail(ErrorCode::NOT_FOUND, "There is no account with this email address.");
    // The address was just proven: the recovering device logs in next without a second code, as after
    // sign-up.
    grantFirstLogin(call, *auth);
    Account stored = requireRecord<Account>(storage, kAccountKind, *auth->account, "Account");
    const Account before = stored;
    call.logAccount = LogAccount{stored.email, stored.id, stored.name};
    // New keys and secrets; the server-managed references stay.
    incoming.id = stored.id;
    incoming.email = stored.email;
    incoming.created = stored.created;
    incoming.mainVault = stored.mainVault;
    incoming.orgs = stored.orgs;
    incoming.revision = newRevision();
    auth->keyParams = sent.keyParams;
    auth->verifier = sent.verifier;
    auth->srpSessions.clear();
    // Every session ends: whoever held one no longer has the keys.
    for (const auto& s : auth->sessions) call.services.sessions.revoke(s.id);
    auth->sessions.clear();
    suspendMemberships(call, incoming);
    // The private vault (and its attachments) was encrypted for the keys being replaced, so nobody can
    // open it any more. It starts over empty under the same id; the first client to open it becomes its
    // accessor.
    if (auto vault = loadRecord<Vault>(storage, kVaultKind, stored.mainVault.id)) {
      for (const auto& key : storage.ids(kAttachmentKind, vault->id + "/")) storage.remove(kAttachmentKind, key);
      Vault fresh;
      fresh.id = vault->id;
      fresh.name = vault->name;
      fresh.owner = vault->owner;
      fresh.created = vault->created;
      fresh.updated = call.now();
      fresh.revision = newRevision();
      saveRecord(storage, kVaultKind, fresh.id, fresh, fresh.revision);
      call.services.changeLog.record(call, "update", vault->toRaw(), fresh.toRaw());
      incoming.mainVault.revision = fresh.revision;
    }
    saveRecord(storage, kAccountKind, incoming.id, incoming);
    saveAuth(storage, *auth);
    call.services.changeLog.record(call, "update", before.toRaw(), incoming.toRaw());
    answer = incoming.toRaw();
  });
  return answer;
}

Json deleteAccount(Call& call, const Json&) {
  Storage& storage = call.services.storage;
  storage.transaction([&] {
    const Account account = call.account();
    Auth auth = authForAccount(storage, account);
    removeFromOrgs(call, account);
    deleteVaultWithAttachments(call, account.mainVault.id);
    for (const auto& s : auth.sessions) call.services.sessions.revoke(s.id);
    for (const auto& e : auth.keyStoreEntries) storage.remove("keystore", e.id);
    storage.remove("auth", auth.id);
    storage.remove(kAccountKind, account.id);
    call.services.changeLog.record(call, "delete", account.toRaw(), std::nullopt);
  });
  return nullptr;
}

Json getLegacyData(Call&, const Json& input) {
  (void)Params(input).text("email");
  fail(ErrorCode::NOT_FOUND, "No data of an earlier account was found.");
}

Json deleteLegacyAccount(Call& call, const Json&) {
  (void)call.account();
  return nullptr;
}

}  // namespace

void registerAccountHandlers(Dispatcher& dispatcher) {
  dispatcher.add("createAccount", false, createAccount);
  dispatcher.add("getAccount", true, getAccount);
  dispatcher.add("updateAccount", true, updateAccount);
  dispatcher.add("changeEmail", true, changeEmail);
  dispatcher.add("recoverAccount", false, recoverAccount);
  dispatcher.add("deleteAccount", true, deleteAccount);
  dispatcher.add("getLegacyData", false, getLegacyData);
  dispatcher.add("deleteLegacyAccount", true, deleteLegacyAccount);
}

}  // namespace qv::server
