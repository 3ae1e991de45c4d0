/*
 * Runs the sign-in and authenticator registration flows against a fake sender and a prompt that
 * replays a script. A flow test first sets the server's answers by method name and the entries to
 * be typed, then runs the flow to its end, and finally checks which calls went out and what the
 * user was asked. Sent requests and prompts pile up within a fixture, so the table-driven tests
 * clear the ones they count before each case. The last test stands apart and checks the wording of
 * elapsed times against a fixed clock.
 */
#include "quorvane/protocol/auth_client.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "fake_sender.hpp"
#include "quorvane/tools/otp.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::answer;
using test::errorAnswer;
using test::FakeSender;

// Answers prompts from a script; nothing in the script (or a scripted nothing) is a cancel.
class ScriptedPrompt final : public AuthPrompt {
 public:
  std::deque<std::optional<std::string>> script;
  // Holds copies, so the tests can still look at a question after the flow that asked it has
  // ended.
  std::vector<AuthPromptRequest> asked;

  // The question is recorded before the script is read, so a cancelled prompt counts as asked too.
  // Each call uses up one entry, which is how a flow that asks again after a bad code gets the
  // next one.
  Task<std::optional<std::string>> askForCode(const AuthPromptRequest& request) override {
    asked.push_back(request);
    std::optional<std::string> entry;
    if (!script.empty()) {
      entry = script.front();
      script.pop_front();
    }
    co_return entry;
  }
};

constexpr const char* EMAIL = "user@example.com";

// A server that answers each method from a table of results (or errors).
struct AuthFixture : ::testing::Test {
  // Members are built in the order they are declared: state, sender and prompt have to stand
  // before the client and the flows that take them.
  SimpleClientState state;
  std::shared_ptr<FakeSender> sender = std::make_shared<FakeSender>();
  std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
  Client client{state, sender};
  AuthFlows flows{client, defaultAuthClientHalves(prompt, [] { return std::string(EMAIL); }),
                  [] { return std::string(EMAIL); }};
  std::map<std::string, Response> answers;

  AuthFixture() {
    // The table is searched at each call, not when the handler is set, so a test can replace an
    // answer between two calls. A method without an entry gets a successful null result, which is
    // enough for calls such as deleteAuthenticator.
    sender->handler = [this](const Request& r) {
      auto it = answers.find(r.method);
      return it == answers.end() ? answer(Json(nullptr)) : it->second;
    };
    // Completions succeed unless a test says otherwise, so most tests need to set up only the
    // start call.
    answers["completeAuthRequest"] =
        answer(Json(JsonObject{{"accountStatus", Json("active")}, {"deviceTrusted", Json(true)}}));
    answers["completeRegisterAuthenticator"] = answer(Json(JsonObject{{"id", Json("auth-1")}}));
  }

  // Only the status "verified" makes the start answer report a trusted device. The status is
  // turned into a std::string for that comparison because == on two C strings would compare
  // pointers.
  void serverStartsRequest(const char* type, const char* status = "started") {
    answers["startAuthRequest"] = answer(Json(JsonObject{
        {"id", Json("req-1")},
        {"email", Json(EMAIL)},
        {"token", Json("token-1")},
        {"data", Json(JsonObject{{"email", Json(EMAIL)},
                                 {"sentAt", Json(Timestamp::now().toISOString())},
                                 {"subject", Json("Your code")}})},
        {"type", Json(type)},
        {"requestStatus", Json(status)},
        {"accountStatus", Json("active")},
        {"deviceTrusted", Json(std::string(status) == "verified")},
    }));
  }

  // The data is an empty object unless given, which suits an email registration; a TOTP
  // registration has to pass its secret here.
  void serverStartsRegistration(const char* type, Json data = Json::object()) {
    answers["startRegisterAuthenticator"] =
        answer(Json(JsonObject{{"id", Json("auth-1")}, {"type", Json(type)}, {"data", std::move(data)}}));
  }

  // Returns the first request with this method, not the latest, so look at it before sending the
  // same method again. The reference points into the sender's list and must not be used after that
  // list is cleared. Throwing when nothing matches makes the test fail with the method's name.
  const Request& sent(const std::string& method) {
    for (const auto& r : sender->requests)
      if (r.method == method) return r;
    throw std::runtime_error("not sent: " + method);
  }
};

using AuthFlowsTest = AuthFixture;

TEST_F(AuthFlowsTest, OnlyEmailAndTotpAreSupportedHere) {
  EXPECT_EQ(flows.supportedAuthTypes(), (std::vector<AuthType>{AuthType::Email, AuthType::Totp}));
  EXPECT_FALSE(flows.supportsPlatformAuthenticator());
  serverStartsRequest("email", "verified");
  AuthRequestOptions options;
  options.purpose = AuthPurpose::AccessKeyStore;
  options.authenticatorIndex = 2;
  (void)runSync(flows.startAuthRequest(options));
  const Json& params = sent("startAuthRequest").params.asArray().at(0);
  EXPECT_EQ(marshal(*params.find("supportedTypes")), R"(["email","totp"])");
  EXPECT_EQ(params.find("email")->asString(), EMAIL);  // the current account's
  EXPECT_EQ(params.find("purpose")->asString(), "access_key_store");
  EXPECT_EQ(params.find("authenticatorIndex")->asNumber(), 2);
  // The options name no type, so the server learns which types are possible here but not which one
  // to use.
  EXPECT_EQ(params.find("type"), nullptr);
}

TEST_F(AuthFlowsTest, VerifiedRequestCompletesWithoutPromptOrCall) {
  serverStartsRequest("email", "verified");
  AuthRequestOptions options;
  // An address in the options takes precedence over the current account's, which the other tests
  // rely on.
  options.email = "other@example.com";
  AuthRequestResult result = runSync(flows.authenticate(options));
  EXPECT_EQ(result.token, "token-1");
  EXPECT_TRUE(result.deviceTrusted);
  EXPECT_EQ(result.accountStatus, AccountStatus::Active);
  // The fixture has a successful completeAuthRequest answer ready, so its absence here shows that
  // the flow itself skipped the call.
  EXPECT_EQ(sender->methods(), std::vector<std::string>{"startAuthRequest"});
  EXPECT_TRUE(prompt->asked.empty());
  EXPECT_EQ(sent("startAuthRequest").params.asArray().at(0).find("email")->asString(), "other@example.com");
}

TEST_F(AuthFlowsTest, EmailCodeOfTheWrongLengthIsRefusedLocally) {
  serverStartsRequest("email");
  // Five and seven digits are turned down without a call and lead to another prompt; the six
  // digits end the loop. That makes three prompts but one completion.
  prompt->script = {"12345", "1234567", "123456"};
  AuthRequestResult result = runSync(flows.authenticate({}));
  ASSERT_EQ(prompt->asked.size(), 3u);
  const AuthPromptRequest& first = prompt->asked[0];
  EXPECT_EQ(first.title, "Email Authentication");
  EXPECT_EQ(first.text, "Please enter the six digit verification code sent to user@example.com!");
  ASSERT_EQ(first.details.size(), 2u);
  EXPECT_EQ(first.details[0].label, "Sent:");
  // The start answer is stamped with the current time, and anything under five seconds old reads
  // as "just now".
  EXPECT_EQ(first.details[0].value, "just now");
  EXPECT_EQ(first.details[1].label, "Subject:");
  EXPECT_EQ(first.details[1].value, "Your code");
  EXPECT_TRUE(first.sentAt);
  EXPECT_TRUE(first.digitsOnly);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(prompt->asked[1].error, std::optional<std::string>("Please enter the 6-digit verification code!"));
  // The prompt can check entries itself before closing.
  ASSERT_TRUE(first.validate);
  // The validator returns an error text for a bad entry and nothing for a good one, so true here
  // means refused.
  EXPECT_TRUE(first.validate("12345"));
  EXPECT_FALSE(first.validate("123456"));

  // One completion only, with the code of the right length.
  EXPECT_EQ(sender->methods(), (std::vector<std::string>{"startAuthRequest", "completeAuthRequest"}));
  EXPECT_EQ(marshal(sent("completeAuthRequest").params.asArray().at(0)),
            R"({"email":"user@example.com","id":"req-1","data":{"code":"123456"},"kind":"completeauthrequestparams","version":"4.0.0"})");
  EXPECT_EQ(result.email, EMAIL);
  // The completion answer carries no token, so this one was kept from the start answer. With
  // deviceTrusted it is the other way round: the start said false, and the completion's true is
  // what counts.
  EXPECT_EQ(result.token, "token-1");
  EXPECT_EQ(result.accountStatus, AccountStatus::Active);
  EXPECT_TRUE(result.deviceTrusted);
}

TEST_F(AuthFlowsTest, CancelledOrUnsupportedRequestsFailWithoutCompleting) {
  struct Case {
    const char* name;
    const char* type;
    std::deque<std::optional<std::string>> script;
    const char* message;
    std::size_t prompts;
  };
  // An empty script still costs one prompt, because the prompt is asked before it finds nothing to
  // return. With "123" the entry is refused locally and the second prompt is the one cancelled,
  // hence 2. An unsupported type fails before any prompt.
  const Case cases[] = {
      {"cancelled", "email", {std::nullopt}, "The request was canceled.", 1},
      {"short code, then cancelled", "email", {"123", std::nullopt}, "The request was canceled.", 2},
      {"totp cancelled", "totp", {}, "The request was canceled.", 1},
      {"platform authenticator", "webauthn_platform", {}, "Authentication type not supported!", 0},
      {"identity provider", "oauth", {}, "Authentication type not supported!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks below compare whole lists and totals, so leftovers from the previous case would
    // break them. The script needs no clearing because it is replaced.
    sender->requests.clear();
    prompt->asked.clear();
    prompt->script = c.script;
    serverStartsRequest(c.type);
    EXPECT_EQ(test::expectErr(ErrorCode::AUTHENTICATION_FAILED, [&] { (void)runSync(flows.authenticate({})); }),
              c.message);
    EXPECT_EQ(prompt->asked.size(), c.prompts);
    // The start call goes out even for the unsupported types, since the type is known only from
    // the server's answer.
    EXPECT_EQ(sender->methods(), std::vector<std::string>{"startAuthRequest"});
  }
}

TEST_F(AuthFlowsTest, GivenProofAndServerVerdicts) {
  serverStartsRequest("oauth");
  // Starting alone does not check whether the returned type is supported, so an oauth request can
  // be obtained here and completed with a proof from elsewhere.
  StartAuthRequestResponse request = runSync(flows.startAuthRequest({}));
  // A resumed redirect brings its proof along: no half is needed.
  Json proof(JsonObject{{"code", Json("c")}, {"state", Json("req-1")}});
  (void)runSync(flows.completeAuthRequest(request, proof));
  // The proof is passed on as it is, with no member added or renamed.
  EXPECT_EQ(*sent("completeAuthRequest").params.asArray().at(0).find("data"), proof);

  // Replaces the successful answer for the second completion. The server's code and message must
  // come out unchanged.
  answers["completeAuthRequest"] = errorAnswer(std::string(wireText(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED)), "Too many tries.");
  EXPECT_EQ(test::expectErr(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED,
                            [&] { (void)runSync(flows.completeAuthRequest(request, proof)); }),
            "Too many tries.");
}

TEST_F(AuthFlowsTest, TotpRegistrationShowsTheAddressAndSendsTheCode) {
  const std::string secret = "JBFHX9CSUMMI2IFV";
  serverStartsRegistration("totp", Json(JsonObject{{"secret", Json(secret)}}));
  prompt->script = {"987654"};
  EXPECT_EQ(runSync(flows.registerAuthenticator({AuthPurpose::Login}, AuthType::Totp)), "auth-1");
  ASSERT_EQ(prompt->asked.size(), 1u);
  const AuthPromptRequest& asked = prompt->asked[0];
  EXPECT_EQ(asked.title, "Add MFA-Method");
  ASSERT_TRUE(asked.qrCode);
  OtpUrlParams url;
  url.secret = secret;
  url.account = EMAIL;
  url.issuer = "Quorvane";
  EXPECT_EQ(*asked.qrCode, generateURL(url));
  // The line above builds its expectation with the same generator, so this one pins the actual
  // text. Calling rfind with position 0 is a prefix test: it gives 0 only if the address starts
  // this way, with the @ written as %40.
  EXPECT_EQ(asked.qrCode->rfind("otpauth://totp/Quorvane:user%40example.com?secret=" + secret, 0), 0u);
  ASSERT_EQ(asked.details.size(), 1u);
  EXPECT_EQ(asked.details[0].label, "Secret:");
  EXPECT_EQ(asked.details[0].value, secret);

  EXPECT_EQ(sender->methods(), (std::vector<std::string>{"startRegisterAuthenticator", "completeRegisterAuthenticator"}));
  const Json& start = sent("startRegisterAuthenticator").params.asArray().at(0);
  EXPECT_EQ(marshal(*start.find("purposes")), R"(["login"])");
  EXPECT_EQ(start.find("type")->asString(), "totp");
  EXPECT_EQ(marshal(sent("completeRegisterAuthenticator").params.asArray().at(0)),
            R"({"id":"auth-1","data":{"code":"987654"},"kind":"completeregistermfauthenticatorparams","version":"4.0.0"})");
}

TEST_F(AuthFlowsTest, FailedRegistrationDeletesTheHalfRegisteredMethod) {
  struct Case {
    const char* name;
    const char* type;
    Json data;
    std::deque<std::optional<std::string>> script;
    // When empty, the table keeps the completion answer it already has.
    std::optional<Response> completion;
    std::string code;
    std::string message;
  };
  const std::string authFailed(wireText(ErrorCode::AUTHENTICATION_FAILED));
  // The cases fail at different stages: at the prompt, when the type is looked up, at the
  // completion, and when the secret is read. In all of them the start call has already created
  // auth-1 on the server, so all must end by deleting it.
  const Case cases[] = {
      {"cancelled", "email", Json::object(), {std::nullopt}, std::nullopt, authFailed, "Setup Canceled"},
      {"unsupported", "webauthn_portable", Json::object(), {}, std::nullopt, authFailed,
       "Authentication type not supported!"},
      {"refused by the server", "email", Json::object(), {"111111"}, errorAnswer(authFailed, "Wrong code."),
       authFailed, "Wrong code."},
      {"no secret", "totp", Json::object(), {}, std::nullopt, std::string(wireText(ErrorCode::ENCODING_ERROR)),
       "The server sent no secret."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender->requests.clear();
    prompt->script = c.script;
    // The type in the server's answer steers the flow: registration is requested as Email below,
    // yet the "totp" case fails over a missing secret.
    serverStartsRegistration(c.type, c.data);
    // A refused completion stays in the table for later cases. The one that follows fails before
    // it completes, so it does not read it; a case added after it that needs a successful
    // completion has to set one.
    if (c.completion) answers["completeRegisterAuthenticator"] = *c.completion;
    try {
      (void)runSync(flows.registerAuthenticator({AuthPurpose::Login}, AuthType::Email));
      // Records the failure without leaving the test, so the checks on the deletion still run.
      ADD_FAILURE() << "registration succeeded";
    } catch (const Err& e) {
      EXPECT_EQ(e.codeText(), c.code);
      EXPECT_EQ(e.message(), c.message);
    }
    // Calling back() on an empty list is undefined, so the test has to stop here if nothing was
    // sent.
    ASSERT_FALSE(sender->requests.empty());
    // The deletion is the last call, and the error caught above is still the one that caused it,
    // not something from the clean-up.
    EXPECT_EQ(sender->requests.back().method, "deleteAuthenticator");
    EXPECT_EQ(marshal(sender->requests.back().params), R"(["auth-1"])");
  }
}

TEST_F(AuthFlowsTest, AFailedStartDeletesNothing) {
  answers["startRegisterAuthenticator"] = errorAnswer("not_found", "No account.");
  // The start failed, so there is no id that could be deleted and the flow must stop after this
  // one call.
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(flows.registerAuthenticator({}, AuthType::Email)); });
  EXPECT_EQ(sender->methods(), std::vector<std::string>{"startRegisterAuthenticator"});
}

TEST(TimeSince, Words) {
  // A fixed time in milliseconds, handed to timeSince so that the real clock plays no part. It is
  // large enough that three days earlier, 259,200,000 ms less, is still positive.
  const Timestamp now(10'000'000'000);
  struct Case {
    std::int64_t secondsAgo;
    const char* text;
  };
  // The values sit on both sides of the limits, and units are rounded down: 119 seconds is still
  // "a minute ago", and 3599 seconds is 59.98 minutes and reads as 59. A negative value is a time
  // in the future, which also reads as "just now".
  const Case cases[] = {
      {-30, "just now"},       {0, "just now"},        {4, "just now"},           {5, "5 seconds ago"},
      {59, "59 seconds ago"},  {60, "a minute ago"},   {119, "a minute ago"},     {120, "2 minutes ago"},
      {3599, "59 minutes ago"}, {3600, "an hour ago"}, {7200, "2 hours ago"},     {86400, "a day ago"},
      {3 * 86400, "3 days ago"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    EXPECT_EQ(timeSince(Timestamp(now.millis() - c.secondsAgo * 1000), now), c.text);
  }
}

}  // namespace
}  // namespace qv
