// Attacks on organization roles, bound memberships, login secrets at rest and account enumeration,
// each sent as signed requests by a client that does what the server lets it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "auth_service.hpp"
#include "quorvane/containers/srp.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/vault.hpp"
#include "quorvane/protocol/auth.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

// Each test signs up users against a server on a temporary directory, sends requests as them and
// compares the error codes. The tests then look past the answer: at the organization as its owner
// sees it, or at the login record loaded straight from the server's storage. Passwords become SRP
// secrets through one SHA-256 hash here, which must match what the user's own login does, because
// recover() stores a verifier made this way and then logs in with the same password. The test
// clock and the mail outbox stand in for real time and real mail, so codes and expiry times are
// under the test's control.
Bytes secretOf(const std::string& password) { return getCryptoProvider().hash(asBytes(password), HashParams("SHA-256")); }

class Attacks : public ::testing::Test {
 protected:
  // Declared before the server, so the directory is created first and removed only after the
  // server is destroyed.
  qv::test::TempDir dir;
  TestServer server{dir.path(), {"admin@example.com"}};

  Auth storedAuth(const std::string& email) {
    auto auth = loadAuth(server.app->storage(), email);
    EXPECT_TRUE(auth.has_value()) << email;
    // If no record was found, the test is already marked as failed. The empty record lets it go on
    // without dereferencing an empty optional.
    return auth ? std::move(*auth) : Auth(email);
  }

  /// Replaces the user's credentials through the recovery (which suspends its memberships) and logs in.
  void recover(TestUser& user, const std::string& password) {
    const std::string token = user.emailToken("recover");
    Account fresh;
    fresh.email = user.email;
    fresh.name = "Recovered";
    // Random bytes will do as the public key, since the tests never use a matching private key.
    fresh.publicKey = getCryptoProvider().randomBytes(32);
    Auth auth(user.email);
    srp::Client c;
    c.initialize(secretOf(password));
    auth.verifier = *c.v();
    // Without the old session, the recovery rests on the mailed token alone.
    user.session.reset();
    Answer recovered = user.call("recoverAccount", one({{"verify", token}, {"account", fresh.toRaw()}, {"auth", auth.toRaw()}}));
    ASSERT_EQ(recovered.code(), "") << marshal(recovered.body);
    // The recovery token has its own purpose, so the login asks for a token of its own.
    ASSERT_EQ(user.login(password, user.emailToken("login")).code(), "");
  }
};

// The member record carries both the account id and the address. The test depends on the id
// deciding: the mover keeps its rights after changing its address, and the new account on the old
// address gets none.
OrgMember memberFor(const TestUser& user, OrgRole role, const std::string& vaultId) {
  OrgMember m;
  m.accountId = user.account.find("id")->asString();
  m.email = user.email;
  m.name = user.email;
  m.role = role;
  m.status = OrgMemberStatus::Active;
  m.vaults.push_back(VaultAssignment{vaultId, false});
  return m;
}

// Every row is an attack by a member that must hold no role (suspended after a recovery, or a new account
// on the address a member gave up) or by an admin reaching for what only the owner may change.
TEST_F(Attacks, OrganizationRolesHoldOnlyForActiveMembersBoundByAccount) {
  TestUser owner(server, "owner@example.com");
  TestUser admin(server, "admin2@example.com");
  TestUser mover(server, "mover@example.com");
  TestUser helper(server, "helper@example.com");
  owner.signup();
  admin.signup();
  mover.signup();
  helper.signup();

  Org draft;
  draft.name = "Team";
  const std::string orgId = owner.call("createOrg", Json::Array{draft.toRaw()}).result().find("id")->asString();
  Vault vaultDraft;
  vaultDraft.name = "Shared";
  vaultDraft.org = OrgRef{orgId, "Team", std::nullopt, ""};
  const std::string vaultId = owner.call("createVault", Json::Array{vaultDraft.toRaw()}).result().find("id")->asString();
  {
    // Read again after the vault was created, so the update builds on the organization as it now
    // stands. The creator is members[0]; the loop appends the admin, the mover and the helper as
    // 1, 2 and 3, and a later step picks the helper by that index.
    Org org = fromRaw<Org>(owner.call("getOrg", oneId(orgId)).result());
    org.members[0].vaults.push_back(VaultAssignment{vaultId, false});
    for (TestUser* u : {&admin, &mover, &helper})
      org.members.push_back(memberFor(*u, u == &helper ? OrgRole::Member : OrgRole::Admin, vaultId));
    Invite pending("invitee@example.com");
    pending.id = "invite-1";
    // Expires 86,400,000 ms, one day, after the test clock's current time, so the invitation is
    // still open throughout the test.
    pending.expires = Timestamp(server.clock.millis + 24LL * 3600 * 1000);
    org.invites.push_back(pending);
    ASSERT_EQ(owner.call("updateOrg", Json::Array{org.toRaw()}).code(), "");
  }

  // The admin is recovered (and suspended); the mover gives up its address, which a new account takes.
  recover(admin, "new password");
  // The token is requested for the new address. Once the change is through, the old address is
  // free, and only then can the second account sign up with it.
  const std::string moverToken = mover.emailToken("change_email", "moved@example.com");
  ASSERT_EQ(mover.call("changeEmail", one({{"authToken", moverToken}, {"email", "moved@example.com"}})).code(), "");
  TestUser impostor(server, "mover@example.com");
  impostor.signup();

  // Fetches the organization anew on each call, so every altered copy starts from the current
  // state and a refusal can't come from outdated data.
  const auto currentOrg = [&] { return owner.call("getOrg", oneId(orgId)).result(); };
  // Empties the assignments of all members but the suspended admin, so sending it would cut the
  // others off from the vault.
  const auto withoutAssignments = [&] {
    Json org = currentOrg();
    for (Json& m : org["members"].asArray())
      if (m.find("email")->asString() != "admin2@example.com") m["vaults"] = Json::array();
    return org;
  };
  // Changes only the address and keeps the invitation's id, so the update looks like the same
  // invitation sent elsewhere.
  const auto withInviteTo = [&](const std::string& email) {
    Json org = currentOrg();
    org["invites"].asArray()[0]["email"] = email;
    return org;
  };
  const auto withoutInvites = [&] {
    Json org = currentOrg();
    org["invites"] = Json::array();
    return org;
  };
  struct Row {
    const char* attack;
    TestUser* by;
    std::function<Answer()> send;
  };
  // The lambdas hold references and build their requests only when the loop runs them. The
  // payloads are otherwise valid: the vault update, for example, sends back what the owner has
  // just read. That leaves the sender's role as the reason for refusal.
  const std::vector<Row> rows = {
      {"suspended admin deletes a shared vault", &admin, [&] { return admin.call("deleteVault", oneId(vaultId)); }},
      {"suspended admin strips the others' assignments", &admin,
       [&] { return admin.call("updateOrg", Json::Array{withoutAssignments()}); }},
      {"suspended admin creates a vault", &admin,
       [&] { return admin.call("createVault", Json::Array{vaultDraft.toRaw()}); }},
      {"suspended admin writes the shared vault", &admin,
       [&] { return admin.call("updateVault", Json::Array{owner.call("getVault", oneId(vaultId)).result()}); }},
      {"admin redirects the owner's invitation", &mover,
       [&] { return mover.call("updateOrg", Json::Array{withInviteTo("attacker@example.com")}); }},
      {"admin drops the owner's invitation", &mover, [&] { return mover.call("updateOrg", Json::Array{withoutInvites()}); }},
      {"new account on a member's old address reads the organization", &impostor,
       [&] { return impostor.call("getOrg", oneId(orgId)); }},
      {"new account on a member's old address reads the shared vault", &impostor,
       [&] { return impostor.call("getVault", oneId(vaultId)); }},
      {"new account on a member's old address deletes the shared vault", &impostor,
       [&] { return impostor.call("deleteVault", oneId(vaultId)); }},
      {"new account on a member's old address changes assignments", &impostor,
       [&] { return impostor.call("updateOrg", Json::Array{withoutAssignments()}); }},
  };
  for (const auto& row : rows) {
    Answer answer = row.send();
    EXPECT_EQ(answer.code(), "insufficient_permissions") << row.attack << ": " << marshal(answer.body);
  }

  // Nothing the attacks aimed at changed, and the rightful members keep their rights.
  const Org after = fromRaw<Org>(currentOrg());
  // Stops the test here if the invitation is gone, because the next line indexes into the list.
  ASSERT_EQ(after.invites.size(), 1u);
  EXPECT_EQ(after.invites[0].email, "invitee@example.com");
  // All four members were given exactly one assignment, so a count of 0 means that a stripping
  // update got through.
  for (const auto& m : after.members) EXPECT_EQ(m.vaults.size(), 1u) << m.email;
  EXPECT_EQ(owner.call("getVault", oneId(vaultId)).code(), "");
  EXPECT_EQ(mover.call("getVault", oneId(vaultId)).code(), "") << "the member that changed its address";
  EXPECT_EQ(admin.call("getVault", oneId(vaultId)).code(), "") << "a suspended member still reads";
  Json assignmentsOnly = currentOrg();
  // Index 3 is the helper. This update must succeed: it shows that the mover's earlier refusals
  // came from touching invitations, not from a general ban on updates by admins.
  assignmentsOnly["members"].asArray()[3]["vaults"] = Json::array();
  EXPECT_EQ(mover.call("updateOrg", Json::Array{assignmentsOnly}).code(), "") << "an active admin changes assignments";
}

TEST_F(Attacks, LoginSecretsAreNotKeptReadable) {
  TestUser user(server, "alice@example.com");
  user.signup();
  // Loads the record from storage on each call, so it counts what the server has really kept at
  // that moment.
  const auto flowSecrets = [&] {
    std::size_t withB = 0;
    for (const auto& s : storedAuth(user.email).srpSessions) withB += s.b.has_value() ? 1 : 0;
    return withB;
  };
  // A completed login keeps no server secret of its flow.
  EXPECT_EQ(flowSecrets(), 0u) << "after the login of the sign-up";

  // A flow that runs out of tries keeps none either, and stays refused.
  user.session.reset();
  // The token is fetched while the arguments are built, so its own start and completion are over
  // before the login flow opens.
  Answer started = user.call("startCreateSession", one({{"email", user.email}, {"authToken", user.emailToken("login")}}));
  ASSERT_EQ(started.code(), "");
  EXPECT_EQ(flowSecrets(), 1u);
  const Json r = started.result();
  // Makes a new client for each try but reuses the flow id and server value of the one started
  // login, so all tries count against the same flow.
  const auto attempt = [&](const std::string& password) {
    srp::Client c;
    c.initialize(secretOf(password));
    c.setB(base64ToBytes(r.find("B")->asString()));
    return user.call("completeCreateSession", one({{"srpId", r.find("srpId")->asString()},
                                                   {"accountId", r.find("accountId")->asString()},
                                                   {"A", bytesToBase64(*c.A())},
                                                   {"M", bytesToBase64(*c.M1())}}));
  };
  // The limit is read from the configuration. With a limit of 3, for example, tries 0, 1 and 2
  // each fail as wrong credentials, and the third already clears the stored secret.
  for (int i = 0; i < server.app->config().maxLoginTriesPerFlow; ++i) EXPECT_EQ(attempt("wrong").code(), "invalid_credentials");
  EXPECT_EQ(flowSecrets(), 0u) << "after the last try of a flow";
  // Sends the right password, so the refusal can only come from the used-up tries and not from a
  // wrong proof.
  EXPECT_EQ(attempt("correct horse battery staple").code(), "email_verification_tries_exceeded");

  // A code's stored digest is keyed with the server's secret (an owner-only file), not a plain hash.
  Answer code = user.call("startAuthRequest", one({{"email", user.email}, {"purpose", "login"}}));
  ASSERT_EQ(code.code(), "");
  const std::string requestId = code.result().find("id")->asString();
  // Must be read before any further mail goes out, since it takes the newest code from the outbox.
  const std::string sent = latestCode(server.outbox);
  Auth auth = storedAuth(user.email);
  const AuthRequest& request = auth.authRequests.back();
  // Makes sure that the last stored request is the one just started. Otherwise the digests below
  // would be compared with the wrong entry.
  ASSERT_EQ(request.id, requestId);
  const std::string stored = request.state.find("codeDigest")->asString();
  // The digest covers the request id together with the code, so the same code in two requests
  // gives two different digests.
  const std::string text = requestId + ":" + sent;
  // Codes are short, so anyone with a plain hash and the request id could find the code by trying
  // them all.
  EXPECT_NE(stored, bytesToBase64(getCryptoProvider().hash(asBytes(text), HashParams("SHA-256"))));
  const auto secretFile = server.app->config().dataDir / "server-secret";
  struct stat info {};
  ASSERT_EQ(::stat(secretFile.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0600 is read and write for the
  // owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::ifstream in(secretFile, std::ios::binary);
  // The extra parentheses around the first iterator are needed; without them C++ would read the
  // line as a function declaration.
  const Bytes key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Recomputing the digest with the file's bytes proves that this file really holds the key in
  // use.
  EXPECT_EQ(stored, bytesToBase64(getCryptoProvider().sign(key, asBytes(text), HMACParams("SHA-256", 256))));

  // A digest stored unkeyed (before an upgrade) matches nothing, and a new code works at once.
  auth.authRequests.back().state["codeDigest"] = bytesToBase64(getCryptoProvider().hash(asBytes(text), HashParams("SHA-256")));
  // Writes back the record with only the digest replaced. The correct code is sent next, so its
  // failure comes from the digest alone.
  saveAuth(server.app->storage(), auth);
  EXPECT_EQ(user.call("completeAuthRequest", one({{"email", user.email}, {"id", requestId}, {"data", Json(JsonObject{{"code", sent}})}}))
                .code(),
            "email_verification_failed");
  // Runs a whole new request through to its token, which shows that the old entry doesn't block
  // the address.
  EXPECT_FALSE(user.emailToken("login").empty());
}

// Each probe is sent for an address with an account and one without; whoever has not proven the
// address gets the same answer for both.
TEST_F(Attacks, UnknownAndKnownAddressesAnswerAlike) {
  TestUser known(server, "alice@example.com");
  known.signup();
  known.session.reset();
  known.deviceId = uuid();  // not a trusted device
  TestUser unknown(server, "nobody@example.com");

  // Well-formed credentials and account data serve as templates. The probes copy them and fill in
  // the address, so a refusal can't be blamed on malformed input.
  Auth auth(known.email);
  srp::Client c;
  c.initialize(secretOf("whatever"));
  auth.verifier = *c.v();
  Account account;
  account.publicKey = getCryptoProvider().randomBytes(32);
  struct Probe {
    const char* what;
    std::function<Json(const std::string& email)> params;
    const char* method;
    const char* expected;
  };
  // Each probe builds its parameters from the address alone, so the two requests of a pair differ
  // in nothing else the probe controls. Neither address is the administrator configured in the
  // fixture, so the administrator probes must fail for both.
  const std::vector<Probe> probes = {
      {"recovery start", [](const std::string& e) { return one({{"email", e}, {"purpose", "recover"}}); }, "startAuthRequest", ""},
      {"recovery without a valid token",
       [&](const std::string& e) {
         Account a = account;
         a.email = e;
         Auth x = auth;
         x.email = e;
         return one({{"verify", "forged"}, {"account", a.toRaw()}, {"auth", x.toRaw()}});
       },
       "recoverAccount", "email_verification_required"},
      {"login without a token", [](const std::string& e) { return one({{"email", e}}); }, "startCreateSession",
       "email_verification_required"},
      {"login with a forged token", [](const std::string& e) { return one({{"email", e}, {"authToken", "forged"}}); },
       "startCreateSession", "email_verification_required"},
      {"administrator login of a non-administrator",
       [](const std::string& e) { return one({{"email", e}, {"asAdmin", true}}); }, "startCreateSession",
       "insufficient_permissions"},
      {"administrator code for a non-administrator",
       [](const std::string& e) { return one({{"email", e}, {"purpose", "admin_login"}}); }, "startAuthRequest", "not_found"},
  };
  for (const auto& probe : probes) {
    Answer forKnown = known.call(probe.method, probe.params(known.email));
    Answer forUnknown = unknown.call(probe.method, probe.params(unknown.email));
    EXPECT_EQ(forKnown.code(), probe.expected) << probe.what << " (known): " << marshal(forKnown.body);
    // Compares the two answers with each other and not with the expected code, so a difference
    // between them is reported as such.
    EXPECT_EQ(forUnknown.code(), forKnown.code()) << probe.what << " (unknown): " << marshal(forUnknown.body);
    // A successful answer has no error message to compare.
    if (forKnown.code().empty() || forUnknown.code().empty()) continue;
    EXPECT_EQ(forUnknown.body.find("error")->find("message")->asString(),
              forKnown.body.find("error")->find("message")->asString())
        << probe.what;
  }

  // Who proves the address learns that there is no account to recover.
  const std::string token = unknown.emailToken("recover");
  Account a = account;
  a.email = unknown.email;
  Auth x = auth;
  x.email = unknown.email;
  EXPECT_EQ(unknown.call("recoverAccount", one({{"verify", token}, {"account", a.toRaw()}, {"auth", x.toRaw()}})).code(),
            "not_found");
}

}  // namespace
}  // namespace qv::server::test
