/*
 * Checks what the client puts on the wire, how it verifies and reads an answer, and what it
 * reports to the progress object and the hook. The fake sender records the requests and answers
 * them through a handler, which plays the server's part and signs the answer where a test needs
 * it. A call is signed when the state holds a session; a server error is passed on before any
 * signature check, while another answer must verify before its result is read. Tests steer the
 * client by changing the shared state or swapping the handler between calls.
 */
#include "quorvane/protocol/client.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_sender.hpp"
#include "quorvane/protocol/log_entry.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::answer;
using test::errorAnswer;
using test::expectErr;
using test::FakeSender;
using test::testSession;

struct ClientFixture : ::testing::Test {
  SimpleClientState state;
  std::shared_ptr<FakeSender> sender = std::make_shared<FakeSender>();
  struct HookCall {
    std::string method;
    bool hadResponse;
    std::optional<std::string> error;
  };
  std::vector<HookCall> hookCalls;
  // The response pointer is null when no answer arrived, and the error is empty on success. Only
  // these facts are copied out, so nothing borrowed from the call is kept after the hook returns.
  Client client{state, sender, [this](const Request& req, const Response* res, const std::optional<Err>& err) {
                  hookCalls.push_back({req.method, res != nullptr,
                                       err ? std::optional<std::string>(err->codeText()) : std::nullopt});
                }};

  // This runs after the client has been built, yet requests carry the id: the client looks at the
  // shared state at call time instead of keeping a copy. The tests that set or reset
  // currentSession depend on the same thing.
  ClientFixture() { state.currentDevice.id = "device-1"; }
};

using ClientCall = ClientFixture;

TEST_F(ClientCall, ParamsShapesOfOperationsWithoutInputAndWithAnId) {
  struct Case {
    const char* method;
    std::function<Task<void>(Client&)> run;
    const char* params;
  };
  // Turns a task with any result into a Task<void>, so that all operations fit the one function
  // type in the table. The task is taken by value and so lives in the coroutine's own frame until
  // it has been awaited.
  auto ignore = [](auto task) -> Task<void> { (void)co_await std::move(task); };
  // An operation without input sends an empty array, not null, and an id is sent as the only
  // element of an array.
  const Case cases[] = {
      {"getAccount", [&](Client& c) { return ignore(c.getAccount()); }, "[]"},
      {"getAuthInfo", [&](Client& c) { return ignore(c.getAuthInfo()); }, "[]"},
      {"deleteAccount", [](Client& c) { return c.deleteAccount(); }, "[]"},
      {"deleteLegacyAccount", [](Client& c) { return c.deleteLegacyAccount(); }, "[]"},
      {"getVault", [&](Client& c) { return ignore(c.getVault("x-1")); }, R"(["x-1"])"},
      {"getOrg", [&](Client& c) { return ignore(c.getOrg("x-1")); }, R"(["x-1"])"},
      {"deleteVault", [](Client& c) { return c.deleteVault("x-1"); }, R"(["x-1"])"},
      {"deleteOrg", [](Client& c) { return c.deleteOrg("x-1"); }, R"(["x-1"])"},
      {"revokeSession", [](Client& c) { return c.revokeSession("x-1"); }, R"(["x-1"])"},
      {"deleteAuthenticator", [](Client& c) { return c.deleteAuthenticator("x-1"); }, R"(["x-1"])"},
      {"deleteKeyStoreEntry", [](Client& c) { return c.deleteKeyStoreEntry("x-1"); }, R"(["x-1"])"},
      {"removeTrustedDevice", [](Client& c) { return c.removeTrustedDevice("x-1"); }, R"(["x-1"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    sender->requests.clear();
    // A record-reading operation fails on the empty result; the request went out all the same.
    try {
      runSync(c.run(client));
    } catch (const Err&) {
    }
    // Exactly one request, even when reading the result failed: such a failure does not make the
    // client send again.
    ASSERT_EQ(sender->requests.size(), 1u);
    EXPECT_EQ(sender->requests[0].method, c.method);
    EXPECT_EQ(marshal(sender->requests[0].params), c.params);
    EXPECT_EQ(sender->requests[0].device.id, "device-1");
    // No session was put into the state, so the request has to go out unsigned.
    EXPECT_FALSE(sender->requests[0].auth);
  }
}

TEST_F(ClientCall, RecordInputIsItsRawForm) {
  CompleteCreateSessionParams params;
  params.srpId = "srp";
  params.accountId = "acc";
  params.A = Bytes{1};
  params.M = Bytes{2};
  // The result of this call is read into a record, so the handler has to send a complete session;
  // a null result would throw before the checks are reached.
  sender->handler = [](const Request&) { return answer(testSession().toRaw()); };
  (void)runSync(client.completeCreateSession(params));
  // Built without addTrustedDevice: no such member at all.
  EXPECT_EQ(test::memberNames(sender->requests[0].params.asArray().at(0)),
            (std::vector<std::string>{"srpId", "accountId", "A", "M", "kind", "version"}));
  // The same params object is sent again with just this member set, so the second request differs
  // by an explicit false.
  params.addTrustedDevice = false;
  (void)runSync(client.completeCreateSession(params));
  EXPECT_EQ(marshal(*sender->requests[1].params.asArray().at(0).find("addTrustedDevice")), "false");
}

TEST_F(ClientCall, SignsWithTheSessionAndVerifiesTheAnswer) {
  const Session session = testSession();
  state.currentSession = session;
  // The handler verifies the request exactly as it reached the sender and signs its answer with
  // the same session, which the client needs in order to accept it.
  sender->handler = [&](const Request& request) {
    EXPECT_TRUE(session.verify(request));
    return answer(Json(nullptr), &session);
  };
  runSync(client.deleteVault("v"));
  ASSERT_TRUE(sender->requests[0].auth);
  EXPECT_EQ(sender->requests[0].auth->session, "session-1");
}

TEST_F(ClientCall, UnverifiableAnswersAreRefused) {
  state.currentSession = testSession();
  const Session stranger = testSession("session-1", 9);  // same id, another key
  struct Case {
    const char* name;
    Response response;
  };
  // Signed while the result was "a" and changed to "b" afterwards, so the signature is genuine but
  // belongs to another result.
  Response altered = answer(Json("a"), &*state.currentSession);
  altered.result = Json("b");
  // While a session is in use, a missing signature is refused just like a wrong one.
  const Case cases[] = {
      {"unsigned", answer(Json(nullptr))},
      {"signed with another key", answer(Json(nullptr), &stranger)},
      {"result altered", altered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender->handler = [&](const Request&) { return c.response; };
    // A new object for each case, since the error of the previous one would otherwise satisfy the
    // check below.
    auto progress = std::make_shared<RequestProgress>();
    // The failure has to appear in two places: thrown to the caller and stored on the progress
    // object.
    expectErr(ErrorCode::INVALID_RESPONSE, [&] { runSync(client.call("deleteVault", Json::array(), progress)); });
    ASSERT_TRUE(progress->error());
    EXPECT_TRUE(progress->error()->is(ErrorCode::INVALID_RESPONSE));
  }
}

TEST_F(ClientCall, SessionRemovedMidCallStillVerifiesWithTheOneItStartedWith) {
  // This copy outlives the reset of the state below, so the handler can still sign its answer.
  const Session session = testSession();
  state.currentSession = session;
  sender->handler = [&](const Request&) {
    // At this moment the request is already signed and the answer not yet verified. If the client
    // went back to the state for the session, it would find none.
    state.currentSession.reset();  // logout while the call is under way
    return answer(Json("done"), &session);
  };
  Response response = runSync(client.call("getVault", Json(Json::Array{Json("v")})));
  // Getting the result at all shows that the signed answer was accepted after the logout.
  EXPECT_EQ(response.result, Json("done"));
  // The next call goes out unsigned.
  sender->handler = [](const Request&) { return answer(Json(nullptr)); };
  runSync(client.deleteVault("v"));
  EXPECT_FALSE(sender->requests[1].auth);
}

TEST_F(ClientCall, ServerErrorsKeepCodeAndMessageAndAreNotVerified) {
  state.currentSession = testSession();
  struct Case {
    std::string code;
    // Empty for a code this client does not know. Such an error still keeps its text, so callers
    // can tell it apart through codeText().
    std::optional<ErrorCode> known;
  };
  const Case cases[] = {
      {std::string(wireText(ErrorCode::OUTDATED_REVISION)), ErrorCode::OUTDATED_REVISION},
      {"some_future_code", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A session is present and this answer has no signature, yet the failure must be the server's
    // own code and not INVALID_RESPONSE.
    sender->handler = [&](const Request&) { return errorAnswer(c.code, "Nope."); };  // unsigned
    try {
      runSync(client.updateAccount(Account()));
      ADD_FAILURE() << "no failure";
    } catch (const Err& e) {
      EXPECT_EQ(e.codeText(), c.code);
      EXPECT_EQ(e.code(), c.known);
      EXPECT_EQ(e.message(), "Nope.");
    }
  }
}

TEST_F(ClientCall, FailuresReachProgressAndHookAndLeaveProgressAtZero) {
  struct Case {
    const char* name;
    FakeSender::Handler handler;
    const char* code;
    bool hadResponse;
  };
  // With a transport failure there is no response for the hook to see; with a server error there
  // is one, and it carries the error.
  const Case cases[] = {
      {"transport", [](const Request&) -> Response { throw Err(ErrorCode::FAILED_CONNECTION, "offline"); },
       "failed_connection", false},
      {"server", [](const Request&) { return errorAnswer("not_found", "gone"); }, "not_found", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hookCalls.clear();
    sender->handler = c.handler;
    auto progress = std::make_shared<RequestProgress>();
    // Both counts start above zero, so that the zeros checked below can only come from a reset.
    progress->setUploadProgress({10, 20});
    progress->setDownloadProgress({1, 2});
    std::vector<std::string> events;
    progress->addEventListener("error", [&](const Event&) { events.emplace_back("error"); });
    // Dereferencing is fine because both codes in the table are known ones; an unknown code would
    // give an empty optional here.
    expectErr(*errorCodeFromWire(c.code), [&] { runSync(client.getVault("v", progress)); });
    EXPECT_EQ(progress->uploadProgress(), (ProgressCounts{0, 0}));
    EXPECT_EQ(progress->downloadProgress(), (ProgressCounts{0, 0}));
    EXPECT_TRUE(progress->finished());
    // Comparing the whole list also checks that the event fires once and not a second time.
    EXPECT_EQ(events, std::vector<std::string>{"error"});
    ASSERT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(hookCalls[0].method, "getVault");
    EXPECT_EQ(hookCalls[0].hadResponse, c.hadResponse);
    EXPECT_EQ(hookCalls[0].error, std::optional<std::string>(c.code));
  }
}

// After a success the hook gets a response and no error, once for each call.
TEST_F(ClientCall, HookSeesEverySuccessfulCall) {
  sender->handler = [](const Request&) { return answer(Json(nullptr)); };
  runSync(client.deleteOrg("o"));
  runSync(client.revokeSession("s"));
  ASSERT_EQ(hookCalls.size(), 2u);
  EXPECT_EQ(hookCalls[1].method, "revokeSession");
  EXPECT_TRUE(hookCalls[1].hadResponse);
  EXPECT_FALSE(hookCalls[1].error);
}

TEST_F(ClientCall, ResultsAreReadIntoTheirTypes) {
  // createAttachment answers with the id as plain text.
  sender->handler = [](const Request&) { return answer(Json("att-1")); };
  EXPECT_EQ(runSync(client.createAttachment(Attachment())), "att-1");

  // Anything that is not the expected shape is an encoding failure.
  struct Case {
    const char* name;
    // The handler returns this without a signature, which is accepted because the state holds no
    // session in this test.
    Json result;
    std::function<void()> run;
  };
  // The first three cases have the wrong outer shape. The last is a proper record whose srpId is a
  // number instead of a text. All must surface as the same error code.
  const Case cases[] = {
      {"text instead of a record", Json("x"), [&] { (void)runSync(client.getOrg("o")); }},
      {"list instead of a record", Json(Json::Array{}), [&] { (void)runSync(client.getAccount()); }},
      {"record instead of a text", Json::object(), [&] { (void)runSync(client.createAttachment(Attachment())); }},
      {"wrong member type", Json(JsonObject{{"srpId", Json(5)}}),
       [&] { (void)runSync(client.startCreateSession(StartCreateSessionParams())); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sender->handler = [&](const Request&) { return answer(c.result); };
    expectErr(ErrorCode::ENCODING_ERROR, c.run);
  }
}

TEST_F(ClientCall, ListResponseElementsByKind) {
  ChangeLogEntry change;
  change.action = "create";
  // A kind that no record type claims. It has to come back as the same Json, so that a listing
  // with newer entries loses nothing.
  JsonObject unknown{{"kind", Json("mystery")}, {"x", Json(1)}};
  JsonObject page{{"items", Json(Json::Array{Account().toRaw(), Org().toRaw(), change.toRaw(), Json(unknown)})},
                  {"offset", Json(0)},
                  {"total", Json(4)}};
  sender->handler = [&](const Request&) { return answer(Json(page)); };
  ListParams params;
  params.limit = 4;
  ListResponse list = runSync(client.listChangeLogEntries(params));
  ASSERT_EQ(list.items.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<Account>(list.items[0]));
  EXPECT_TRUE(std::holds_alternative<Org>(list.items[1]));
  // Asserted, because std::get on the next line would throw if another type were held.
  ASSERT_TRUE(std::holds_alternative<ChangeLogEntry>(list.items[2]));
  EXPECT_EQ(std::get<ChangeLogEntry>(list.items[2]).action, "create");
  ASSERT_TRUE(std::holds_alternative<Json>(list.items[3]));
  EXPECT_EQ(std::get<Json>(list.items[3]), Json(unknown));
  EXPECT_EQ(list.total, 4);
  // The limit set in the params replaces the default of 100 in what is sent.
  EXPECT_EQ(sender->requests[0].params.asArray().at(0).find("limit")->asNumber(), 4);
}

TEST(ClientReadResults, ListsAreReadElementByElement) {
  Json list(Json::Array{testSession("a").toRaw(), testSession("b").toRaw()});
  auto sessions = Client::readResults<Session>(list);
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[1].id, "b");
  // One bad element fails the whole list; it is not skipped, so a caller does not receive a
  // shortened list unawares.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)Client::readResults<Session>(Json(Json::Array{Json(1)})); });
  // An object, even an empty one, does not pass for an empty list.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)Client::readResults<Session>(Json::object()); });
}

}  // namespace
}  // namespace qv
