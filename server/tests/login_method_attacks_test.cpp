// Attacks on the choice of login method and on authenticator-app codes, sent as signed requests by a
// client that asks for whatever the server lets it: an account with an authenticator app must not log
// in by e-mail, and an app's code is good once.

#include <gtest/gtest.h>

#include "quorvane/protocol/auth.hpp"
#include "quorvane/tools/otp.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

constexpr std::int64_t kStep = 30'000;

class LoginMethodAttacks : public ::testing::Test {
 protected:
  qv::test::TempDir dir;
  TestServer server{dir.path()};
  TestUser user{server, "alice@example.com"};
  std::string appId;
  SecretBytes secret;

  /// Signs up, then adds an authenticator app (confirmed with the code of the current step) and an
  /// e-mail method of the account's own.
  void SetUp() override {
    user.signup();
    Answer reg = user.call("startRegisterAuthenticator", one({{"type", "totp"}}));
    ASSERT_EQ(reg.code(), "") << marshal(reg.body);
    appId = reg.result().find("id")->asString();
    secret = decodeSecret(reg.result().find("data")->find("secret")->asString());
    ASSERT_EQ(user.call("completeRegisterAuthenticator", one({{"id", appId}, {"data", Json(JsonObject{{"code", codeAt(0)}})}}))
                  .code(),
              "");
    Answer mail = user.call("startRegisterAuthenticator", one({{"type", "email"}}));
    ASSERT_EQ(mail.code(), "") << marshal(mail.body);
    ASSERT_EQ(user.call("completeRegisterAuthenticator",
                        one({{"id", mail.result().find("id")->asString()},
                             {"data", Json(JsonObject{{"code", latestCode(server.outbox)}})}}))
                  .code(),
              "");
  }

  /// The app's code of the step `offset` steps from the server's current one.
  std::string codeAt(std::int64_t offset) { return totp(secret, server.clock.millis + offset * kStep); }

  Answer start(JsonObject params) {
    params.append("email", user.email);
    return user.call("startAuthRequest", Json::Array{Json(std::move(params))});
  }

  /// Starts a login with the app and answers it with `code`; returns the completion's error code.
  std::string loginWith(const std::string& code) {
    Answer started = start({{"purpose", "login"}, {"type", "totp"}});
    EXPECT_EQ(started.code(), "") << marshal(started.body);
    if (!started.code().empty()) return "start failed";
    return user
        .call("completeAuthRequest", one({{"email", user.email},
                                          {"id", started.result().find("id")->asString()},
                                          {"data", Json(JsonObject{{"code", code}})}}))
        .code();
  }
};

// Each row asks for a method; a login may not use e-mail while the account has an app, recovery may.
TEST_F(LoginMethodAttacks, EmailIsRefusedForLoginWhileAnAppIsActiveButKeptForRecovery) {
  struct Case {
    const char* name;
    JsonObject params;
    std::string error;  // empty: started, with the method `type`
    std::string type;
  };
  const std::vector<Case> cases = {
      {"login asking for e-mail", {{"purpose", "login"}, {"type", "email"}}, "not_supported", ""},
      {"login supporting only e-mail", {{"purpose", "login"}, {"supportedTypes", Json::Array{Json("email")}}}, "not_supported", ""},
      {"login by the index past the app (once the e-mail fallback)", {{"purpose", "login"}, {"authenticatorIndex", 1}}, "", "totp"},
      {"login by the index after that", {{"purpose", "login"}, {"authenticatorIndex", 2}}, "", "totp"},
      {"login without a choice", {{"purpose", "login"}}, "", "totp"},
      {"recovery asking for e-mail", {{"purpose", "recover"}, {"type", "email"}}, "", "email"},
  };
  for (const Case& c : cases) {
    Answer started = start(c.params);
    EXPECT_EQ(started.code(), c.error) << c.name << ": " << marshal(started.body);
    if (c.error.empty() && started.code().empty()) {
      EXPECT_EQ(started.result().find("type")->asString(), c.type) << c.name;
    }
  }

  // Once the app is removed, e-mail logs in again.
  ASSERT_EQ(user.call("deleteAuthenticator", oneId(appId)).code(), "");
  Answer started = start({{"purpose", "login"}, {"type", "email"}});
  EXPECT_EQ(started.code(), "") << marshal(started.body);
}

// Each row answers a new login request with a code, in order; the server's clock stays put unless moved.
TEST_F(LoginMethodAttacks, AnAppsCodeIsGoodOnce) {
  struct Case {
    const char* name;
    std::int64_t moveSteps;  // the clock moves this many steps first
    std::int64_t codeStep;   // the code of this step from the (moved) clock
    std::string error;
  };
  const std::vector<Case> cases = {
      {"the code that confirmed the app", 0, 0, "email_verification_failed"},
      {"the code of the step before", 0, -1, "email_verification_failed"},
      {"the next step's code", 0, 1, ""},
      {"the same code again", 0, 1, "email_verification_failed"},
      {"the same code in its own step", 1, 0, "email_verification_failed"},
      {"the code of the step before the last used", 0, -1, "email_verification_failed"},
      {"a later step's code", 1, 0, ""},
      {"that code once more", 0, 0, "email_verification_failed"},
  };
  for (const Case& c : cases) {
    server.clock.millis += c.moveSteps * kStep;
    EXPECT_EQ(loginWith(codeAt(c.codeStep)), c.error) << c.name;
  }

  // An accepted code gives a token that opens a session.
  server.clock.millis += kStep;
  Answer started = start({{"purpose", "login"}});
  ASSERT_EQ(started.code(), "");
  ASSERT_EQ(user.call("completeAuthRequest", one({{"email", user.email},
                                                  {"id", started.result().find("id")->asString()},
                                                  {"data", Json(JsonObject{{"code", codeAt(0)}})}}))
                .code(),
            "");
  user.session.reset();
  EXPECT_EQ(user.login("correct horse battery staple", started.result().find("token")->asString()).code(), "");
}

}  // namespace
}  // namespace qv::server::test
