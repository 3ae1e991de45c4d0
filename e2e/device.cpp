/*
 * Drives a client App from plain synchronous test code: each operation is a coroutine that run
 * spawns on the device's own loop and pumps until it and its background work have finished. The
 * App's requests pass through a RecordingSender, which notes the outcome of each before the App
 * sees the answer, so a scenario can count refusals and retries. Signing up and logging in both
 * start with verify, whose token the following App call takes. Two devices share no loop, so in
 * join only the one being run makes progress, and each learns of the other's steps through the
 * server.
 */
#include "device.hpp"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>

namespace qv::e2e {

Task<Response> RecordingSender::send(const Request& request, std::shared_ptr<RequestProgress> progress) {
  SentCall call{request.method, std::nullopt};
  std::optional<Response> response;
  std::exception_ptr failure;
  // The exception is held instead of passing straight through, so that a failed call is recorded
  // too before the App hears of it.
  try {
    response = co_await inner_.send(request, std::move(progress));
  } catch (...) {
    failure = std::current_exception();
  }
  // A call fails in two ways: the transport throws, or an answer arrives that carries an error. A
  // wire code without an ErrorCode of its own is recorded as SERVER_ERROR.
  if (failure)
    call.error = Err::from(failure).code();
  else if (response->error)
    call.error = errorCodeFromWire(response->error->code).value_or(ErrorCode::SERVER_ERROR);
  calls_.push_back(std::move(call));
  if (failure) std::rethrow_exception(failure);
  // Runs after the recording, so the log keeps what the server really answered. A transport
  // failure has already left by now, so response holds a value.
  if (tamper) tamper(request, *response);
  co_return std::move(*response);
}

std::size_t RecordingSender::count(std::string_view method, std::optional<ErrorCode> error) const {
  // A successful call holds no error and so matches no given one. After a refused and an accepted
  // updateVault, the plain count is 2 and the count for OUTDATED_REVISION is 1.
  return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const SentCall& call) {
    return call.method == method && (!error || call.error == error);
  }));
}

std::string RecordingSender::log() const {
  std::string text;
  for (const SentCall& call : calls_) {
    text += call.method;
    if (call.error) text += ": " + std::string(wireText(*call.error));
    text += "\n";
  }
  return text;
}

Device::Device(const ServerProcess& server, std::string email, DeviceStore store)
    : email(std::move(email)),
      prompt(std::make_shared<OutboxPrompt>(server)),
      sender(std::make_shared<RecordingSender>(server.endpoint())) {
  AppOptions options;
  options.sender = sender;
  options.prompt = prompt;
  // Two devices given the same storage, one after the other, act as one client that was restarted.
  options.storage = store.storage ? store.storage : std::make_shared<MemoryStorage>();
  options.keyProtector = store.keyProtector;
  options.breachService = store.breachService;
  options.kdfIterations = kTestIterations;
  // The floor comes down together with the iterations used for new records; a floor above 1000
  // would turn away the accounts these devices create.
  options.minLoginIterations = store.minLoginIterations.value_or(kTestIterations);
  app = std::make_unique<App>(loop.get_executor(), options);
  run(app->load());
}

void Device::run(Task<void> task) {
  std::exception_ptr failure;
  bool done = false;
  boost::asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e) {
    failure = e;
    done = true;
  });
  // A loop that ran out of work in an earlier call stays stopped, and run_one would return at once
  // without running anything, leaving the wait below spinning.
  loop.restart();
  // Transfers run on other threads: the guard keeps the loop waiting for their answers.
  auto guard = boost::asio::make_work_guard(loop);
  while (!done) loop.run_one();
  // Let what the operation started (synchronisations) finish too.
  bool idle = false;
  // The handlers write to locals of this function, so it must not return before both have fired. A
  // failure of the idle task itself is dropped; only the operation's own is reported.
  boost::asio::co_spawn(loop, app->idle(), [&](std::exception_ptr) { idle = true; });
  while (!idle) loop.run_one();
  // Thrown last, so a test that expects the error can go on using the device with the background
  // work already finished.
  if (failure) std::rethrow_exception(failure);
}

AuthRequestResult Device::verify(AuthPurpose purpose) {
  AuthRequestOptions options;
  options.purpose = purpose;
  options.email = email;
  options.authenticatorIndex = 0;
  try {
    return run(app->auth().authenticate(options));
  } catch (const Err& e) {
    // As the command line does: a session the server refused is not sent again.
    if (!e.is(ErrorCode::INVALID_SESSION) && !e.is(ErrorCode::SESSION_EXPIRED)) throw;
    // One repeat only: a second failure goes to the caller, whatever its code.
    return run(app->auth().authenticate(options));
  }
}

void Device::signup(const std::string& password, const std::string& name) {
  const AuthRequestResult verified = verify();
  // A failed ASSERT returns from this function alone; the calling test carries on unless it checks
  // for a fatal failure itself.
  ASSERT_EQ(verified.accountStatus, AccountStatus::Unregistered);
  run(app->signup(email, password, name, verified.token));
}

void Device::login(const std::string& password) {
  const AuthRequestResult verified = verify();
  ASSERT_EQ(verified.accountStatus, AccountStatus::Active);
  run(app->login(email, password, verified.token));
}

const Vault& Device::mainVault() const {
  const Vault* vault = app->mainVault();
  if (vault == nullptr) throw std::runtime_error("no main vault");
  return *vault;
}

std::vector<std::string> Device::itemNames(const std::string& vaultId) const {
  std::vector<std::string> names;
  // An unknown vault gives the same empty list as a vault without items. The names are sorted so
  // that comparisons do not depend on the order of storage.
  if (const Vault* vault = app->getVault(vaultId))
    for (const VaultItem& item : vault->items) names.push_back(item.name);
  std::sort(names.begin(), names.end());
  return names;
}

const VaultItem& Device::itemNamed(const std::string& vaultId, const std::string& name) const {
  if (const Vault* vault = app->getVault(vaultId))
    for (const VaultItem& item : vault->items)
      if (item.name == name) return item;
  throw std::runtime_error("no item named " + name);
}

const OrgMember* Device::member(const std::string& orgId, const std::string& address) const {
  const Org* org = app->getOrg(orgId);
  return org == nullptr ? nullptr : org->getMember(address);
}

std::string Device::inviteCode(const std::string& orgId, const std::string& address) {
  const Org* current = app->getOrg(orgId);
  if (current == nullptr || !app->state().account) throw std::runtime_error("no such organization");
  // Unlocking is done on copies, so the App's own organization and account stay as they were, and
  // nothing here depends on pointers into its state while the loop runs.
  Org org = clone(*current);
  const Account account = clone(*app->state().account);
  run(org.unlockAsync(account));
  for (Invite& invite : org.invites) {
    if (invite.email != address) continue;
    invite.unlock(org.invitesKey);
    return std::string(invite.secret().begin(), invite.secret().end());
  }
  throw std::runtime_error("no invitation for " + address);
}

void join(Device& owner, Device& member, const std::string& orgId) {
  const std::vector<Invite> invites = owner.run(owner.app->createInvites(orgId, {member.email}));
  ASSERT_EQ(invites.size(), 1u);
  const std::string code(invites[0].secret().begin(), invites[0].secret().end());
  const std::optional<Invite> received = member.run(member.app->getInvite(orgId, invites[0].id));
  ASSERT_TRUE(received.has_value());
  ASSERT_TRUE(member.run(member.app->acceptInvite(*received, code)));

  (void)owner.run(owner.app->fetchOrg(orgId));
  // Looked up after the fetch, because the acceptance happened on the member's device and the
  // owner's state learns of it only from the server.
  const Org* org = owner.app->getOrg(orgId);
  ASSERT_NE(org, nullptr);
  const auto accepted = std::find_if(org->invites.begin(), org->invites.end(),
                                     [&](const Invite& invite) { return invite.email == member.email; });
  ASSERT_TRUE(accepted != org->invites.end() && accepted->accepted());
  // The invitation found lies inside the owner's state, which the confirmation changes, so the
  // operation gets a copy of its own.
  const OrgMember confirmed = owner.run(owner.app->confirmInvite(clone(*accepted)));
  ASSERT_EQ(confirmed.status, OrgMemberStatus::Active);
}

}  // namespace qv::e2e
