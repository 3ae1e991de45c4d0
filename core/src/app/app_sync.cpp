// The App's synchronisation: account, organizations and vaults brought in step with the server, with a
// per-vault queue (one running, one waiting) and re-encryption for exactly the vault's accessors.

#include <algorithm>
#include <set>

#include "app_support.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/encoding/translate.hpp"

namespace qv {
namespace {

constexpr std::string_view kGrantedButNotShared =
    "You have been granted access to this vault, but before you can see its contents somebody else with "
    "access to it "
    "has to log into their account first. Once you have full access, this warning will disappear "
    "automatically.";
constexpr std::string_view kNoLongerAccessible =
    "This vault could not be synchronized because you no longer have access to it.";
constexpr std::string_view kOrgOutdated =
    "Local changes to this vault could not be synchronized because there was a problem retrieving "
    "information for "
    "this vault's organization. If this problem persists please contact customer support!";
constexpr std::string_view kNoWritePermission =
    "Syncing local changes failed because you don't have write permissions for this vault.";

Err errFrom(std::exception_ptr failure) {
  return Err::from(failure);
}

std::vector<AccessorSubject> subjectsOf(const std::vector<const OrgMember*>& members) {
  std::vector<AccessorSubject> out;
  out.reserve(members.size());
  for (const OrgMember* member : members) out.push_back(member->subject());
  return out;
}

// Whether the vault's accessors differ from the subjects it should be encrypted for.
bool accessorsChanged(const Vault& vault, const std::vector<AccessorSubject>& subjects) {
  if (vault.accessors.size() != subjects.size()) return true;
  for (const AccessorSubject& subject : subjects) {
    const bool found = std::any_of(vault.accessors.begin(), vault.accessors.end(), [&](const Accessor& a) {
      return a.id == subject.id && a.publicKey && *a.publicKey == subject.publicKey;
    });
    if (!found) return true;
  }
  return false;
}

}  // namespace

struct App::SyncSlot {
  SyncSlot(boost::asio::any_io_executor executor, bool keepVault)
      : done(std::make_shared<Completion<std::optional<Vault>>>(std::move(executor))), keep(keepVault) {}
  std::shared_ptr<Completion<std::optional<Vault>>> done;
  // Whether the sync answers with the vault; otherwise with nothing, and no copy of the vault is made.
  bool keep;
};

Err App::vaultAccessError(const Vault& vault, const Err& failure) const {
  if (!failure.is(ErrorCode::MISSING_ACCESS)) return failure;
  const Org* org = vault.org ? getOrg(vault.org->id) : nullptr;
  const bool granted = org != nullptr && state_.account && org->canRead(vault.id, *state_.account);
  return Err(ErrorCode::MISSING_ACCESS, translate(granted ? kGrantedButNotShared : kNoLongerAccessible));
}

void App::recordVaultError(std::string_view id, Err error) {
  if (Vault* vault = findVault(id)) {
    vault->error = std::move(error);
    publish();
  }
}

void App::refreshSyncing() {
  const bool syncing = !runningSyncs_.empty();
  if (state_.syncing != syncing) setState([syncing](AppState& s) { s.syncing = syncing; });
}

Task<void> App::synchronize() {
  setState([](AppState& s) { s.syncing = true; });
  std::exception_ptr failure;
  try {
    // What comes from the server is written with the rest at the end: a sync cut short fetches it again.
    state_.authInfo = co_await api_.getAuthInfo();
    co_await receiveAccount();
    co_await fetchOrgs();
    co_await autoHandleInvites();
    co_await syncVaults();
    // One write of the state holds the synchronised vaults and the time of this sync.
    state_.stats.lastSync = Timestamp::now();
    co_await save();
  } catch (...) {
    failure = std::current_exception();
  }
  state_.syncing = !runningSyncs_.empty();
  publish();
  if (failure) std::rethrow_exception(failure);
}

Task<void> App::syncVaults() {
  if (!state_.account) co_return;
  std::vector<Task<std::optional<Vault>>> started;
  std::vector<std::shared_ptr<Completion<std::monostate>>> running;
  auto launch = [&](std::string id, std::optional<std::string> revision) {
    auto task = [](App* app, std::string vaultId, std::optional<std::string> rev) -> Task<void> {
      co_await app->syncVaultQuietly(std::move(vaultId), std::move(rev));
    };
    running.push_back(detail::start(executor_, task(this, std::move(id), std::move(revision))));
  };
  std::set<std::string> keep;
  const Account& account = *state_.account;
  keep.insert(account.mainVault.id);
  launch(account.mainVault.id, account.mainVault.revision);
  for (const Org& org : state_.orgs) {
    for (const OrgVaultEntry& entry : org.getVaultsForMember(account)) {
      launch(entry.id, entry.revision);
    }
  }
  // Vaults the account may no longer read leave the state.
  const std::string mainId = account.mainVault.id;
  std::erase_if(state_.vaults, [&](const Vault& vault) {
    if (vault.id == mainId) return false;
    if (!vault.org) return true;
    const Org* org = getOrg(vault.org->id);
    if (org == nullptr) return true;
    const bool listed = std::any_of(org->vaults.begin(), org->vaults.end(),
                                    [&](const OrgVaultEntry& e) { return e.id == vault.id; });
    return !listed || !state_.account || !org->canRead(vault.id, *state_.account);
  });
  publish();
  std::exception_ptr first;
  for (auto& done : running) {
    try {
      co_await done->wait();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

Task<std::optional<Vault>> App::syncVault(std::string id, std::optional<std::string> revision) {
  co_return co_await queueSync(std::move(id), std::move(revision), true);
}

Task<void> App::syncVaultQuietly(std::string id, std::optional<std::string> revision) {
  (void)co_await queueSync(std::move(id), std::move(revision), false);
}

Task<std::optional<Vault>> App::settle(std::string id, std::shared_ptr<SyncSlot> slot, bool keep) {
  auto done = slot->done;
  std::optional<Vault> result = co_await waitFor(done);
  // A sync started by a caller that did not keep its vault answers with the state's copy.
  if (keep && !slot->keep) {
    const Vault* current = getVault(id);
    co_return current != nullptr ? std::optional<Vault>(clone(*current)) : std::nullopt;
  }
  co_return result;
}

Task<std::optional<Vault>> App::queueSync(std::string id, std::optional<std::string> revision, bool keep) {
  if (auto queued = queuedSyncs_.find(id); queued != queuedSyncs_.end()) {
    // Not yet started: it keeps its vault when any of its callers wants it.
    queued->second->keep = queued->second->keep || keep;
    auto slot = queued->second;
    co_return co_await settle(std::move(id), std::move(slot), keep);
  }
  if (auto running = runningSyncs_.find(id); running != runningSyncs_.end()) {
    auto slot = std::make_shared<SyncSlot>(executor_, keep);
    queuedSyncs_[id] = slot;
    auto runningSlot = running->second;
    boost::asio::co_spawn(executor_, runQueued(id, revision, runningSlot, slot), boost::asio::detached);
    co_return co_await settle(std::move(id), std::move(slot), keep);
  }
  auto slot = std::make_shared<SyncSlot>(executor_, keep);
  runningSyncs_[id] = slot;
  setState([](AppState& s) { s.syncing = true; });
  boost::asio::co_spawn(executor_, runSync(id, std::move(revision), slot), boost::asio::detached);
  co_return co_await settle(std::move(id), std::move(slot), keep);
}

Task<void> App::runQueued(std::string id, std::optional<std::string> revision, std::shared_ptr<SyncSlot> running,
                          std::shared_ptr<SyncSlot> slot) {
  try {
    (void)co_await running->done->wait();
  } catch (...) {
  }
  if (auto it = queuedSyncs_.find(id); it != queuedSyncs_.end() && it->second == slot) queuedSyncs_.erase(it);
  std::exception_ptr failure;
  std::optional<Vault> result;
  try {
    result = co_await queueSync(id, std::move(revision), slot->keep);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    slot->done->reject(failure);
  else
    slot->done->resolve(std::move(result));
}

Task<void> App::runSync(std::string id, std::optional<std::string> revision, std::shared_ptr<SyncSlot> slot) {
  std::exception_ptr failure;
  std::optional<Vault> result;
  try {
    result = co_await syncVaultBody(id, std::move(revision), slot->keep);
  } catch (...) {
    failure = std::current_exception();
  }
  if (auto it = runningSyncs_.find(id); it != runningSyncs_.end() && it->second == slot)
    runningSyncs_.erase(it);
  refreshSyncing();
  if (failure)
    slot->done->reject(failure);
  else
    slot->done->resolve(std::move(result));
}

Task<std::optional<Vault>> App::syncVaultBody(std::string id, std::optional<std::string> revision, bool keep) {
  // A local copy that is current goes up without fetching the vault: one whose revision is the server's,
  // and one with changes of its own when no revision is known. When the server's copy changed meanwhile
  // the upload is refused as outdated, and only then is the vault fetched and merged (`updateVault`
  // does that). Downloading, opening and merging a whole vault that did not change there, only to upload
  // it again, would cost the vault's size twice over.
  const Vault* local = getVault(id);
  const bool current = local != nullptr && state_.account && !state_.account->locked() && !local->error &&
                       (revision ? local->revision == *revision
                                 : !local->revision.empty() && local->items.hasChanges());
  if (current) co_return co_await updateVaultKeeping(id, 0, keep);
  std::optional<Vault> fetched = co_await fetchVault(id, std::move(revision));
  if (fetched && !fetched->error) co_return co_await updateVaultKeeping(id, 0, keep);
  co_return fetched;
}

Task<void> App::syncComplete() {
  while (!runningSyncs_.empty() || !queuedSyncs_.empty()) {
    std::vector<std::shared_ptr<Completion<std::optional<Vault>>>> pending;
    for (const auto& [id, slot] : runningSyncs_) pending.push_back(slot->done);
    for (const auto& [id, slot] : queuedSyncs_) pending.push_back(slot->done);
    for (auto& done : pending) {
      try {
        (void)co_await done->wait();
      } catch (...) {
      }
    }
  }
}

Task<std::optional<Vault>> App::fetchVault(std::string id, std::optional<std::string> revision) {
  if (!state_.account || state_.account->locked()) co_return std::nullopt;
  if (const Vault* local = getVault(id); local && revision && local->revision == *revision && !local->error)
    co_return clone(*local);

  std::optional<Vault> received;
  std::optional<Err> fetchFailure;
  try {
    received = co_await api_.getVault(id);
  } catch (...) {
    fetchFailure = errFrom(std::current_exception());
  }
  if (fetchFailure) {
    if (getVault(id) && !fetchFailure->is(ErrorCode::FAILED_CONNECTION)) recordVaultError(id, *fetchFailure);
    co_return std::nullopt;
  }
  if (!state_.account || state_.account->locked()) co_return std::nullopt;
  const Account account = clone(*state_.account);

  std::optional<Err> openFailure;
  try {
    co_await received->unlockAsync(account);
  } catch (...) {
    openFailure = errFrom(std::current_exception());
  }
  if (openFailure) {
    Vault failed = getVault(id) ? clone(*getVault(id)) : std::move(*received);
    failed.error = vaultAccessError(failed, *openFailure);
    putVault(clone(failed));
    co_return failed;
  }

  Vault result = std::move(*received);
  if (const Vault* current = getVault(id)) {
    std::optional<Err> mergeFailure;
    bool opened = false;
    try {
      Vault local = clone(*current);
      if (local.locked()) co_await local.unlockAsync(account);
      opened = true;
      // A server copy of the revision this copy last synchronised holds no item this copy did not start
      // from: every local change simply stands (a merge could not tell, for example, a file removed here
      // from one added there). Its organization details and keys are still the server's.
      if (local.revision.empty() || local.revision != result.revision)
        state_.syncConflicts += local.merge(result);
      else
        local.adoptFrom(result);
      result = std::move(local);
    } catch (...) {
      mergeFailure = errFrom(std::current_exception());
    }
    // A local copy that opens but cannot be merged stays, with the failure, when it holds unsynchronised
    // changes. One this account cannot open at all (its access came later, or its keys changed) holds
    // nothing that could ever be sent, and gives way to the server's.
    if (mergeFailure && opened) {
      const Vault* still = getVault(id);
      if (still != nullptr && (still->locked() || still->items.hasChanges())) {
        recordVaultError(id, *mergeFailure);
        co_return clone(*getVault(id));
      }
    }
  }

  // Favourites of the earlier kind move from the item to the account.
  if (state_.account) {
    std::vector<VaultItem> moved;
    for (const VaultItem& item : result.items) {
      if (std::find(item.favorited.begin(), item.favorited.end(), state_.account->id) !=
          item.favorited.end()) {
        VaultItem changed = item;
        std::erase(changed.favorited, state_.account->id);
        state_.account->toggleFavorite(item.id, true);
        moved.push_back(std::move(changed));
      }
    }
    for (VaultItem& item : moved) result.items.update(std::move(item));
  }

  result.error.reset();
  co_await saveVault(clone(result));
  co_return result;
}

Task<std::optional<Vault>> App::updateVault(std::string id, int attempt) {
  co_return co_await updateVaultKeeping(std::move(id), attempt, true);
}

Task<std::optional<Vault>> App::updateVaultKeeping(std::string id, int attempt, bool keep) {
  // A refusal as outdated fetches the vault, merges and uploads afresh after a pause, a bounded number
  // of times; then the vault carries the refusal.
  for (;; ++attempt) {
    VaultUpload outcome = co_await uploadVault(id, attempt, keep);
    if (!outcome.retry) co_return std::move(outcome.vault);
    co_await detail::backoff(executor_, attempt);
  }
}

namespace {

// A copy of a vault without its items and their data: its details and key.
Vault withoutItems(Vault& vault) {
  std::optional<Bytes> data = std::move(vault.encryptedData);
  vault.encryptedData.reset();
  Vault copy;
  try {
    copy.fromRaw(vault.toRaw());
  } catch (...) {
    vault.encryptedData = std::move(data);
    throw;
  }
  vault.encryptedData = std::move(data);
  vault.BaseContainer::copyTransientTo(copy);  // the key
  copy.error = vault.error;
  return copy;
}

// Whether the server's answer to an upload holds exactly the data and keys that went up.
bool storedAsSent(const Vault& returned, const Vault& sent) {
  if (returned.id != sent.id || returned.encryptedData != sent.encryptedData ||
      returned.accessors.size() != sent.accessors.size())
    return false;
  if (returned.encryptionParams.toRaw() != sent.encryptionParams.toRaw() ||
      returned.keyParams.toRaw() != sent.keyParams.toRaw())
    return false;
  for (std::size_t i = 0; i < sent.accessors.size(); ++i) {
    const Accessor& a = returned.accessors[i];
    const Accessor& b = sent.accessors[i];
    if (a.id != b.id || a.encryptedKey != b.encryptedKey || a.publicKey != b.publicKey) return false;
  }
  return true;
}

}  // namespace

Task<App::VaultUpload> App::uploadVault(std::string id, int attempt, bool keep) {
  const bool lastAttempt = attempt + 1 >= detail::kMaxRevisionRetries;
  if (!state_.account) throw Failure("need to be logged in to update vault!");
  if (state_.account->locked()) throw Failure("Account needs to be unlocked to update vault!");
  const Vault* localCopy = getVault(id);
  if (localCopy == nullptr) co_return VaultUpload{};
  std::optional<Org> org;
  if (localCopy->org) {
    if (const Org* found = getOrg(localCopy->org->id)) org = clone(*found);
  }
  const Account account = clone(*state_.account);
  std::vector<AccessorSubject> subjects;
  if (org)
    subjects = subjectsOf(org->getAccessors(id));
  else
    subjects.push_back(account.subject());
  // Without a caller that wants the vault back, an open vault is sent straight from the state's items:
  // this copy holds everything but the items (a second copy of every item would double the memory of
  // a large upload). With nothing to send, no copy is made at all.
  const bool lean = !keep && !localCopy->locked();
  if (lean && ((org && org->isSuspended(account)) ||
               (!localCopy->items.hasChanges() && !accessorsChanged(*localCopy, subjects))))
    co_return VaultUpload{};
  Vault vault = lean ? withoutItems(*findVault(id)) : clone(*localCopy);

  if (vault.locked()) {
    std::optional<Err> openFailure;
    try {
      co_await vault.unlockAsync(account);
    } catch (...) {
      openFailure = errFrom(std::current_exception());
    }
    if (openFailure) {
      const Err error = vaultAccessError(vault, *openFailure);
      recordVaultError(id, error);
      vault.error = error;
      co_return VaultUpload{std::move(vault)};
    }
  }

  const bool changed = accessorsChanged(vault, subjects);
  const VaultItemCollection& items = lean ? findVault(id)->items : vault.items;
  if ((org && org->isSuspended(account)) || (!items.hasChanges() && !changed))
    co_return VaultUpload{std::move(vault)};
  if (org && !org->canWrite(id, account)) {
    if (Vault* local = findVault(id)) {
      local->items.clearChanges();
      co_return VaultUpload{clone(*local)};
    }
    co_return VaultUpload{std::move(vault)};
  }

  // The vault goes up as this copy, without change records; what they were (with digests of the items
  // they name) is kept aside, to tell afterwards which local changes the upload carried.
  const SentChanges sent(items);
  const std::uint64_t sealedStamp = items.contentStamp();
  Vault copy = std::move(vault);
  copy.items.clearChanges();
  if (lean)
    co_await sealItems(items, copy, false);  // the items are written before anything is awaited
  else
    co_await copy.commitAsync();

  if (copy.org) {
    const Org* current = getOrg(copy.org->id);
    if (current == nullptr || current->revision != copy.org->revision) {
      if (lastAttempt) {
        recordVaultError(id, Err(ErrorCode::OUTDATED_REVISION, translate(kOrgOutdated)));
        co_return VaultUpload{};
      }
      (void)co_await fetchOrg(copy.org->id);
      (void)co_await fetchVault(id);
      co_return VaultUpload{std::nullopt, true};
    }
  }

  std::optional<Err> rekeyFailure;
  try {
    if (org) {
      if (!org->canWrite(id, account))
        throw Err(ErrorCode::INSUFFICIENT_PERMISSIONS, translate(kNoWritePermission));
      const std::vector<const OrgMember*> accessors = org->getAccessors(id);
      account.verifyOrg(*org);
      org->verifyAll(accessors);
      co_await copy.updateAccessorsAsync(subjectsOf(accessors));
    } else {
      std::vector<AccessorSubject> self{account.subject()};
      co_await copy.updateAccessorsAsync(std::move(self));
    }
  } catch (...) {
    rekeyFailure = errFrom(std::current_exception());
  }
  if (rekeyFailure) {
    recordVaultError(id, *rekeyFailure);
    co_return VaultUpload{};
  }

  std::optional<Vault> returned;
  std::optional<Err> uploadFailure;
  bool tookAsSent = false;
  try {
    returned = co_await api_.updateVault(copy);
    const Vault* target = getVault(id);
    // A lean copy has no items to stand for the answer's: only the state's own vault, open, can take
    // such an answer without reading it.
    const bool canAdopt = !lean || (target != nullptr && !target->locked() && !state_.locked());
    if (canAdopt && storedAsSent(*returned, copy)) {
      // The server keeps what it was sent and adds its own details: the copy that went up already holds
      // the items and the key, so the answer is not opened and read again.
      copy.name = std::move(returned->name);
      copy.owner = std::move(returned->owner);
      copy.org = std::move(returned->org);
      copy.created = returned->created;
      copy.updated = returned->updated;
      copy.revision = std::move(returned->revision);
      returned = std::move(copy);
      tookAsSent = true;
    } else {
      co_await returned->unlockAsync(account);
    }
  } catch (...) {
    uploadFailure = errFrom(std::current_exception());
  }
  if (uploadFailure) {
    if (uploadFailure->is(ErrorCode::OUTDATED_REVISION) && !lastAttempt) {
      (void)co_await fetchVault(id);
      co_return VaultUpload{std::nullopt, true};
    }
    if (!uploadFailure->is(ErrorCode::FAILED_CONNECTION)) recordVaultError(id, *uploadFailure);
    co_return VaultUpload{std::move(copy)};
  }

  // The state takes the revision the server gave.
  auto recordRevision = [this, &id](const std::optional<OrgRef>& vaultOrg, const std::string& revision) {
    if (vaultOrg) {
      if (Org* stateOrg = findOrg(vaultOrg->id)) {
        stateOrg->revision = vaultOrg->revision;
        for (OrgVaultEntry& entry : stateOrg->vaults)
          if (entry.id == id) entry.revision = revision;
      }
      if (state_.account) {
        for (OrgRef& ref : state_.account->orgs)
          if (ref.id == vaultOrg->id) ref.revision = vaultOrg->revision;
      }
    } else if (state_.account) {
      state_.account->mainVault.revision = revision;
    }
  };

  // Changes made during the upload stay recorded for the next round.
  if (Vault* target = findVault(id); target != nullptr && !target->locked() && !state_.locked()) {
    // The state's vault takes the answer where it is, with nothing awaited in between: no copy of a
    // large vault is made, and the answer's items are let go before the state is committed and saved.
    // A lean answer holds what was sent from these very items, and no items of its own: merging it
    // would change no item, and only its keys and details are taken.
    const bool unchangedSinceSent = lean && tookAsSent && target->items.contentStamp() == sealedStamp;
    target->items.clearChangesSentIn(sent);
    if (lean && tookAsSent) {
      // The data are handed over, not copied: the vault's size is not held a third time.
      std::optional<Bytes> data = std::move(returned->encryptedData);
      returned->encryptedData.reset();
      target->adoptFrom(*returned);
      target->encryptedData = std::move(data);
    } else {
      state_.syncConflicts += target->merge(*returned);
    }
    target->error.reset();
    const std::optional<OrgRef> vaultOrg = returned->org;
    const std::string revision = returned->revision;
    returned.reset();
    recordRevision(vaultOrg, revision);
    if (unchangedSinceSent && !target->items.hasChanges()) {
      // The items are those that went up, without change records: the data sent (now the vault's) are
      // their text under the vault's new key, and need not be sealed again.
      publish();
      co_await save();
    } else {
      co_await commitInPlace(id);
    }
    if (!keep) co_return VaultUpload{};
    const Vault* now = getVault(id);
    co_return VaultUpload{now != nullptr ? std::optional<Vault>(clone(*now)) : std::nullopt};
  }
  if (lean && tookAsSent) {
    // Not reached while nothing is awaited between the answer and here; should that change, the answer
    // is read after all rather than merged without items.
    returned->lock();
    co_await returned->unlockAsync(account);
  }
  Vault local = getVault(id) ? clone(*getVault(id)) : clone(*returned);
  if (local.locked()) co_await local.unlockAsync(account);
  local.items.clearChangesSentIn(sent);
  state_.syncConflicts += local.merge(*returned);
  local.error.reset();
  co_await local.commitAsync();
  if (!keep) {
    putVault(std::move(local));
  } else {
    putVault(clone(local));
  }
  recordRevision(returned->org, returned->revision);
  publish();
  co_await save();
  if (!keep) co_return VaultUpload{};
  co_return VaultUpload{std::move(local)};
}

Task<void> App::saveVault(Vault vault) {
  co_await vault.commitAsync();
  putVault(std::move(vault));
  co_await save();
}

Task<void> App::commitInPlace(std::string id) {
  Vault* vault = findVault(id);
  if (vault == nullptr) co_return;
  // The items are encrypted by a container that has only the vault's key and parameters: nothing as
  // large as the collection is copied, and the state's vault is neither replaced nor moved (what is
  // derived from its items is brought up to date from the items that changed). The plaintext is wiped
  // before the state is saved.
  const std::uint64_t stamp = vault->items.contentStamp();
  const std::uint64_t sequence = ++commitSequence_[id];
  SimpleContainer sealed;
  vault->BaseContainer::copyTransientTo(sealed);  // the key only
  sealed.encryptionParams = vault->encryptionParams;
  co_await sealItems(vault->items, sealed);
  // Items changed meanwhile are committed by the change that made them; this ciphertext would be older.
  // A vault locked meanwhile lost its items, so the newest ciphertext started before the lock is all
  // that holds the last edits: it is kept.
  Vault* target = findVault(id);
  // Nor is it kept when the vault took a new key meanwhile (an upload rekeys it): the text sealed here
  // would not open with the vault's key.
  const bool sameKey = target != nullptr && target->holdsSameKeyAs(sealed);
  const bool current = target != nullptr && target->items.contentStamp() == stamp && sameKey;
  const bool newestBeforeLock = target != nullptr && target->locked() && commitSequence_[id] == sequence;
  if (current || newestBeforeLock) {
    target->encryptionParams = sealed.encryptionParams;
    target->encryptedData = std::move(sealed.encryptedData);
    publish();
  }
  co_await save();
}

Task<void> App::fetchOrgs() {
  if (!state_.account) co_return;
  std::vector<Task<void>> work;
  for (const OrgRef& ref : state_.account->orgs) {
    auto task = [](App* app, std::string id, std::string revision) -> Task<void> {
      try {
        (void)co_await app->fetchOrg(std::move(id), std::move(revision));
      } catch (...) {
      }
    };
    work.push_back(task(this, ref.id, ref.revision));
  }
  co_await detail::all(executor_, std::move(work));
  if (!state_.account) co_return;
  std::erase_if(state_.orgs, [&](const Org& org) {
    return std::none_of(state_.account->orgs.begin(), state_.account->orgs.end(),
                        [&](const OrgRef& ref) { return ref.id == org.id; });
  });
  publish();
}

Task<Org> App::fetchOrg(std::string id, std::optional<std::string> revision) {
  if (const Org* local = getOrg(id); local && revision && local->revision == *revision && local->publicKey)
    co_return clone(*local);
  Org org = co_await api_.getOrg(id);
  if (const Org* local = getOrg(id); local && org.minMemberUpdated < local->minMemberUpdated)
    throw Err(ErrorCode::VERIFICATION_ERROR, "'minMemberUpdated' property may not decrease!");

  if (state_.account && !state_.account->locked() && org.isOwner(*state_.account) && !org.publicKey) {
    const Account account = clone(*state_.account);
    co_await org.initializeAsync(account);
    org = co_await api_.updateOrg(org);
  }
  if (state_.account && !state_.account->locked() && org.isOwner(*state_.account) &&
      org.isSuspended(*state_.account)) {
    const Account account = clone(*state_.account);
    // Only a key this account signed before is signed again: keys the server put in their place (and
    // wrapped for this account's public key, which anyone can do) are never adopted.
    account.verifyOrg(org);
    co_await org.unlockAsync(account);
    const Bytes signature = account.signOrg(org.id, *org.publicKey);
    org.addOrUpdateMember(account.id, account.name, account.email, account.publicKey, signature,
                          OrgRole::Owner, OrgMemberStatus::Active);
    org = co_await api_.updateOrg(org);
  }
  putOrg(clone(org));
  co_await save();
  co_return org;
}

}  // namespace qv

namespace qv {

void App::startAutoSync() {
  autoSync_.cancel();
  const auto delay = static_cast<std::int64_t>(state_.settings.syncInterval * 60 * 1000);
  autoSync_ = scheduler_->schedule(std::max<std::int64_t>(delay, 1000), [this] {
    if (state_.sessionExpired) return;
    if (state_.loggedIn() && !state_.locked()) {
      auto round = [](App* app) -> Task<void> {
        std::exception_ptr failure;
        try {
          co_await app->synchronize();
        } catch (...) {
          failure = std::current_exception();
        }
        app->reportFailure(failure);
        app->startAutoSync();
      };
      runInBackground(round(this));
    } else {
      startAutoSync();
    }
  });
}

void App::stopAutoSync() {
  autoSync_.cancel();
}

}  // namespace qv
