#pragma once
// One client device for the end-to-end tests: an App with its own store on its own event loop, talking
// to a real server, plus the steps the scenarios repeat (sign-up and login with the mailed code,
// organization membership, item names).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>

#include "quorvane/app/app.hpp"
#include "quorvane/host/ajax_sender.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::e2e {

/// Key derivations of records the test devices create use this few iterations, so scenarios stay fast.
inline constexpr std::int64_t kTestIterations = 1000;

/// One call that went to the server.
struct SentCall {
  /// The operation's name.
  std::string method;
  /// Why it failed: the server's refusal or the transport failure; absent on success.
  std::optional<ErrorCode> error;
};

/// Passes requests on to the server over HTTP and records every call, so a scenario can tell what the
/// App sent and what the server answered.
class RecordingSender final : public Sender {
 public:
  explicit RecordingSender(std::string endpoint) : inner_(std::move(endpoint)) {}
  [[nodiscard]] Task<Response> send(const Request& request,
                                    std::shared_ptr<RequestProgress> progress = nullptr) override;

  /// How many calls of the method were sent, counting only those that ended with `error` when given.
  [[nodiscard]] std::size_t count(std::string_view method,
                                  std::optional<ErrorCode> error = std::nullopt) const;
  /// The calls so far, one a line ("method" or "method: error"), for failure messages.
  [[nodiscard]] std::string log() const;
  /// Forgets the calls recorded so far.
  void clear() { calls_.clear(); }

  /// Changes answers before the App sees them, as a hostile server can (which holds the session key and
  /// signs what it changed); none when empty.
  std::function<void(const Request&, Response&)> tamper;

 private:
  AjaxSender inner_;
  std::vector<SentCall> calls_;
};

/// Where a device keeps its state; an in-memory store when absent.
struct DeviceStore {
  std::shared_ptr<Storage> storage;
  std::shared_ptr<KeyProtector> keyProtector{};
  /// The audit's breach service; none (as a client without one) when absent.
  std::shared_ptr<BreachService> breachService{};
  /// The fewest key-derivation iterations a login accepts; the test iterations when absent.
  std::optional<std::int64_t> minLoginIterations{};
};

/// One client device.
class Device {
 public:
  /// A device for `email` whose App has loaded its state from the store.
  Device(const ServerProcess& server, std::string email, DeviceStore store = {});
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  /// Runs an App operation to its end, and everything it started in the background after it.
  template <class T>
  T run(Task<T> task) {
    std::optional<T> result;
    auto wrapper = [](Task<T> inner, std::optional<T>& out) -> Task<void> {
      out = co_await std::move(inner);
    };
    run(wrapper(std::move(task), result));
    return std::move(*result);
  }
  void run(Task<void> task);

  /// Proves the address with the newest mailed code; returns the verified request.
  AuthRequestResult verify(AuthPurpose purpose = AuthPurpose::Login);
  /// Creates the account (ends logged in and unlocked).
  void signup(const std::string& password, const std::string& name = "Tester");
  /// Logs in an existing account.
  void login(const std::string& password);
  /// Synchronises everything.
  void sync() { run(app->synchronize()); }

  /// The account's private vault (throws without one).
  [[nodiscard]] const Vault& mainVault() const;
  /// The names of a vault's items, sorted; empty when the vault is not in the state.
  [[nodiscard]] std::vector<std::string> itemNames(const std::string& vaultId) const;
  /// The first item of a vault with that name (throws without one).
  [[nodiscard]] const VaultItem& itemNamed(const std::string& vaultId, const std::string& name) const;
  /// A member of an organization of this device's state (null when absent).
  [[nodiscard]] const OrgMember* member(const std::string& orgId, const std::string& email) const;
  /// The confirmation code of the pending invitation for an address, read as the owner does (the
  /// organization opened with the account, the invitation with the invitations key).
  [[nodiscard]] std::string inviteCode(const std::string& orgId, const std::string& email);

  std::string email;
  std::shared_ptr<OutboxPrompt> prompt;
  std::shared_ptr<RecordingSender> sender;
  boost::asio::io_context loop;
  /// Declared after the loop, so it goes before the loop does.
  std::unique_ptr<App> app;
};

/// A fresh server in a temporary directory for every test.
struct ServerFixture : ::testing::Test {
  test::TempDir dir;
  ServerProcess server{QV_SERVER_BINARY, dir.path()};
};

/// Brings `member` into the owner's organization: invitation, acceptance with the right code and
/// confirmation; the owner's state ends with the active member.
void join(Device& owner, Device& member, const std::string& orgId);

}  // namespace qv::e2e
