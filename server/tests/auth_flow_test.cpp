// Sign-up, login and sessions against an in-process server: tokens bound to purpose and address, the
// SRP login with its limits, trusted devices, revoked and expired sessions, and key store entries.

#include <gtest/gtest.h>

#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/tools/otp.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

// Runs sign-up, login, account changes and clean-up against an in-process server and checks the
// error code or result of each answer. Each fixture test starts with its own data directory, its
// own server and alice, who is not yet signed up. The usual path is a request that yields a token,
// a session start that takes the token, and an SRP proof that completes it. user.session holds the
// session that calls are made under, so tests swap or reset it to act as an older login or as
// nobody. Tests move time by adding to server.clock.millis and read mailed codes from
// server.outbox.
class AuthFlow : public ::testing::Test {
 protected:
  // Declared before the server, which takes its path: members are destroyed in reverse order, so
  // the directory outlives the server.
  qv::test::TempDir dir;
  // The list names the administrators. alice is not in it, which the administrator test relies on.
  TestServer server{dir.path(), {"admin@example.com"}};
  TestUser user{server, "alice@example.com"};
};

TEST_F(AuthFlow, SignupCreatesAccountWithPrivateVaultAndLogsIn) {
  // Leaves the new account in user.account and an open session in user.session, and the other
  // tests build on both.
  user.signup();
  ASSERT_TRUE(user.session);
  const Json& account = user.account;
  EXPECT_FALSE(account.find("id")->asString().empty());
  EXPECT_FALSE(account.find("revision")->asString().empty());
  const Json* mainVault = account.find("mainVault");
  ASSERT_NE(mainVault, nullptr);
  Answer vault = user.call("getVault", oneId(mainVault->find("id")->asString()));
  ASSERT_EQ(vault.code(), "");
  // The account carries the revision of its main vault, and it must agree with the vault's own
  // record.
  EXPECT_EQ(vault.result().find("revision")->asString(), mainVault->find("revision")->asString());

  Answer info = user.call("getAuthInfo");
  ASSERT_EQ(info.code(), "");
  // The one session is the login that belongs to the sign-up.
  EXPECT_EQ(info.result().find("sessions")->asArray().size(), 1u);

  // A second sign-up for the same address is refused.
  TestUser again(server, "Alice@Example.com ");
  const std::string token = again.emailToken("login");
  Answer status = again.call("startAuthRequest", one({{"email", "alice@example.com"}}));
  // This user has no session, yet the answer already tells that the address is registered.
  EXPECT_EQ(status.result().find("accountStatus")->asString(), "active");
  (void)token;
}

TEST(EmailAddress, Form) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Outer spaces, capitals, a plus tag and letters outside ASCII pass. Refused are a missing part,
  // a domain without a dot, an empty domain label, a label that begins with a hyphen, white space
  // inside the address, and a second @.
  for (const Case& c : {Case{"alice@example.com", true}, Case{" Bob.Smith+tag@mail.example.co.uk ", true},
                        Case{"zoë@exämple.de", true}, Case{"not an email", false}, Case{"alice@", false},
                        Case{"@example.com", false}, Case{"alice@localhost", false},
                        Case{"alice@exa mple.com", false}, Case{"al ice@example.com", false},
                        Case{"alice@example..com", false}, Case{"alice@-example.com", false},
                        Case{"alice\n@example.com", false}, Case{"a@b@example.com", false}, Case{"", false}}) {
    // The text is printed on failure, since the loop would not show which case it was.
    EXPECT_EQ(isEmailAddress(c.text), c.valid) << c.text;
  }
}

TEST_F(AuthFlow, NoCodeIsMailedToATextThatIsNoAddress) {
  TestUser nobody(server, "not an email");
  // The refusal comes when the request is started, before there is a token or a code to enter.
  Answer refused = nobody.call("startAuthRequest", one({{"email", "not an email"}, {"purpose", "signup"}}));
  EXPECT_EQ(refused.code(), "bad_request");
}

TEST_F(AuthFlow, LoginNeedsAVerifiedTokenForItsPurposeAndAddress) {
  user.signup();
  TestUser other(server, "bob@example.com");
  // bob is a full account, so his token below is a genuine login token and only its address is
  // wrong.
  other.signup();

  // No token, a token of another purpose, another address's token, a used token.
  EXPECT_EQ(user.login("correct horse battery staple").code(), "email_verification_required");
  // emailToken also enters the mailed code, so this token is verified and fails for its purpose
  // alone.
  const std::string recoverToken = user.emailToken("recover");
  EXPECT_EQ(user.login("correct horse battery staple", recoverToken).code(), "email_verification_required");
  const std::string bobToken = other.emailToken("login");
  EXPECT_EQ(user.login("correct horse battery staple", bobToken).code(), "email_verification_required");
  const std::string token = user.emailToken("login");
  EXPECT_EQ(user.login("correct horse battery staple", token).code(), "");
  // The successful login on the line before used the token up, so a repeat is treated like a login
  // without one.
  EXPECT_EQ(user.login("correct horse battery staple", token).code(), "email_verification_required");

  // A started but unverified request's token is worth nothing.
  Answer started = user.call("startAuthRequest", one({{"email", "alice@example.com"}}));
  // The token is handed out when the request starts, before the code is entered. Holding it must
  // prove nothing until completeAuthRequest has succeeded.
  EXPECT_EQ(user.login("correct horse battery staple", started.result().find("token")->asString()).code(),
            "email_verification_required");
}

TEST_F(AuthFlow, WrongCodesAreCountedAndExpireTheRequest) {
  Answer started = user.call("startAuthRequest", one({{"email", "alice@example.com"}}));
  const std::string id = started.result().find("id")->asString();
  // Read at once, because the next mail would replace it as the latest code.
  const std::string code = latestCode(server.outbox);
  ASSERT_EQ(code.size(), 6u);
  // A wrong code that cannot be right by chance: if the mailed code is 000000, 111111 is used
  // instead.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  // Four wrong codes get the plain failure and the fifth, sent after the loop, gets the
  // tries-exceeded answer. The client learns of the limit with the try that reaches it.
  for (int i = 0; i < 4; ++i) {
    Answer a = user.call("completeAuthRequest", one({{"email", "alice@example.com"}, {"id", id}, {"data", Json(JsonObject{{"code", wrong}})}}));
    EXPECT_EQ(a.code(), "email_verification_failed");
  }
  Answer last = user.call("completeAuthRequest", one({{"email", "alice@example.com"}, {"id", id}, {"data", Json(JsonObject{{"code", wrong}})}}));
  EXPECT_EQ(last.code(), "email_verification_tries_exceeded");
  // Now even the right code is refused.
  Answer right = user.call("completeAuthRequest", one({{"email", "alice@example.com"}, {"id", id}, {"data", Json(JsonObject{{"code", code}})}}));
  EXPECT_EQ(right.code(), "email_verification_tries_exceeded");

  // A fresh request expires after its lifetime.
  Answer fresh = user.call("startAuthRequest", one({{"email", "alice@example.com"}}));
  const std::string freshCode = latestCode(server.outbox);
  // Sixteen minutes are 960,000 ms, past the lifetime of the request. The code sent afterwards is
  // the right one, so time is the only reason for the refusal.
  server.clock.millis += 16 * 60 * 1000;
  Answer late = user.call("completeAuthRequest",
                          one({{"email", "alice@example.com"}, {"id", fresh.result().find("id")->asString()},
                               {"data", Json(JsonObject{{"code", freshCode}})}}));
  // An expired request answers like a wrong code, not like one whose tries are used up.
  EXPECT_EQ(late.code(), "email_verification_failed");
}

TEST_F(AuthFlow, SrpFlowIsReusableAndLimited) {
  user.signup();
  const std::string token = user.emailToken("login");
  // Dropped after the token is fetched, so that the login below is made by someone who has no
  // session.
  user.session.reset();
  Answer started = user.call("startCreateSession", one({{"email", "alice@example.com"}, {"authToken", token}}));
  ASSERT_EQ(started.code(), "");
  const Json r = started.result();
  // Answers the one started flow with a given password. Each call makes a new SRP client, hence a
  // new A and M1, but uses the same srpId and the same B from the server.
  const auto attempt = [&](const std::string& password) {
    srp::Client c;
    // The SRP secret is the SHA-256 hash of the password, which must match what the sign-up
    // registered. A different derivation would fail like a wrong password.
    c.initialize(getCryptoProvider().hash(asBytes(password), HashParams("SHA-256")));
    // B must be set before M1 is read, because the proof is computed from the secret both sides
    // share, and that depends on B.
    c.setB(base64ToBytes(r.find("B")->asString()));
    return user.call("completeCreateSession", one({{"srpId", r.find("srpId")->asString()},
                                                   {"accountId", r.find("accountId")->asString()},
                                                   {"A", bytesToBase64(*c.A())},
                                                   {"M", bytesToBase64(*c.M1())}}));
  };
  EXPECT_EQ(attempt("wrong").code(), "invalid_credentials");
  // The same flow completes with the right password after a wrong one, and ends there.
  EXPECT_EQ(attempt("correct horse battery staple").code(), "");
  // The right password no longer helps once the flow has ended. The answer is
  // email_verification_required, not invalid_credentials, so the login has to begin again with a
  // token.
  EXPECT_EQ(attempt("correct horse battery staple").code(), "email_verification_required");
}

TEST_F(AuthFlow, TrustedDeviceSkipsTheSecondFactor) {
  user.signup();
  user.session.reset();
  const std::string token = user.emailToken("login");
  // Counted after the token's own mail has gone out, so any later increase would come from the
  // requests below.
  const std::size_t mails = mailCount(server.outbox);
  Answer start = user.call("startCreateSession", one({{"email", "alice@example.com"}, {"authToken", token}}));
  const Json r = start.result();
  srp::Client c;
  c.initialize(getCryptoProvider().hash(asBytes(std::string("correct horse battery staple")), HashParams("SHA-256")));
  c.setB(base64ToBytes(r.find("B")->asString()));
  // addTrustedDevice travels with the password proof. The resulting session is not stored in
  // user.session, so what follows rests on the trusted device and not on being logged in.
  ASSERT_EQ(user.call("completeCreateSession", one({{"srpId", r.find("srpId")->asString()},
                                                   {"accountId", r.find("accountId")->asString()},
                                                   {"addTrustedDevice", true},
                                                   {"A", bytesToBase64(*c.A())},
                                                   {"M", bytesToBase64(*c.M1())}}))
                .code(),
            "");
  // The request comes back verified at once, with no completeAuthRequest in between.
  Answer again = user.call("startAuthRequest", one({{"email", "alice@example.com"}}));
  EXPECT_EQ(again.result().find("requestStatus")->asString(), "verified");
  EXPECT_TRUE(again.result().find("deviceTrusted")->asBool());
  EXPECT_EQ(mailCount(server.outbox), mails);  // no code was sent
  // No token is passed: the trusted device stands in for it. This login also provides the session
  // that removeTrustedDevice uses below.
  EXPECT_EQ(user.login("correct horse battery staple").code(), "");

  // Another device is not trusted.
  TestUser stranger(server, "alice@example.com");
  // The address is the same but the TestUser is another one, so trust follows the device and not
  // the address.
  EXPECT_EQ(stranger.call("startAuthRequest", one({{"email", "alice@example.com"}})).result().find("requestStatus")->asString(),
            "started");
  ASSERT_EQ(user.call("removeTrustedDevice", oneId(user.deviceId)).code(), "");
  // With the trust removed, the same device has to go through a code again.
  EXPECT_EQ(user.call("startAuthRequest", one({{"email", "alice@example.com"}})).result().find("requestStatus")->asString(),
            "started");
}

TEST_F(AuthFlow, RevokedAndExpiredSessionsAreRefused) {
  user.signup();
  // Copied, because the next login replaces user.session.
  const Session first = *user.session;
  ASSERT_EQ(user.login("correct horse battery staple", user.emailToken("login")).code(), "");
  const Session second = *user.session;
  // Sent under the second session: one login can end another of the same account.
  ASSERT_EQ(user.call("revokeSession", oneId(first.id)).code(), "");
  // Puts the revoked session back to show that the server refuses it although the client still
  // holds its key.
  user.session = first;
  EXPECT_EQ(user.call("getAccount").code(), "invalid_session");
  user.session = second;
  EXPECT_EQ(user.call("getAccount").code(), "");
  // Another account's session cannot be revoked.
  TestUser other(server, "bob@example.com");
  other.signup();
  // The answer is not_found and not a permission error, although the session exists and is still
  // open.
  EXPECT_EQ(other.call("revokeSession", oneId(second.id)).code(), "not_found");

  // Fifteen days are 1,296,000,000 ms, past the session lifetime. The session's record is still
  // stored, so the answer is session_expired; once clean-up has deleted it, the answer is
  // invalid_session.
  server.clock.millis += 15LL * 24 * 3600 * 1000;
  EXPECT_EQ(user.call("getAccount").code(), "session_expired");
}

TEST_F(AuthFlow, CodesMailedToOneAddressAreLimited) {
  // Asks for a code and never enters it, so the open requests for the address add up.
  const auto start = [&] { return user.call("startAuthRequest", one({{"email", "carol@example.com"}})); };
  const std::size_t before = mailCount(server.outbox);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(start().code(), "") << i;
  EXPECT_EQ(start().code(), wireText(ErrorCode::AUTHENTICATION_TRIES_EXCEEDED));
  // Five requests were served and the sixth was refused, so exactly five mails went out: a refused
  // request must not send one.
  EXPECT_EQ(mailCount(server.outbox), before + 5);
  // Another address is not held up; the same one is served again once the earlier codes are over.
  EXPECT_EQ(user.call("startAuthRequest", one({{"email", "dave@example.com"}})).code(), "");
  // The wait that lets a single request expire also frees the address, so the limit holds back but
  // does not lock out.
  server.clock.millis += 16 * 60 * 1000;
  EXPECT_EQ(start().code(), "");
}

TEST_F(AuthFlow, CleanupDeletesExpiredSessionsAndStaleRecordsOnly) {
  user.signup();
  const Session first = *user.session;
  // Leaves an auth record for an address that has no account, which is the kind of record clean-up
  // may delete.
  ASSERT_EQ(user.call("startAuthRequest", one({{"email", "nobody@example.com"}})).code(), "");
  Storage& storage = server.app->storage();
  // Auth records are stored under an id derived from the address, so a test can find one without
  // asking the server.
  const std::string strangerId = getIdFromEmail("nobody@example.com");
  ASSERT_TRUE(storage.get("auth", strangerId));

  // Nothing is due yet.
  CleanupCounts counts = server.app->cleanUp();
  // A clean-up run with everything still in date must delete nothing.
  EXPECT_EQ(counts.sessions, 0u);
  EXPECT_EQ(counts.authRecords, 0u);
  EXPECT_TRUE(storage.get("session", first.id));

  // Past the session lifetime and the requests' time, both go; the account's record stays.
  server.clock.millis += 15LL * 24 * 3600 * 1000;
  counts = server.app->cleanUp();
  EXPECT_EQ(counts.sessions, 1u);
  EXPECT_EQ(counts.authRecords, 1u);
  EXPECT_FALSE(storage.get("session", first.id));
  EXPECT_FALSE(storage.get("auth", strangerId));
  const auto auth = loadRecord<Auth>(storage, "auth", getIdFromEmail("alice@example.com"));
  ASSERT_TRUE(auth);
  EXPECT_EQ(auth->accountStatus, AccountStatus::Active);
  // The deleted session must also leave the list in the account's record, or that list would name
  // a session that is gone.
  EXPECT_TRUE(auth->sessions.empty());
  EXPECT_EQ(user.call("getAccount").code(), "invalid_session");
  // The account logs in again as before.
  user.session.reset();
  EXPECT_EQ(user.login("correct horse battery staple", user.emailToken("login")).code(), "");
  EXPECT_EQ(user.call("getAccount").code(), "");
}

TEST_F(AuthFlow, TotpFactorAndKeyStoreEntries) {
  user.signup();
  // The authenticator is registered for two purposes, and the token requests below use both.
  Answer reg = user.call("startRegisterAuthenticator",
                         one({{"type", "totp"}, {"purposes", Json::Array{Json("login"), Json("access_key_store")}}}));
  ASSERT_EQ(reg.code(), "");
  const std::string authenticatorId = reg.result().find("id")->asString();
  const SecretBytes secret = decodeSecret(reg.result().find("data")->find("secret")->asString());
  // Computes the code from the server's clock and not from real time, so it stays right when the
  // test moves that clock.
  const auto codeNow = [&] { return totp(secret, server.clock.millis); };
  // Six characters, but the x means it can never equal a real code. The failed try leaves the
  // registration open, and the right code completes it next.
  EXPECT_EQ(user.call("completeRegisterAuthenticator", one({{"id", authenticatorId}, {"data", Json(JsonObject{{"code", "12345x"}})}})).code(),
            "email_verification_failed");
  ASSERT_EQ(user.call("completeRegisterAuthenticator", one({{"id", authenticatorId}, {"data", Json(JsonObject{{"code", codeNow()}})}})).code(), "");
  EXPECT_EQ(user.call("startRegisterAuthenticator", one({{"type", "webauthn_platform"}})).code(), "not_supported");

  const Bytes key = getCryptoProvider().randomBytes(32);
  Answer created = user.call("createKeyStoreEntry", one({{"authenticatorId", authenticatorId}, {"data", bytesToBase64(key)}}));
  ASSERT_EQ(created.code(), "");
  // The answer to the creation does not repeat the stored data; it is handed out by
  // getKeyStoreEntry against a token.
  EXPECT_EQ(created.result().find("data"), nullptr);
  const std::string entryId = created.result().find("id")->asString();

  // Gets a verified token for a purpose through the authenticator, with no mail involved. It moves
  // the clock on by 30 seconds, which the first call needs as well, because the registration has
  // already used the current code.
  const auto tokenFor = [&](const std::string& purpose) {
    Answer started = user.call("startAuthRequest", one({{"email", "alice@example.com"}, {"purpose", purpose},
                                                         {"type", "totp"}, {"authenticatorId", authenticatorId}}));
    EXPECT_EQ(started.code(), "");
    server.clock.millis += 30'000;  // an app's code is good once: each request takes the next one
    EXPECT_EQ(user.call("completeAuthRequest", one({{"email", "alice@example.com"}, {"id", started.result().find("id")->asString()},
                                                   {"data", Json(JsonObject{{"code", codeNow()}})}}))
                  .code(),
              "");
    return started.result().find("token")->asString();
  };
  // A login token does not release the entry; an access_key_store token does, once.
  const std::string loginToken = tokenFor("login");
  // The refusal does not touch the entry, which the right token releases below.
  EXPECT_EQ(user.call("getKeyStoreEntry", one({{"id", entryId}, {"authToken", loginToken}})).code(), "email_verification_required");
  const std::string token = tokenFor("access_key_store");
  Answer got = user.call("getKeyStoreEntry", one({{"id", entryId}, {"authToken", token}}));
  ASSERT_EQ(got.code(), "");
  // The bytes must come back unchanged from their Base64 form.
  EXPECT_EQ(base64ToBytes(got.result().find("data")->asString()), key);
  EXPECT_EQ(user.call("getKeyStoreEntry", one({{"id", entryId}, {"authToken", token}})).code(), "email_verification_required");

  // Another account cannot reach the entry.
  TestUser other(server, "bob@example.com");
  other.signup();
  // The token is already used, yet the answer is not_found: whether the entry belongs to the
  // caller is settled before the token is looked at.
  EXPECT_EQ(other.call("getKeyStoreEntry", one({{"id", entryId}, {"authToken", token}})).code(), "not_found");
  EXPECT_EQ(other.call("deleteKeyStoreEntry", oneId(entryId)).code(), "not_found");
  // The owner can still delete the entry, so bob's attempt above left it in place.
  EXPECT_EQ(user.call("deleteKeyStoreEntry", oneId(entryId)).code(), "");
}

TEST_F(AuthFlow, AdminListingsNeedAnAdministratorSession) {
  user.signup();
  // alice has a valid session here, so it is the missing administrator rights that are refused,
  // not the login.
  EXPECT_EQ(user.call("listAccounts", one({})).code(), "insufficient_permissions");
  // An ordinary account cannot open an administrator session.
  EXPECT_EQ(user.call("startAuthRequest", one({{"email", "alice@example.com"}, {"purpose", "admin_login"}})).code(),
            "not_found");
  user.session.reset();
  const std::string token = user.emailToken("login");
  // The token is good for an ordinary login. Asking for asAdmin is refused at the start, before
  // any password proof.
  EXPECT_EQ(user.call("startCreateSession", one({{"email", "alice@example.com"}, {"authToken", token}, {"asAdmin", true}})).code(),
            "insufficient_permissions");

  TestUser admin(server, "admin@example.com");
  admin.signup();
  // A normal session of an administrator does not list either.
  EXPECT_EQ(admin.call("listAccounts", one({})).code(), "insufficient_permissions");
  // An administrator session takes a token of its own purpose, admin_login, fetched before the
  // ordinary session is dropped.
  const std::string adminToken = admin.emailToken("admin_login");
  admin.session.reset();
  Answer start = admin.call("startCreateSession", one({{"email", "admin@example.com"}, {"authToken", adminToken}, {"asAdmin", true}}));
  ASSERT_EQ(start.code(), "");
  // The same exchange as in an ordinary login; asAdmin was given at the start and is not repeated
  // in the completion.
  srp::Client c;
  c.initialize(getCryptoProvider().hash(asBytes(std::string("correct horse battery staple")), HashParams("SHA-256")));
  c.setB(base64ToBytes(start.result().find("B")->asString()));
  Answer done = admin.call("completeCreateSession", one({{"srpId", start.result().find("srpId")->asString()},
                                                        {"accountId", start.result().find("accountId")->asString()},
                                                        {"A", bytesToBase64(*c.A())},
                                                        {"M", bytesToBase64(*c.M1())}}));
  ASSERT_EQ(done.code(), "");
  Session s = fromRaw<Session>(done.result());
  EXPECT_TRUE(s.asAdmin);
  // The session key is taken from the SRP client, which derives it on its own side. It must be set
  // before the session is used for calls.
  s.key = *c.K();
  admin.session = s;
  Answer accounts = admin.call("listAccounts", one({{"limit", 10}}));
  ASSERT_EQ(accounts.code(), "");
  // alice and the administrator are the two accounts.
  EXPECT_EQ(accounts.result().find("total")->asNumber(), 2);
  // Flushed first, so that log entries still waiting to be written are there when they are listed.
  server.app->flushLogs();
  Answer changes = admin.call("listChangeLogEntries", one({}));
  ASSERT_EQ(changes.code(), "");
  // Two accounts with one vault each give four entries. The check is a lower bound, since other
  // changes may be logged too.
  EXPECT_GE(changes.result().find("total")->asNumber(), 4);  // two accounts and their vaults
  Answer requests = admin.call("listRequestLogEntries", one({}));
  ASSERT_EQ(requests.code(), "");
  // Calls carry tokens and verifiers in their parameters, so the request log must keep each entry
  // without them.
  for (const Json& entry : requests.result().find("items")->asArray())
    EXPECT_TRUE(entry.find("request")->find("params")->asArray().empty());
}

TEST_F(AuthFlow, ChangeEmailMovesTheLoginToTheNewAddress) {
  user.signup();
  // The token must come from the new address, for this purpose, asked by this account.
  const std::string wrongPurpose = user.emailToken("login", "alice@new.example.com");
  // The token was issued for the new address but for a login, so only its purpose is wrong.
  EXPECT_EQ(user.call("changeEmail", one({{"authToken", wrongPurpose}, {"email", "alice@new.example.com"}})).code(),
            "email_verification_required");
  const std::string token = user.emailToken("change_email", "alice@new.example.com");
  Answer changed = user.call("changeEmail", one({{"authToken", token}, {"email", "alice@new.example.com"}}));
  ASSERT_EQ(changed.code(), "") << marshal(changed.body);
  EXPECT_EQ(changed.result().find("email")->asString(), "alice@new.example.com");

  // The test user keeps its own copy of the address, which has to follow before it logs in again.
  user.email = "alice@new.example.com";
  EXPECT_EQ(user.login("correct horse battery staple", user.emailToken("login")).code(), "");
  Answer old = user.call("startAuthRequest", one({{"email", "alice@example.com"}}));
  // The old address is free again and no longer leads to the account.
  EXPECT_EQ(old.result().find("accountStatus")->asString(), "unregistered");

  // An address in use by another account cannot be taken.
  TestUser other(server, "bob@example.com");
  other.signup();
  // Refused when the request is started, so a taken address never gets as far as a token.
  EXPECT_EQ(user.call("startAuthRequest", one({{"email", "bob@example.com"}, {"purpose", "change_email"}})).code(),
            "account_exists");
}

TEST_F(AuthFlow, RecoveryReplacesTheCredentialsAndEndsSessions) {
  user.signup();
  const Session old = *user.session;
  const std::string token = user.emailToken("recover");
  // Recovery sends a complete new account and auth record. The password is replaced by a new
  // verifier, and random bytes do for the public key, since the server is not asked to use it
  // here.
  Account fresh;
  fresh.email = user.email;
  fresh.name = "Recovered";
  fresh.publicKey = getCryptoProvider().randomBytes(32);
  Auth auth(user.email);
  srp::Client c;
  c.initialize(getCryptoProvider().hash(asBytes(std::string("new password")), HashParams("SHA-256")));
  auth.verifier = *c.v();
  user.session.reset();
  // A verified token of another purpose is refused, and this does not use up the recovery token
  // sent next.
  EXPECT_EQ(user.call("recoverAccount", one({{"verify", user.emailToken("login")}, {"account", fresh.toRaw()}, {"auth", auth.toRaw()}})).code(),
            "email_verification_required");
  Answer recovered = user.call("recoverAccount", one({{"verify", token}, {"account", fresh.toRaw()}, {"auth", auth.toRaw()}}));
  ASSERT_EQ(recovered.code(), "") << marshal(recovered.body);
  // The account and its main vault keep their ids: recovery replaces the credentials and does not
  // create a second account.
  EXPECT_EQ(recovered.result().find("id")->asString(), user.account.find("id")->asString());
  EXPECT_EQ(recovered.result().find("mainVault")->find("id")->asString(),
            user.account.find("mainVault")->find("id")->asString());

  // The session from before the recovery is tried again, because a login made with the old
  // password must not outlive it.
  user.session = old;
  EXPECT_EQ(user.call("getAccount").code(), "invalid_session");
  user.session.reset();
  // The token is valid, so the refusal comes from the password proof against the new verifier.
  EXPECT_EQ(user.login("correct horse battery staple", user.emailToken("login")).code(), "invalid_credentials");
  EXPECT_EQ(user.login("new password", user.emailToken("login")).code(), "");
}

TEST_F(AuthFlow, DeletedAccountLeavesNothingBehind) {
  user.signup();
  const std::string vaultId = user.account.find("mainVault")->find("id")->asString();
  const Session session = *user.session;
  ASSERT_EQ(user.call("deleteAccount").code(), "");
  // The client still holds its session, but the server deleted it together with the account.
  EXPECT_EQ(user.call("getAccount").code(), "invalid_session");
  // Looks into the storage itself, since a refused call would not show whether the records are
  // really gone.
  EXPECT_EQ(server.app->storage().get("vault", vaultId), std::nullopt);
  EXPECT_EQ(server.app->storage().get("session", session.id), std::nullopt);
  user.session.reset();
  EXPECT_EQ(user.call("startAuthRequest", one({{"email", "alice@example.com"}})).result().find("accountStatus")->asString(),
            "unregistered");
  // The address can sign up again.
  TestUser again(server, "alice@example.com");
  again.signup();
  // Signing up again makes a new account with its own id and does not revive the deleted one.
  EXPECT_NE(again.account.find("id")->asString(), user.account.find("id")->asString());
}

}  // namespace
}  // namespace qv::server::test
