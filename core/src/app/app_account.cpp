// The App's account lifecycle: sign-up, login, unlock and lock, logout, password and e-mail changes,
// recovery, account updates and the remembered master key.

#include <utility>

#include "app_support.hpp"
#include "item_index.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv {
namespace {

// The SRP verifier of an authentication key.
// "A", "A and B", "A, B and C", each quoted.
std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes in front of a name, so the position of that name decides it. With three
    // names, i = 1 gives ", " because 2 is not 3, and i = 2 gives " and ". An empty list returns
    // an empty string.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += "\"" + names[i] + "\"";
  }
  return out;
}

// The verifier follows from the key alone: the client is initialised but gets no B, which a login
// has to set before it can read the proof and the session key.
Bytes verifierFor(const SecretBytes& authKey) {
  srp::Client client;
  client.initialize(authKey);
  return *client.v();
}

// Gives the derivation the type Task<void>, so that it can stand in one work list beside the
// account's own tasks. The result goes through out; auth and out are references and must outlive
// the task, while the password is a copy of its own.
Task<void> deriveAuthKeyInto(Auth& auth, std::string password, SecretBytes& out) {
  out = co_await auth.getAuthKey(password);
}

}  // namespace

void App::reportFailure(std::exception_ptr failure) {
  if (!failure) return;
  state_.errors.push_back(Err::from(failure));
  publish();
}

// Starts the task on the executor without waiting for it; a failure ends up in reportFailure. The
// handler can run after the App is gone, so it consults the alive flag before it touches this. The
// completion is shared with the handler and outlives the App if need be.
void App::runInBackground(Task<void> task) {
  std::weak_ptr<bool> alive = alive_;
  auto done = std::make_shared<Completion<std::monostate>>(executor_);
  // Finished entries are dropped here, whenever another task starts, which keeps the list from
  // growing with each background run.
  std::erase_if(background_, [](const auto& c) { return c->settled(); });
  background_.push_back(done);
  boost::asio::co_spawn(executor_, std::move(task), [this, alive, done](std::exception_ptr failure) {
    // Resolved on success and on failure alike, and before anything else: otherwise idle() would
    // wait forever for a task that threw.
    done->resolve(std::monostate{});
    if (failure && !alive.expired() && *alive.lock()) reportFailure(failure);
  });
}

Task<void> App::idle() {
  for (;;) {
    // The completions are copied out because a task that starts during the waits below changes
    // background_ and would invalidate an iteration over it. The outer loop then looks again, as a
    // finished task may have started another or queued a synchronisation.
    std::vector<std::shared_ptr<Completion<std::monostate>>> pending;
    for (const auto& c : background_)
      if (!c->settled()) pending.push_back(c);
    if (pending.empty() && runningSyncs_.empty() && queuedSyncs_.empty()) break;
    for (auto& c : pending) co_await c->wait();
    co_await syncComplete();
  }
}

// Fills in account and auth for a new identity, used by both sign-up and recovery. Nothing is sent
// from here; the caller uploads the two together, so the account's encryption and the verifier
// come from the same password.
Task<void> App::newCredentials(std::string email, std::string name, std::string password, Account& account,
                               Auth& auth) {
  account.email = email;
  account.name = std::move(name);
  account.keyParams.iterations = options_.kdfIterations;
  auth = newAuth(email);
  SecretBytes authKey;
  // The master key (inside initialize) and the authentication key are derived side by side.
  std::vector<Task<void>> work;
  work.push_back(account.initializeAsync(password));
  work.push_back(deriveAuthKeyInto(auth, password, authKey));
  // Both tasks write through references into this frame and the caller's objects, so they have to
  // finish before either is used. Until then authKey is empty and no verifier can be made from it.
  co_await detail::all(executor_, std::move(work));
  auth.verifier = verifierFor(authKey);
}

Task<void> App::signup(std::string email, std::string password, std::string name, std::string authToken,
                       std::optional<Json> invite) {
  const detail::WipeOnExit wipePassword(password);
  Account account;
  Auth auth;
  co_await newCredentials(email, std::move(name), password, account, auth);

  CreateAccountParams params;
  params.authToken = std::move(authToken);
  params.invite = std::move(invite);
  params.account = std::move(account);
  params.auth = std::move(auth);
  (void)co_await api_.createAccount(params);
  // A new account takes the same way in as an existing one, which opens the session and loads the
  // account. If this step fails, the account has already been created, so the login is what must
  // be repeated, not the sign-up.
  co_await login(std::move(email), std::move(password));
}

Task<void> App::login(std::string email, std::string password, std::optional<std::string> authToken,
                      std::optional<bool> addTrustedDevice, std::optional<bool> asAdmin) {
  const detail::WipeOnExit wipePassword(password);
  // Logging in again as the account that is here (after its session expired or was revoked) keeps the
  // local vaults and their unsynchronised changes, which the synchronisation then uploads. Another
  // account's data is only dropped when nothing of it is unsynchronised.
  if (state_.account && toLowerCase(state_.account->email) != toLowerCase(email)) {
    const std::vector<std::string> pending = vaultsWithUnsyncedChanges();
    if (!pending.empty())
      throw Failure("Another account (" + state_.account->email + ") has unsynchronised changes here (" +
                    joinNames(pending) + "); log it out first (which offers to synchronise them).");
  }
  // The server's answer to the first step is kept per e-mail, exactly as typed, and a further
  // attempt after a failed one reuses it. In that case authToken and asAdmin are not sent again.
  // The entry goes away on a successful login, on a refused iteration count and on logout.
  if (!loginStarts_.contains(email)) {
    StartCreateSessionParams params;
    params.email = email;
    params.authToken = std::move(authToken);
    params.asAdmin = asAdmin;
    StartCreateSessionResponse start = co_await api_.startCreateSession(params);
    loginStarts_.insert_or_assign(email, std::move(start));
  }
  // A copy, not a reference: a logout or another login may clear or replace the entry while this
  // one is suspended below.
  const StartCreateSessionResponse start = loginStarts_.at(email);
  // This has to precede getAuthKey and the proof made from it. A count equal to the minimum
  // passes: with a minimum of 1000, 1000 is accepted and 999 is refused. The kept answer is erased
  // so that the next attempt asks the server afresh.
  if (start.keyParams.iterations < options_.minLoginIterations) {
    loginStarts_.erase(email);
    fail(ErrorCode::INVALID_ENCRYPTION_PARAMS,
         "The server asked for a key derivation of " + std::to_string(start.keyParams.iterations) +
             " iterations, fewer than the " + std::to_string(options_.minLoginIterations) +
             " this client accepts; the login was stopped before anything derived from the password was "
             "sent.");
  }

  Auth auth(email);
  auth.keyParams = start.keyParams;
  const SecretBytes authKey = co_await auth.getAuthKey(password);
  srp::Client srp;
  srp.initialize(authKey);
  // B has to be set before M1 and K are read, since both are computed from it.
  srp.setB(start.B);

  CompleteCreateSessionParams complete;
  complete.srpId = start.srpId;
  complete.accountId = start.accountId;
  complete.addTrustedDevice = addTrustedDevice;
  complete.A = *srp.A();
  complete.M = *srp.M1();
  Session session = co_await api_.completeCreateSession(complete);
  // The session key is computed on this side and put into the session here. The request above
  // carries A and the proof M1, but not K.
  session.key = *srp.K();

  // Nothing of the state changes until the account is open: a failure leaves the earlier session and
  // everything local as they were (the new session is ended on the server).
  std::optional<Session> previous = std::move(state_.session);
  const bool previousExpired = state_.sessionExpired;
  state_.session = std::move(session);
  state_.sessionExpired = false;
  std::optional<Account> opened;
  // The exception is carried out of the handler because C++ does not allow co_await inside a catch
  // block, and ending the new session needs one. Other methods here use the same pattern.
  std::exception_ptr failure;
  try {
    Account account = co_await api_.getAccount();
    co_await account.unlockAsync(password);
    opened = std::move(account);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      co_await api_.revokeSession(state_.session->id);
    } catch (...) {
    }
    state_.session = std::move(previous);
    state_.sessionExpired = previousExpired;
    std::rethrow_exception(failure);
  }
  loginStarts_.erase(email);
  // The ids decide here, once the account is open. For the same account the local vaults stay; for
  // another one they are cleared, while the session just created is kept.
  if (state_.account && state_.account->id != opened->id) logoutLocally(/*keepSession=*/true);
  state_.account = std::move(opened);
  state_.sessionExpired = false;
  co_await openVaults();
  co_await save();
  co_await synchronize();
}

Task<void> App::unlock(std::string password) {
  const detail::WipeOnExit wipePassword(password);
  if (!state_.account) throw Failure("Unlocking only works if the user is logged in!");
  // Opened on a copy: the state's account may be replaced by a fetch while the key is derived.
  Account opened = clone(*state_.account);
  co_await opened.unlockAsync(password);
  // Checked again because a logout may have removed the account during the derivation. The secrets
  // are then copied into whatever account the state holds now, so a newer version fetched
  // meanwhile is not overwritten by the older copy.
  if (!state_.account) throw Failure("Unlocking only works if the user is logged in!");
  state_.account->copySecrets(opened);
  co_await unlocked();
}

Task<void> App::unlockWithMasterKey(SecretBytes masterKey) {
  if (!state_.account) throw Failure("Unlocking only works if the user is logged in!");
  Account opened = clone(*state_.account);
  co_await opened.unlockWithMasterKeyAsync(masterKey.view());
  if (!state_.account) throw Failure("Unlocking only works if the user is logged in!");
  state_.account->copySecrets(opened);
  co_await unlocked();
}

Task<void> App::unlocked() {
  co_await openVaults();
  // Unlocking returns once the vaults are open and does not wait for the network. A
  // synchronisation that fails shows up among the state's errors instead of failing the unlock.
  runInBackground(synchronize());
}

Task<void> App::openVaults() {
  // Every vault is opened; one that fails keeps the failure and stays locked.
  std::vector<std::string> ids;
  // The ids are collected first because the vault list may change at each co_await, which would
  // leave iterators and pointers into it dangling. For the same reason each vault is looked up by
  // id before and after its unlocking.
  for (const Vault& vault : state_.vaults) ids.push_back(vault.id);
  for (const std::string& id : ids) {
    const Vault* current = getVault(id);
    if (current == nullptr || !current->locked() || !state_.account) continue;
    Vault copy = clone(*current);
    const Account account = clone(*state_.account);
    std::optional<Err> failure;
    try {
      co_await copy.unlockAsync(account);
    } catch (...) {
      failure = Err::from(std::current_exception());
    }
    Vault* target = findVault(id);
    // The result is discarded if the vault has gone, was opened by someone else or the App was
    // locked in the meantime. Without the last check, a lock() during the unlocking would be
    // undone for this vault.
    if (target == nullptr || !target->locked() || state_.locked()) continue;
    if (failure)
      target->error = *failure;
    else
      *target = std::move(copy);
  }
  publish();
}

void App::lock() {
  if (state_.account) state_.account->lock();
  for (Org& org : state_.orgs) org.lock();
  for (Vault& vault : state_.vaults) vault.lock();
  state_.index.forgetUrls();
  index_.reset();
  publish();
}

// Clears the state in memory and neither contacts the server nor saves; callers save afterwards.
// With keepSession, login can drop another account's data without losing the session it has just
// opened.
void App::logoutLocally(bool keepSession) {
  state_.account.reset();
  if (!keepSession) state_.session.reset();
  state_.sessionExpired = false;
  state_.authInfo.reset();
  state_.vaults.clear();
  state_.orgs.clear();
  state_.index = Index();
  index_.reset();
}

// The requests to the server come before the state is cleared, because they need the ids held
// there. Their failures are swallowed, so a logout also completes offline or with an expired
// session.
Task<void> App::logoutTask() {
  loginStarts_.clear();
  try {
    co_await forgetMasterKey();
  } catch (...) {
  }
  if (state_.session) {
    const std::string id = state_.session->id;
    try {
      co_await api_.revokeSession(id);
    } catch (...) {
    }
  }
  logoutLocally();
  co_await save();
}

std::vector<std::string> App::vaultsWithUnsyncedChanges() const {
  std::vector<std::string> names;
  for (const Vault& vault : state_.vaults)
    if (vault.items.hasChanges()) names.push_back(vault.label());
  return names;
}

Task<void> App::logout(bool force) {
  // Locked vaults keep their change records inside their encrypted data: whether any are unsent can only
  // be told once they are open.
  if (!force && state_.locked() && !state_.vaults.empty())
    throw Failure(
        "The vaults are locked, so it cannot be told whether changes in them have not reached the server. "
        "Unlock first, or log out anyway, discarding any such changes.");
  if (!force && !vaultsWithUnsyncedChanges().empty()) {
    // What can still be uploaded is uploaded first; what cannot is not dropped without the user's word.
    if (state_.loggedIn() && !state_.sessionExpired && !state_.locked()) {
      try {
        co_await synchronize();
      } catch (...) {
      }
    }
    // Asked again after the attempt to synchronise: what counts is whether changes remain, not
    // whether the attempt threw. If some do, the exception leaves the session and the local data
    // in place.
    const std::vector<std::string> pending = vaultsWithUnsyncedChanges();
    if (!pending.empty())
      throw Failure(
          "Changes in " + joinNames(pending) +
          " have not reached the server and would be lost by logging out. Synchronise them first (log "
          "in again if your session ended), or log out anyway, discarding them.");
  }
  co_await logoutTask();
  publish();
}

Task<void> App::deleteAccount() {
  // The server goes first: if it refuses, the exception leaves the local data untouched. Changes
  // not yet synchronised are not checked for, as they go with the account.
  co_await api_.deleteAccount();
  co_await logoutTask();
  publish();
}

Task<void> App::changePassword(std::string oldPassword, std::string newPassword) {
  const detail::WipeOnExit wipeOld(oldPassword);
  const detail::WipeOnExit wipeNew(newPassword);
  // The server learns the new verifier before the re-encrypted account is uploaded. Should the upload
  // fail after that, the verifier of the old password (prepared with fresh parameters beforehand) is
  // restored, so the server's verifier and the account's encryption never disagree.
  auto authUpdated = std::make_shared<bool>(false);
  auto rollback = std::make_shared<std::optional<UpdateAuthParams>>();
  // updateAccount may run this more than once after revision conflicts, each time on a fresh copy,
  // so everything is derived anew and the rollback is replaced. The flag and the rollback are
  // shared pointers because they are read after the function has been moved away.
  std::function<Task<void>(Account&)> transform = [this, oldPassword, newPassword, authUpdated,
                                                   rollback](Account& account) -> Task<void> {
    co_await account.unlockAsync(oldPassword);
    Auth next = newAuth(account.email);
    next.account = account.id;
    Auth previous = newAuth(account.email);
    SecretBytes nextKey, previousKey;
    std::vector<Task<void>> work;
    work.push_back(account.setPasswordAsync(newPassword));
    work.push_back(deriveAuthKeyInto(next, newPassword, nextKey));
    work.push_back(deriveAuthKeyInto(previous, oldPassword, previousKey));
    co_await detail::all(executor_, std::move(work));

    // Prepared before the server is told of the new verifier, so that a later rollback is one
    // request and needs no further derivation.
    UpdateAuthParams restore;
    restore.verifier = verifierFor(previousKey);
    restore.keyParams = previous.keyParams;
    *rollback = std::move(restore);
    UpdateAuthParams params;
    params.verifier = verifierFor(nextKey);
    params.keyParams = next.keyParams;
    co_await api_.updateAuth(params);
    *authUpdated = true;
  };

  std::exception_ptr failure;
  try {
    co_await updateAccount(std::move(transform));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // If updateAuth did not return, the flag is still false and there is nothing to restore; the
    // original failure is just passed on.
    if (*authUpdated && *rollback) {
      try {
        co_await api_.updateAuth(**rollback);
      } catch (...) {
        // The server keeps the new password's verifier; say so with the original failure.
        reportFailure(std::make_exception_ptr(Err(ErrorCode::SERVER_ERROR,
                                                  "The new master password was registered but the account "
                                                  "could not be updated; log in with the new "
                                                  "password and change it again.")));
      }
    }
    std::rethrow_exception(failure);
  }
  co_await forgetMasterKey();
}

Task<void> App::changeEmail(std::string email) {
  if (!state_.account) throw Failure("You must be logged in to change your email!");
  AuthRequestOptions options;
  options.purpose = AuthPurpose::ChangeEmail;
  options.type = AuthType::Email;
  options.email = email;
  const AuthRequestResult proof = co_await auth_.authenticate(options);
  ChangeEmailParams params;
  params.authToken = proof.token;
  params.email = email;
  Account account = co_await api_.changeEmail(params);
  // The secrets are carried over from the account in the state, so that changing the address does
  // not lock an App that is unlocked.
  if (state_.account) account.copySecrets(*state_.account);
  state_.account = std::move(account);
  co_await save();
  co_await fetchOrgs();
}

Task<void> App::recoverAccount(std::string email, std::string password, std::string verify) {
  const detail::WipeOnExit wipePassword(password);
  // Local data is dropped before anything is sent, without asking about unsynchronised changes. A
  // recovery that fails later therefore leaves the App logged out.
  co_await logoutTask();
  Account account;
  Auth auth;
  co_await newCredentials(email, std::string(), password, account, auth);

  RecoverAccountParams params;
  params.verify = std::move(verify);
  params.account = std::move(account);
  params.auth = std::move(auth);
  (void)co_await api_.recoverAccount(params);
  co_await login(email, password);

  // The ids are gathered before any rotation, because rotating suspends and may change the list of
  // organisations being walked. Ownership is matched by e-mail.
  std::vector<std::string> owned;
  for (const Org& org : orgs()) {
    const auto owner = org.owner();
    if (owner && state_.account && owner->email == state_.account->email) owned.push_back(org.id);
  }
  for (const std::string& id : owned) (void)co_await rotateOrgKeys(id);
}

Task<void> App::fetchAccount() {
  co_await receiveAccount();
  co_await save();
}

Task<void> App::receiveAccount() {
  Account account = co_await api_.getAccount();
  // Secrets can be carried over, and the key pair checked, only while the current account is
  // unlocked. A locked one is replaced as received. When the check throws, the assignment at the
  // end is not reached and the state keeps the earlier account.
  if (state_.account && !state_.account->locked()) {
    account.copySecrets(*state_.account);
    // A public key that changed while the private key stayed must not be used: vaults would be wrapped
    // for whoever holds its private half.
    if (account.publicKey != state_.account->publicKey && !account.keyPairMatches())
      throw Err(
          ErrorCode::VERIFICATION_ERROR,
          "The server sent a public key that does not belong to this account's private key; the account "
          "was not updated. Log in again, and contact your server's operator if this persists.");
  }
  state_.account = std::move(account);
}

Task<void> App::fetchAuthInfo() {
  state_.authInfo = co_await api_.getAuthInfo();
  co_await save();
}

Task<void> App::updateAccount(std::function<Task<void>(Account&)> transform) {
  // A revision conflict fetches the account and applies the change afresh after a pause, a bounded
  // number of times.
  for (int attempt = 0;; ++attempt) {
    if (!state_.account) throw Failure("User needs to be logged in in order to update their account!");
    Account copy = clone(*state_.account);
    co_await transform(copy);
    // Taken from the changed copy, not from the state, because the change may have set a new
    // password. It reopens the account the server returns; if it is empty, the copy was locked and
    // the result stays locked too.
    const SecretBytes masterKey = copy.masterKey();
    std::optional<Account> stored;
    try {
      stored = co_await api_.updateAccount(copy);
    } catch (const Err& e) {
      // The limit counts uploads, not repeats: with a limit of 3, conflicts at attempts 0 and 1
      // are retried and one at attempt 2 is thrown. Other errors are thrown at once. After a
      // retried conflict, stored stays empty, which sends the loop to the pause and the fetch.
      if (!e.is(ErrorCode::OUTDATED_REVISION) || attempt + 1 >= detail::kMaxRevisionRetries) throw;
    }
    if (!stored) {
      co_await detail::backoff(executor_, attempt);
      co_await fetchAccount();
      continue;
    }
    if (!masterKey.empty()) co_await stored->unlockWithMasterKeyAsync(masterKey.view());
    state_.account = std::move(*stored);
    // Views showing the account (its name, settings, tags) see the change.
    publish();
    co_await save();
    co_return;
  }
}

Task<void> App::revokeSession(std::string id) {
  co_await api_.revokeSession(id);
  co_await fetchAccount();
}

Task<void> App::rememberMasterKey(std::string authenticatorId) {
  if (!state_.account || state_.account->locked()) throw Failure("App needs to be unlocked first");
  // A random key made for this purpose encrypts the master key. The key goes to the server, tied
  // to the authenticator, and the encrypted master key stays in the local state, so neither place
  // holds both parts.
  const SecretBytes key(getCryptoProvider().randomBytes(32));
  StoredMasterKey remembered;
  remembered.unlock(key.view());
  remembered.setData(state_.account->masterKey().view());
  CreateKeyStoreEntryParams params;
  params.authenticatorId = authenticatorId;
  params.data = key;
  const KeyStoreEntry entry = co_await api_.createKeyStoreEntry(params);
  remembered.authenticatorId = authenticatorId;
  remembered.keyStoreId = entry.id;
  // Locked before it enters the state, so that the save below does not write an opened container.
  // If the server refused the entry, this is not reached and an earlier remembered key stays.
  remembered.lock();
  state_.rememberedMasterKey = std::move(remembered);
  co_await save();
}

Task<void> App::forgetMasterKey() {
  if (!state_.rememberedMasterKey) co_return;
  // Both ids are copied because the remembered key may be reset while the requests are under way.
  // The requests may fail; the local part is dropped either way.
  const std::string entryId = state_.rememberedMasterKey->keyStoreId;
  const std::string authenticatorId = state_.rememberedMasterKey->authenticatorId;
  try {
    co_await api_.deleteKeyStoreEntry(entryId);
  } catch (...) {
  }
  try {
    co_await api_.deleteAuthenticator(authenticatorId);
  } catch (...) {
  }
  state_.rememberedMasterKey.reset();
  co_await save();
}

Task<void> App::unlockWithRememberedMasterKey(std::string authToken) {
  if (!state_.rememberedMasterKey) throw Failure("No remembered master key available!");
  GetKeyStoreEntryParams params;
  params.id = state_.rememberedMasterKey->keyStoreId;
  params.authToken = std::move(authToken);
  const KeyStoreEntry entry = co_await api_.getKeyStoreEntry(params);
  // The remembered key is checked a second time since it may have been forgotten during the
  // request. A reply without data ends in the same error.
  if (!entry.data || !state_.rememberedMasterKey) fail(ErrorCode::DECRYPTION_FAILED);
  // Opened on a copy, so the one in the state stays locked throughout.
  StoredMasterKey remembered = *state_.rememberedMasterKey;
  remembered.unlock(entry.data->view());
  SecretBytes masterKey = remembered.getData();
  remembered.lock();
  co_await unlockWithMasterKey(std::move(masterKey));
}

}  // namespace qv
