/*
 * Drives a server inside the test process: requests are built as JSON text, handed straight to the
 * app's handle() and parsed back into an Answer. TestServer builds the app over a directory and a
 * clock the test moves, and TestUser runs the mail code and SRP steps through call(). Mailed codes
 * are read back from the outbox directory that the mailer was configured with. A login stores a
 * session in TestUser, and from then on call() signs requests and checks the signatures of
 * successful answers.
 */
#include "server_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "logger.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/protocol/auth.hpp"

namespace qv::server::test {

std::string latestCode(const std::filesystem::path& outbox) {
  if (!std::filesystem::exists(outbox)) return {};
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(outbox))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  if (files.empty()) return {};
  // The last path in sort order counts as the newest, so mail file names must sort in the order of
  // sending.
  std::sort(files.begin(), files.end());
  std::ifstream in(files.back());
  std::stringstream text;
  text << in.rdbuf();
  std::smatch match;
  const std::string content = text.str();
  if (std::regex_search(content, match, std::regex("code is: ([0-9]{6})"))) return match[1];
  return {};
}

std::size_t mailCount(const std::filesystem::path& outbox) {
  if (!std::filesystem::exists(outbox)) return 0;
  std::size_t n = 0;
  // The comparison adds 1 for a mail and 0 for any other file.
  for (const auto& e : std::filesystem::directory_iterator(outbox)) n += e.path().extension() == ".eml";
  return n;
}

std::string requestBody(const std::string& method, Json params, const Session* session, std::optional<Timestamp> signedAt) {
  Request request;
  request.method = method;
  request.params = std::move(params);
  request.device.id = "test-device";
  if (session != nullptr) {
    session->authenticate(request);
    // authenticate() comes first because it fills request.auth, which is dereferenced next. The
    // signature covers the time, so replacing the time means signing again with the session's key,
    // which must be set.
    if (signedAt) {
      request.auth->time = *signedAt;
      const std::string text = signedText(session->id, *signedAt, request.params);
      request.auth->signature = getCryptoProvider().sign(*session->key, asBytes(text), HMACParams("SHA-256", 256));
    }
  }
  return request.toJSON();
}

// An error member that is not an object, or that has no text code, also gives an empty string.
std::string Answer::code() const {
  const Json* error = body.find("error");
  if (error == nullptr || !error->isObject()) return {};
  const Json* code = error->find("code");
  return code != nullptr && code->isString() ? code->asString() : std::string();
}

const Json& Answer::result() const {
  // Static, so the reference stays valid when there is no result. Otherwise the reference points
  // into body and must not outlive this Answer.
  static const Json null;
  const Json* r = body.find("result");
  return r ? *r : null;
}

// The app's time function keeps a pointer to the clock member, so a TestServer must stay at its
// address while the app lives.
TestServer::TestServer(const std::filesystem::path& dir, std::vector<std::string> admins) : outbox(dir / "outbox") {
  setLogEnabled(false);
  clock.millis = Timestamp::now().millis();
  ServerConfig config;
  config.dataDir = dir / "data";
  config.mail = "outbox:" + outbox.string();
  config.admins = std::move(admins);
  app = std::make_unique<ServerApp>(config, openSqliteStorage(config.dataDir.string()),
                                    makeMailer(config.mail, config.mailFrom), clock.fn());
}

// app_ refers to the ServerApp object and not to the owning pointer, so a user must not make calls
// once server.app has been replaced.
TestUser::TestUser(TestServer& server, std::string email)
    : email(std::move(email)), deviceId(uuid()), app_(*server.app), outbox_(server.outbox), clock_(server.clock) {}

Answer TestUser::call(const std::string& method, Json params) {
  Request request;
  request.method = method;
  request.params = std::move(params);
  request.device.id = deviceId;
  // Signed at the server's (test) time, which moves on by a millisecond per call as real time would
  // (two requests with equal params signed in the same millisecond carry the same signature).
    clock_.millis += 1;
  if (session) {
    const Timestamp time = app_.now();
    const std::string text = signedText(session->id, time, request.params);
    RequestAuthentication auth;
    auth.session = session->id;
    auth.time = time;
    auth.signature = getCryptoProvider().sign(*session->key, asBytes(text), HMACParams("SHA-256", 256));
    request.auth = std::move(auth);
  }
  HttpReply reply = app_.handle(request.toJSON());
  Answer answer;
  answer.status = reply.status;
  answer.body = unmarshal(reply.body);
  // Error answers are not checked for a signature. During login the session is still empty, so
  // those answers skip the check too.
  if (session && answer.code().empty()) {
    Response response = fromRaw<Response>(answer.body);
    EXPECT_TRUE(session->verify(response)) << method << " answer is not signed by the session";
  }
  return answer;
}

std::string TestUser::emailToken(const std::string& purpose, const std::string& address) {
  JsonObject params;
  params.append("email", address.empty() ? email : address);
  params.append("purpose", purpose);
  Answer started = call("startAuthRequest", Json::Array{Json(std::move(params))});
  EXPECT_EQ(started.code(), "") << marshal(started.body);
  if (!started.code().empty()) return {};
  const Json& r = started.result();
  // An address that is already verified gets its token at once, with no code to enter.
  if (r.find("requestStatus")->asString() == "verified") return r.find("token")->asString();
  JsonObject complete;
  complete.append("email", address.empty() ? email : address);
  complete.append("id", r.find("id")->asString());
  JsonObject data;
  data.append("code", latestCode(outbox_));
  complete.append("data", Json(std::move(data)));
  Answer done = call("completeAuthRequest", Json::Array{Json(std::move(complete))});
  EXPECT_EQ(done.code(), "") << marshal(done.body);
  // The token comes from the first answer; completing the request is what confirms it.
  return r.find("token")->asString();
}

namespace {
Bytes passwordSecret(const std::string& password) {
  return getCryptoProvider().hash(asBytes(password), HashParams("SHA-256"));
}
}  // namespace

// The ASSERT macros return from this function only, so after a failure the caller goes on with
// account unset.
void TestUser::signup(const std::string& password) {
  const std::string token = emailToken("login");
  Account acc;
  acc.email = email;
  acc.name = "Test User";
  acc.publicKey = getCryptoProvider().randomBytes(32);
  Auth auth(email);
  srp::Client srpClient;
  srpClient.initialize(passwordSecret(password));
  // The account is created with the SRP verifier derived from the password hash, not with the
  // password. login() must hash the same way or its proof will not match.
  auth.verifier = *srpClient.v();
  JsonObject params;
  params.append("authToken", token);
  params.append("account", acc.toRaw());
  params.append("auth", auth.toRaw());
  Answer created = call("createAccount", Json::Array{Json(std::move(params))});
  ASSERT_EQ(created.code(), "") << marshal(created.body);
  Answer loggedIn = login(password);
  ASSERT_EQ(loggedIn.code(), "") << marshal(loggedIn.body);
  Answer fetched = call("getAccount");
  ASSERT_EQ(fetched.code(), "") << marshal(fetched.body);
  account = fetched.result();
}

Answer TestUser::login(const std::string& password, const std::string& token) {
  // Dropping the old session first sends both login steps unsigned and leaves the user logged out
  // if either fails.
  session.reset();
  JsonObject start;
  start.append("email", email);
  if (!token.empty()) start.append("authToken", token);
  Answer started = call("startCreateSession", Json::Array{Json(std::move(start))});
  if (!started.code().empty()) return started;
  const Json& r = started.result();
  srp::Client srpClient;
  srpClient.initialize(passwordSecret(password));
  // The server's B has to be set before M1 and K are read, since both are derived from it.
  srpClient.setB(base64ToBytes(r.find("B")->asString()));
  JsonObject complete;
  complete.append("srpId", r.find("srpId")->asString());
  complete.append("accountId", r.find("accountId")->asString());
  complete.append("A", bytesToBase64(*srpClient.A()));
  complete.append("M", bytesToBase64(*srpClient.M1()));
  Answer done = call("completeCreateSession", Json::Array{Json(std::move(complete))});
  if (done.code().empty()) {
    Session s = fromRaw<Session>(done.result());
    // The key is the K computed on this side of the exchange; call() needs it to sign and cannot
    // work with a session that lacks it.
    s.key = *srpClient.K();
    session = std::move(s);
  }
  return done;
}

}  // namespace qv::server::test
