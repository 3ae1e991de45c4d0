// The real program on a free loopback port, driven through the core's Client over HTTP: sign-up with an
// e-mailed code, SRP login, signed calls, revoked and expired sessions, altered answers, stale
// revisions, refused access, and a kill during a stream of writes with nothing acknowledged lost.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/host/ajax_sender.hpp"
#include "quorvane/protocol/api.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/protocol/client.hpp"
#include "server_process.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

using qv::e2e::ServerProcess;

constexpr std::int64_t kTestIterations = 1000;

/// Hands requests to another sender and changes each answer's result (an attacker on the path).
class TamperingSender final : public Sender {
 public:
  explicit TamperingSender(std::shared_ptr<Sender> inner) : inner_(std::move(inner)) {}
  Task<Response> send(const Request& request, std::shared_ptr<RequestProgress> progress) override {
    Response response = co_await inner_->send(request, std::move(progress));
    if (response.result.isObject()) response.result["name"] = "Mallory";
    co_return response;
  }

 private:
  std::shared_ptr<Sender> inner_;
};

/// One user of the real server through the core's Client.
struct ClientUser {
  ClientUser(std::string url, std::filesystem::path outbox, std::string email)
      : outbox(std::move(outbox)), email(std::move(email)), sender(std::make_shared<AjaxSender>(url)), client(state, sender) {
    state.currentDevice.id = uuid();
  }

  std::string token(AuthPurpose purpose) {
    StartAuthRequestParams start;
    start.email = email;
    start.purpose = purpose;
    const StartAuthRequestResponse started = runSync(client.startAuthRequest(start));
    if (started.requestStatus == AuthRequestStatus::Verified) return started.token;
    CompleteAuthRequestParams complete;
    complete.email = email;
    complete.id = started.id;
    complete.data["code"] = latestCode(outbox);
    (void)runSync(client.completeAuthRequest(complete));
    return started.token;
  }

  void signup() {
    CreateAccountParams params;
    params.authToken = token(AuthPurpose::Login);
    params.account.email = email;
    params.account.name = "E2E";
    params.account.keyParams.iterations = kTestIterations;
    params.account.initialize(password);
    params.auth = Auth(email);
    params.auth.keyParams.iterations = kTestIterations;
    const SecretBytes key = runSync(params.auth.getAuthKey(password));
    srp::Client srpClient;
    srpClient.initialize(key);
    params.auth.verifier = *srpClient.v();
    (void)runSync(client.createAccount(params));
    login({});
  }

  void login(std::optional<std::string> authToken) {
    state.currentSession.reset();
    StartCreateSessionParams start;
    start.email = email;
    start.authToken = std::move(authToken);
    const StartCreateSessionResponse r = runSync(client.startCreateSession(start));
    const SecretBytes key = getCryptoProvider().deriveKey(asBytes(password), r.keyParams);
    srp::Client srpClient;
    srpClient.initialize(key);
    srpClient.setB(r.B);
    CompleteCreateSessionParams complete;
    complete.srpId = r.srpId;
    complete.accountId = r.accountId;
    complete.A = *srpClient.A();
    complete.M = *srpClient.M1();
    Session session = runSync(client.completeCreateSession(complete));
    session.key = *srpClient.K();
    state.currentSession = std::move(session);
  }

  std::filesystem::path outbox;
  std::string email;
  std::string password = "pässwörd with ünïcode";
  SimpleClientState state;
  std::shared_ptr<AjaxSender> sender;
  Client client;
};

std::string codeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Err& e) {
    return e.codeText();
  }
  return "";
}

TEST(EndToEnd, SignupLoginSignedCallsAndRefusals) {
  qv::test::TempDir dir;
  ServerProcess server(QV_SERVER_BINARY, dir.path());
  ClientUser alice(server.endpoint(), dir.path() / "outbox", "alice@example.com");
  alice.signup();

  Account account = runSync(alice.client.getAccount());
  EXPECT_EQ(account.email, "alice@example.com");
  EXPECT_FALSE(account.mainVault.id.empty());
  account.unlock(alice.password);  // the stored container opens with the password
  Vault vault = runSync(alice.client.getVault(account.mainVault.id));
  EXPECT_EQ(vault.revision, account.mainVault.revision.value_or(""));

  // Stale revision.
  Account renamed = account;
  renamed.name = "Alice";
  (void)runSync(alice.client.updateAccount(renamed));
  EXPECT_EQ(codeOf([&] { (void)runSync(alice.client.updateAccount(renamed)); }), wireText(ErrorCode::OUTDATED_REVISION));

  // An answer altered on the way is refused.
  Client tampered(alice.state, std::make_shared<TamperingSender>(alice.sender));
  EXPECT_EQ(codeOf([&] { (void)runSync(tampered.getAccount()); }), wireText(ErrorCode::INVALID_RESPONSE));

  // Another account is refused the private vault; login with a wrong password fails.
  ClientUser bob(server.endpoint(), dir.path() / "outbox", "bob@example.com");
  bob.signup();
  EXPECT_EQ(codeOf([&] { (void)runSync(bob.client.getVault(account.mainVault.id)); }),
            wireText(ErrorCode::INSUFFICIENT_PERMISSIONS));
  ClientUser wrong(server.endpoint(), dir.path() / "outbox", "bob@example.com");
  wrong.password = "not it";
  EXPECT_EQ(codeOf([&] { wrong.login(wrong.token(AuthPurpose::Login)); }), wireText(ErrorCode::INVALID_CREDENTIALS));

  // Logging in again needs a second factor; a revoked session is refused.
  const Session first = *alice.state.currentSession;
  EXPECT_EQ(codeOf([&] { alice.login({}); }), wireText(ErrorCode::AUTHENTICATION_REQUIRED));
  alice.login(alice.token(AuthPurpose::Login));
  runSync(alice.client.revokeSession(first.id));
  alice.state.currentSession = first;
  EXPECT_EQ(codeOf([&] { (void)runSync(alice.client.getAccount()); }), wireText(ErrorCode::INVALID_SESSION));

  // The operational log names methods and accounts, never codes, tokens or keys.
  const std::string log = server.log();
  EXPECT_NE(log.find("method=getAccount"), std::string::npos);
  EXPECT_EQ(log.find(latestCode(dir.path() / "outbox")), std::string::npos);
  EXPECT_EQ(log.find("code is"), std::string::npos);
  EXPECT_EQ(log.find("token"), std::string::npos);
}

TEST(EndToEnd, ExpiredSessionIsRefused) {
  qv::test::TempDir dir;
  ServerProcess server(QV_SERVER_BINARY, dir.path(), {"--session-lifetime", "2s"});
  ClientUser carol(server.endpoint(), dir.path() / "outbox", "carol@example.com");
  carol.signup();
  std::string code;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (code.empty() && std::chrono::steady_clock::now() < deadline) {
    code = codeOf([&] { (void)runSync(carol.client.getAuthInfo()); });
    if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(code, wireText(ErrorCode::SESSION_EXPIRED));
}

TEST(EndToEnd, KilledServerKeepsEveryAcknowledgedWrite) {
  qv::test::TempDir dir;
  std::optional<ServerProcess> server;
  server.emplace(QV_SERVER_BINARY, dir.path());
  ClientUser dave(server->endpoint(), dir.path() / "outbox", "dave@example.com");
  dave.signup();
  Account account = runSync(dave.client.getAccount());

  std::string acknowledged;
  std::string attempted;
  std::thread killer;
  for (int i = 0;; ++i) {
    if (i == 20) killer = std::thread([&] { server->kill(); });
    account.name = "write " + std::to_string(i);
    attempted = account.name;
    try {
      account = runSync(dave.client.updateAccount(account));
    } catch (const Err& e) {
      EXPECT_EQ(e.codeText(), wireText(ErrorCode::FAILED_CONNECTION));
      break;
    }
    acknowledged = account.name;
    ASSERT_LT(i, 100000) << "the server was never killed";
  }
  killer.join();
  ASSERT_FALSE(acknowledged.empty());

  // Restarted on the same data: the session still holds, and the last acknowledged write (or the one
  // that was in flight when the process died) is there.
  server.emplace(QV_SERVER_BINARY, dir.path());
  ClientUser again(server->endpoint(), dir.path() / "outbox", "dave@example.com");
  again.state.currentSession = dave.state.currentSession;
  const Account stored = runSync(again.client.getAccount());
  EXPECT_TRUE(stored.name == acknowledged || stored.name == attempted) << stored.name << " vs " << acknowledged;
}

}  // namespace
}  // namespace qv::server::test

namespace qv::server::test {
namespace {

using qv::e2e::ServerProcess;

TEST(EndToEnd, OversizedAndMalformedRequestsGetErrorAnswers) {
  qv::test::TempDir dir;
  ServerProcess server(QV_SERVER_BINARY, dir.path(), {"--max-request-size", "4096"});
  SimpleClientState state;
  Client client(state, std::make_shared<AjaxSender>(server.endpoint()));
  // Announced too large, and large enough that the client asks before sending the body.
  for (std::size_t size : {std::size_t(100'000), std::size_t(2'000'000)}) {
    const Json params = Json::Array{Json(std::string(size, 'x'))};
    EXPECT_EQ(codeOf([&] { (void)runSync(client.call("getVault", params)); }), wireText(ErrorCode::MAX_REQUEST_SIZE_EXCEEDED))
        << size;
  }
  EXPECT_EQ(codeOf([&] { (void)runSync(client.call("noSuchMethod", Json::array())); }), wireText(ErrorCode::BAD_REQUEST));
  // The server is still there.
  StartAuthRequestParams start;
  start.email = "eve@example.com";
  EXPECT_EQ(runSync(client.startAuthRequest(start)).email, "eve@example.com");
}

}  // namespace
}  // namespace qv::server::test
