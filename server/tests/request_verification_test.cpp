// Every malformed, unsigned, wrongly signed, stale or replayed request gets its error code, and every
// successful signed answer is signed over its result.

#include <gtest/gtest.h>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

// Passes raw JSON bodies straight to the server's request handler, without HTTP, so the tests can
// send what a proper client would not build. signedBody() signs a correct request and then lets a
// callback spoil one part of it; send() delivers a body and parses the answer. Both first move the
// test clock on by a millisecond, which gives each signed body its own time. The user is signed up
// before every test because signing needs the id and key of its session.
class RequestVerification : public ::testing::Test {
 protected:
  void SetUp() override { user.signup(); }

  Answer send(const std::string& body) {
    server.clock.millis += 1;
    const HttpReply reply = server.app->handle(body);
    Answer a;
    a.status = reply.status;
    a.body = unmarshal(reply.body);
    return a;
  }

  /// A request signed by the user's session over `params`, then changed by `alter`.
  std::string signedBody(const std::string& method, Json params, const std::function<void(Request&)>& alter = {}) {
    Request request;
    request.method = method;
    request.params = std::move(params);
    request.device.id = user.deviceId;
    server.clock.millis += 1;
    const Timestamp time = server.app->now();
    RequestAuthentication auth;
    auth.session = user.session->id;
    auth.time = time;
    // The signed text is built from the session id, the time and the parameters. It reads them
    // from the request, because the local params has already been moved from.
    auth.signature = getCryptoProvider().sign(*user.session->key, asBytes(signedText(user.session->id, time, request.params)),
                                              HMACParams("SHA-256", 256));
    request.auth = auth;
    // Runs after signing, so the old signature stays in place and no longer fits a changed time,
    // session or parameter list.
    if (alter) alter(request);
    return request.toJSON();
  }

  qv::test::TempDir dir;
  TestServer server{dir.path()};
  TestUser user{server, "carol@example.com"};
};

TEST_F(RequestVerification, RefusesBadRequestsWithTheFittingCode) {
  const std::int64_t minute = 60'000;
  struct Case {
    const char* what;
    std::function<std::string()> body;
    const char* code;
    int status;
  };
  // The bodies are built just before sending, so their times are fresh. Several unsigned rows
  // expect 400 and not 401: a malformed request, an unknown method or a wrong number of parameters
  // must be refused before the session is looked at.
  const std::vector<Case> cases = {
      {"not JSON", [] { return std::string("{\"method\":"); }, "bad_request", 400},
      {"not an object", [] { return std::string("[1,2]"); }, "bad_request", 400},
      {"params not a list", [] { return std::string(R"({"method":"getAccount","params":{},"device":{}})"); }, "bad_request", 400},
      {"unknown method", [&] { return requestBody("stealEverything", Json::array()); }, "bad_request", 400},
      {"two params", [&] { return requestBody("getVault", Json::Array{Json("a"), Json("b")}); }, "bad_request", 400},
      {"unsigned", [&] { return requestBody("getAccount", Json::array()); }, "invalid_session", 401},
      {"wrong parameter type", [&] { return signedBody("getVault", Json::Array{Json(5)}); }, "bad_request", 400},
      {"params changed after signing",
       [&] { return signedBody("getVault", oneId("x"), [](Request& r) { r.params = oneId("y"); }); }, "invalid_session", 401},
      {"unknown session",
       [&] { return signedBody("getAccount", Json::array(), [](Request& r) { r.auth->session = "nope"; }); }, "invalid_session", 401},
      {"signature of another key",
       [&] { return signedBody("getAccount", Json::array(), [](Request& r) { r.auth->signature[0] ^= 1; }); }, "invalid_session", 401},
      {"signed too long ago",
       [&] {
         // Shifting the time by 660,000 ms also breaks the signature, yet the age error is
         // expected, so the age must be checked before the signature.
         return signedBody("getAccount", Json::array(), [&](Request& r) { r.auth->time = Timestamp(r.auth->time.millis() - 11 * minute); });
       },
       "max_request_age_exceeded", 400},
      {"signed in the future",
       [&] {
         // The same distance ahead of the clock must be refused too, or a request dated in the
         // future would stay usable for longer.
         return signedBody("getAccount", Json::array(), [&](Request& r) { r.auth->time = Timestamp(r.auth->time.millis() + 11 * minute); });
       },
       "max_request_age_exceeded", 400},
  };
  for (const auto& c : cases) {
    const Answer a = send(c.body());
    EXPECT_EQ(a.code(), c.code) << c.what << ": " << marshal(a.body);
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_TRUE(a.result().isNull()) << c.what;
    // Refusals carry no signature, even where the request named a real session.
    EXPECT_EQ(a.body.find("auth"), nullptr) << c.what;
  }
}

TEST_F(RequestVerification, ARequestIsAcceptedOnlyOnce) {
  // Built once and sent twice, byte for byte. The second sending is only 1 ms later, so its age
  // can't be the reason for the refusal.
  const std::string body = signedBody("getAccount", Json::array());
  EXPECT_EQ(send(body).code(), "");
  EXPECT_EQ(send(body).code(), "invalid_request");
  // Not even under another method name (the signature covers only the parameters).
  Json raw = unmarshal(body);
  // The signature still fits after this change, so only the memory of the used request stands
  // between a captured read and a deletion.
  raw["method"] = "deleteAccount";
  EXPECT_EQ(send(marshal(raw)).code(), "invalid_request");
  // Shows that the account still exists and that the refused repeats did not end the session.
  EXPECT_EQ(user.call("getAccount").code(), "");
}

TEST_F(RequestVerification, AnswersAreSignedOverTheResult) {
  // Non-ASCII parameters are signed over their unescaped text.
  Answer renamed = user.call("getAccount");
  // Starts from the account as the server returned it and changes only the name, so the update is
  // otherwise valid.
  Json account = renamed.result();
  account["name"] = "Zoë 🦊 \"quoted\"";
  const Answer updated = send(signedBody("updateAccount", Json::Array{account}));
  ASSERT_EQ(updated.code(), "") << marshal(updated.body);
  Response response = fromRaw<Response>(updated.body);
  EXPECT_TRUE(user.session->verify(response));
  EXPECT_EQ(response.result.find("name")->asString(), "Zoë 🦊 \"quoted\"");
  // Changes the result but keeps the signature, which must then fail. This shows that the
  // successful check before it really covered the content.
  response.result["name"] = "Mallory";
  EXPECT_FALSE(user.session->verify(response));

  // A null result is signed over "null".
  const Answer revoked = send(signedBody("removeTrustedDevice", oneId("unknown")));
  EXPECT_EQ(revoked.code(), "not_found");
  Answer nothing = user.call("deleteLegacyAccount");
  ASSERT_EQ(nothing.code(), "");
  Response nullResponse = fromRaw<Response>(nothing.body);
  EXPECT_TRUE(nullResponse.result.isNull());
  EXPECT_TRUE(user.session->verify(nullResponse));

  // Unsigned requests get unsigned answers.
  const Answer open = send(requestBody("startAuthRequest", one({{"email", "x@example.com"}})));
  // This operation is open to clients without a session, and without one there is no shared key to
  // sign the answer with.
  EXPECT_EQ(open.code(), "");
  EXPECT_EQ(open.body.find("auth"), nullptr);
}

}  // namespace
}  // namespace qv::server::test
