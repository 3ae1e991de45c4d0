// The App's state mechanics: loading, saving, publication and the read-only values.

#include "quorvane/app/app.hpp"

#include <algorithm>

#include "item_index.hpp"
#include "quorvane/app/platform.hpp"
#include "quorvane/crypto/util.hpp"

namespace qv {
namespace {

// Refuses every code request: a host without a prompt cannot answer second factors.
class NoPrompt final : public AuthPrompt {
 public:
  Task<std::optional<std::string>> askForCode(const AuthPromptRequest&) override { co_return std::nullopt; }
};

// A scheduler supplied by the host wins; otherwise timers run on the App's own executor.
std::shared_ptr<Scheduler> schedulerFor(const AppOptions& options, boost::asio::any_io_executor executor) {
  if (options.scheduler) return options.scheduler;
  return std::make_shared<AsioScheduler>(std::move(executor));
}

}  // namespace

// The callbacks handed to the members capture `this`, so the App must stay at one address. The
// e-mail lambdas read the account at each call, so they follow a later login or logout and give an
// empty text without an account.
App::App(boost::asio::any_io_executor executor, AppOptions options)
    : executor_(executor),
      options_(std::move(options)),
      scheduler_(schedulerFor(options_, executor)),
      api_(*this, options_.sender,
           [this](const Request& request, const Response* response, const std::optional<Err>& error) {
             onCall(request, response, error);
           }),
      auth_(
          api_,
          defaultAuthClientHalves(options_.prompt ? options_.prompt : std::make_shared<NoPrompt>(),
                                  [this] { return state_.account ? state_.account->email : std::string(); }),
          [this] { return state_.account ? state_.account->email : std::string(); }),
      loaded_(std::make_shared<Completion<std::monostate>>(executor)),
      publisher_(
          *scheduler_, [this] { deliver(); }, 1000),
      alive_(std::make_shared<bool>(true)) {
  state_.keyProtector = options_.keyProtector;
}

// Clears the shared flag first, so that whoever still holds it can see the App is gone, then
// cancels the publication and synchronisation that would call back into it.
App::~App() {
  *alive_ = false;
  publisher_.cancel();
  autoSync_.cancel();
}

Storage& App::storage() {
  return options_.storage ? *options_.storage : getPlatform().storage();
}

Task<void> App::load() {
  // Only a missing state starts afresh. One that does not decode is first moved aside (never deleted)
  // and reported; any other failure (the database, the disk, a busy file) is passed on, and nothing is
  // written over the stored state for the life of this App.
  AppState stored;
  // `stored` later replaces `state_` as a whole, so it needs the protector too, or the loaded
  // state would lose it.
  stored.keyProtector = options_.keyProtector;
  bool found = false;
  std::optional<Err> unreadable;
  try {
    co_await storage().get(stored, "app-state");
    found = true;
  } catch (const Err& e) {
    if (e.is(ErrorCode::ENCODING_ERROR) || e.is(ErrorCode::UNSUPPORTED_VERSION))
      unreadable = e;
    else if (!e.is(ErrorCode::NOT_FOUND))
      storageFailure_ = std::current_exception();
  } catch (...) {
    storageFailure_ = std::current_exception();
  }
  // Handled after the try block because `co_await` is not allowed inside a catch handler.
  if (unreadable) {
    try {
      const std::string aside = co_await storage().setAside(stored, "app-state");
      reportFailure(std::make_exception_ptr(Err(unreadable->code().value_or(ErrorCode::ENCODING_ERROR),
                                                "The stored state could not be read (" +
                                                    unreadable->message() + "); it was kept as \"" + aside +
                                                    "\" and the client starts logged out.")));
    } catch (...) {
      storageFailure_ = std::current_exception();
    }
  }
  // Waiters are released even on failure, otherwise `loaded()` would never return; `save()` then
  // finds `storageFailure_` and rethrows it instead of writing.
  if (storageFailure_) {
    loaded_->resolve(std::monostate{});
    publish();
    std::rethrow_exception(storageFailure_);
  }
  if (found) {
    // Errors reported before the load finished exist only in the old state, so they are carried
    // over.
    stored.errors = std::move(state_.errors);
    state_ = std::move(stored);
  }
  std::exception_ptr failure;
  // Writes directly to the storage: `save()` would wait for `loaded_`, which is resolved only
  // below. A failure here is held back until then and is not kept in `storageFailure_`, so later
  // saves may still succeed.
  try {
    co_await storage().save(state_);
  } catch (...) {
    failure = std::current_exception();
  }
  loaded_->resolve(std::monostate{});
  publish();
  if (failure) std::rethrow_exception(failure);
}

Task<void> App::loaded() {
  co_await waitFor(loaded_);
}

// Waits for the load, so that an early call cannot overwrite the stored state with the initial
// one.
Task<void> App::save() {
  co_await loaded();
  if (storageFailure_) std::rethrow_exception(storageFailure_);
  // The index is rebuilt from the vaults' items, so while locked the previous one stays. The
  // pointers lead into `state_.vaults` and are used up before the next suspension.
  if (!state_.locked()) {
    std::vector<const VaultItemCollection*> collections;
    collections.reserve(state_.vaults.size());
    for (const Vault& vault : state_.vaults) collections.push_back(&vault.items);
    state_.index.fromItems(collections);
  }
  co_await storage().save(state_);
}

// Takes the master key out before the state is replaced, then unlocks the new state with it. When
// reading fails, the current state stays whole, because its errors are moved only after a
// successful read.
Task<void> App::reload() {
  std::optional<SecretBytes> masterKey;
  if (state_.account && !state_.account->locked()) masterKey = state_.account->masterKey();
  AppState stored;
  stored.keyProtector = options_.keyProtector;
  try {
    co_await storage().get(stored, "app-state");
    stored.errors = std::move(state_.errors);
    state_ = std::move(stored);
  } catch (...) {
  }
  publish();
  if (masterKey && state_.account) co_await unlockWithMasterKey(std::move(*masterKey));
}

// Changes memory only and publishes; nothing reaches the storage until a save.
void App::setState(const std::function<void(AppState&)>& change) {
  change(state_);
  publish();
}

Task<void> App::setSettings(std::function<void(Settings&)> change) {
  change(state_.settings);
  co_await save();
  publish();
}

Task<void> App::setStats(std::function<void(Stats&)> change) {
  change(state_.stats);
  co_await save();
  publish();
}

Task<void> App::initDeviceInfo() {
  DeviceInfo fresh = getPlatform().getDeviceInfo();
  // An id already held is kept, so refreshing the other device details does not make this a new
  // device.
  fresh.id = state_.device.id.empty() ? uuid() : state_.device.id;
  state_.device = std::move(fresh);
  co_await loaded();
  // Repeats the check from `save()`, because the write below goes straight to the storage and must
  // not replace a state that could not be read.
  if (storageFailure_) std::rethrow_exception(storageFailure_);
  co_await storage().save(state_);
  publish();
}

void App::publish() {
  ++publications_;
  publisher_();
}

void App::deliver() {
  // A subscriber may subscribe or unsubscribe while being told: walk a snapshot.
  std::vector<std::function<void(const AppState&)>> snapshot;
  snapshot.reserve(subscribers_.size());
  // The functions are copied, so a subscriber removed during the round is still called this once,
  // and one added waits for the next.
  for (const auto& [id, fn] : subscribers_) snapshot.push_back(fn);
  for (const auto& fn : snapshot) fn(state_);
}

SubscriptionId App::subscribe(std::function<void(const AppState&)> subscriber) {
  const SubscriptionId id = nextSubscription_++;
  subscribers_.emplace(id, std::move(subscriber));
  return id;
}

void App::unsubscribe(SubscriptionId id) {
  subscribers_.erase(id);
}

void App::onCall(const Request&, const Response*, const std::optional<Err>& error) {
  // Only a failed connection counts as offline; a call that ends with another error, such as
  // NOT_FOUND, sets the client online again.
  const bool offline = error && error->is(ErrorCode::FAILED_CONNECTION);
  if (offline != state_.offline) setState([offline](AppState& s) { s.offline = offline; });
  // A refused session stops the periodic synchronisation; the local state stays for the next login.
  const bool refused =
      error && (error->is(ErrorCode::INVALID_SESSION) || error->is(ErrorCode::SESSION_EXPIRED));
  // The flag lets a burst of refused calls stop the synchronisation and publish just once.
  if (refused && state_.session && !state_.sessionExpired) {
    stopAutoSync();
    setState([](AppState& s) { s.sessionExpired = true; });
  }
}

// Sorts the state's own vector, so a pointer obtained earlier from `getOrg` may afterwards show a
// different organisation. Equal names keep their order.
const std::vector<Org>& App::orgs() {
  std::stable_sort(state_.orgs.begin(), state_.orgs.end(),
                   [](const Org& a, const Org& b) { return a.name < b.name; });
  return state_.orgs;
}

const std::vector<Vault>& App::vaults() {
  std::stable_sort(state_.vaults.begin(), state_.vaults.end(),
                   [](const Vault& a, const Vault& b) { return a.label() < b.label(); });
  return state_.vaults;
}

const Vault* App::mainVault() const {
  if (!state_.account) return nullptr;
  return getVault(state_.account->mainVault.id);
}

// The pointer leads into `state_.vaults`; adding, sorting or reloading vaults can invalidate it or
// change what it shows, so look the id up again after a suspension.
const Vault* App::getVault(std::string_view id) const {
  for (const Vault& vault : state_.vaults)
    if (vault.id == id) return &vault;
  return nullptr;
}

const Org* App::getOrg(std::string_view id) const {
  for (const Org& org : state_.orgs)
    if (org.id == id) return &org;
  return nullptr;
}

// The cast removes only the const added by `as_const`; the App itself is not const here.
Vault* App::findVault(std::string_view id) {
  return const_cast<Vault*>(std::as_const(*this).getVault(id));
}

Org* App::findOrg(std::string_view id) {
  return const_cast<Org*>(std::as_const(*this).getOrg(id));
}

void App::putVault(Vault vault) {
  // Work that began before a lock (a synchronisation) brings nothing decrypted back into a locked state.
  if (state_.locked()) vault.lock();
  // A known id is replaced in place, so no duplicate arises; a new one is appended, which may move
  // all vaults in memory.
  if (Vault* existing = findVault(vault.id))
    *existing = std::move(vault);
  else
    state_.vaults.push_back(std::move(vault));
  publish();
}

void App::putOrg(Org org) {
  if (state_.locked()) org.lock();
  if (Org* existing = findOrg(org.id))
    *existing = std::move(org);
  else
    state_.orgs.push_back(std::move(org));
  publish();
}

// The iteration count comes from the App's options, replacing whatever `Auth` starts with.
Auth App::newAuth(const std::string& email) const {
  Auth auth(email);
  auth.keyParams.iterations = options_.kdfIterations;
  return auth;
}

}  // namespace qv
