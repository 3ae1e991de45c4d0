#pragma once
// Helpers for the server tests: an in-process server over a temporary store, a signing test client,
// the codes in an outbox, and a real server process on a free port.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/encoding/json.hpp"
#include "quorvane/protocol/session.hpp"
#include "server_app.hpp"

namespace qv::server::test {

/// A clock the test moves by hand.
struct TestClock {
  std::int64_t millis = 1'800'000'000'000;
  [[nodiscard]] std::function<Timestamp()> fn() {
    return [this] { return Timestamp(millis); };
  }
};

/// The six-digit code of the newest mail in an outbox directory (empty when there is none).
[[nodiscard]] std::string latestCode(const std::filesystem::path& outbox);
/// How many mails an outbox holds.
[[nodiscard]] std::size_t mailCount(const std::filesystem::path& outbox);

/// A params array holding one record.
[[nodiscard]] inline Json one(JsonObject record) { return Json::Array{Json(std::move(record))}; }
/// A params array holding one id.
[[nodiscard]] inline Json oneId(const std::string& id) { return Json::Array{Json(id)}; }

/// An unsigned or signed request body.
[[nodiscard]] std::string requestBody(const std::string& method, Json params, const Session* session = nullptr,
                                      std::optional<Timestamp> signedAt = std::nullopt);

/// The answer of an in-process call: HTTP status and the parsed response.
struct Answer {
  int status = 0;
  Json body;
  /// The error code's wire text, empty on success.
  [[nodiscard]] std::string code() const;
  /// The result member.
  [[nodiscard]] const Json& result() const;
};

struct TestServer;

/// A user driven against an in-process server: signs up and logs in through the real operations.
class TestUser {
 public:
  TestUser(TestServer& server, std::string email);

  /// Calls an operation, signed when logged in.
  Answer call(const std::string& method, Json params = Json::array());
  /// Runs an e-mail authentication request for a purpose; returns the token.
  std::string emailToken(const std::string& purpose, const std::string& email = {});
  /// Signs up with a fresh account and logs in.
  void signup(const std::string& password = "correct horse battery staple");
  /// Logs in with a password (after signup); returns the answer of completeCreateSession.
  Answer login(const std::string& password, const std::string& token = {});

  /// The account's raw form as last fetched.
  Json account;
  /// The session.
  std::optional<Session> session;
  /// The address.
  std::string email;
  /// This user's device id.
  std::string deviceId;

 private:
  ServerApp& app_;
  std::filesystem::path outbox_;
  TestClock& clock_;
};

/// A `ServerApp` over a temporary directory with an outbox mailer and a manual clock.
struct TestServer {
  explicit TestServer(const std::filesystem::path& dir, std::vector<std::string> admins = {});
  TestClock clock;
  std::filesystem::path outbox;
  std::unique_ptr<ServerApp> app;
};

}  // namespace qv::server::test
