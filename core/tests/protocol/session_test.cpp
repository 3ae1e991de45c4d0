#include "quorvane/protocol/session.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fake_sender.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/protocol/transport.hpp"

namespace qv {
namespace {

using test::testSession;

// HMAC-SHA-256 of a text under the session key, computed without the session's own code.
Bytes hmacOf(const Session& session, const std::string& text) {
  return getCryptoProvider().sign(*session.key, asBytes(text), HMACParams("SHA-256", 256));
}

TEST(SessionSigning, RequestSignatureCoversTheExactParamsText) {
  struct Case {
    const char* name;
    Json params;
    std::string signedValue;  // the text after the second "_"
  };
  Json::Array nonAscii;
  nonAscii.emplace_back("Grüße ✓ \"q\" \\ \n");
  const Case cases[] = {
      {"no input", Json::array(), "[]"},
      {"id", Json(Json::Array{Json("vault-1")}), R"(["vault-1"])"},
      // Characters outside ASCII travel as themselves; only quote, backslash and controls are escaped.
      {"non-ASCII", Json(nonAscii), "[\"Grüße ✓ \\\"q\\\" \\\\ \\n\"]"},
  };
  const Session session = testSession();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request request;
    request.method = "test";
    request.params = c.params;
    session.authenticate(request);
    ASSERT_TRUE(request.auth);
    EXPECT_EQ(request.auth->session, session.id);
    const std::string text = session.id + "_" + request.auth->time.toISOString() + "_" + c.signedValue;
    EXPECT_EQ(signedText(session.id, request.auth->time, request.params), text);
    EXPECT_EQ(request.auth->signature, hmacOf(session, text));
    // The signed text is exactly the "params" member of the body that goes over the wire.
    EXPECT_NE(marshal(request.toRaw()).find("\"params\":" + c.signedValue + ","), std::string::npos);
    EXPECT_TRUE(session.verify(request));
  }
}

TEST(SessionSigning, AnEscapingSerialiserProducesASignatureThatFails) {
  const Session session = testSession();
  Request request;
  request.params = Json(Json::Array{Json("ü")});
  session.authenticate(request);
  const std::string escaped = session.id + "_" + request.auth->time.toISOString() + "_[\"\\u00fc\"]";
  Request forged = request;
  forged.auth->signature = hmacOf(session, escaped);
  EXPECT_FALSE(session.verify(forged));
  EXPECT_TRUE(session.verify(request));
}

TEST(SessionSigning, ResponseVerification) {
  const Session session = testSession();
  const Timestamp time = Timestamp::parse("2024-02-29T23:59:59.007Z");

  // A null result is signed over the text "null".
  Response nullResult;
  nullResult.auth = RequestAuthentication();
  nullResult.auth->session = session.id;
  nullResult.auth->time = time;
  nullResult.auth->signature = hmacOf(session, "session-1_2024-02-29T23:59:59.007Z_null");
  EXPECT_TRUE(session.verify(nullResult));

  Response signed_ = test::answer(Json(JsonObject{{"id", Json("x")}}), &session);
  EXPECT_TRUE(session.verify(signed_));

  struct Case {
    const char* name;
    std::function<void(Response&)> change;
  };
  const Case failures[] = {
      {"no auth", [](Response& r) { r.auth.reset(); }},
      {"altered result", [](Response& r) { r.result = Json(JsonObject{{"id", Json("y")}}); }},
      {"altered time", [](Response& r) { r.auth->time = Timestamp(r.auth->time.millis() + 1); }},
      {"altered signature", [](Response& r) { r.auth->signature[0] ^= 1; }},
      {"empty signature", [](Response& r) { r.auth->signature.clear(); }},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    Response r = signed_;
    c.change(r);
    EXPECT_FALSE(session.verify(r));
  }
}

TEST(SessionSigning, AnswerSignedForAnotherSessionFails) {
  // Same key, another id: the answer names the other session, and its signature is right for that
  // session, yet this session rebuilds the text with its own id.
  const Session mine = testSession("session-1");
  const Session other = testSession("session-2");
  Response response = test::answer(Json("ok"), &other);
  EXPECT_EQ(response.auth->session, "session-2");
  EXPECT_TRUE(other.verify(response));
  EXPECT_FALSE(mine.verify(response));
}

TEST(SessionSigning, WithoutAKeyNothingIsSignedOrVerified) {
  Session session = testSession();
  Response response = test::answer(Json(1), &session);
  session.key.reset();
  EXPECT_FALSE(session.verify(response));
  Request request;
  EXPECT_THROW(session.authenticate(request), Failure);
}

TEST(SessionSigning, InfoLeavesTheKeyOut) {
  Session session = testSession();
  session.device = DeviceInfo();
  const Json raw = session.info().toRaw();
  EXPECT_EQ(raw.find("key"), nullptr);
  EXPECT_EQ(raw.find("id")->asString(), "session-1");
  EXPECT_NE(raw.find("device"), nullptr);
}

}  // namespace
}  // namespace qv
