// The catalogue's records: raw member names and order, optional members left out, older names and
// element kinds of listings.

#include <gtest/gtest.h>

#include <algorithm>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/protocol/api.hpp"
#include "quorvane/protocol/auth.hpp"
#include "quorvane/protocol/log_entry.hpp"
#include "quorvane/protocol/session.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// Reads the names in the order the object stores them, so comparing the result with a list checks
// the order of the members as well as their presence.
std::vector<std::string> memberNames(const Json& raw) {
  std::vector<std::string> names;
  for (const auto& [name, value] : raw.asObject()) names.push_back(name);
  return names;
}

TEST(ApiRecords, OptionalMembersAreLeftOutUntilGiven) {
  CompleteCreateSessionParams complete;
  complete.srpId = "s";
  complete.accountId = "a";
  complete.A = Bytes{1};
  complete.M = Bytes{2};
  EXPECT_EQ(memberNames(complete.toRaw()),
            (std::vector<std::string>{"srpId", "accountId", "A", "M", "kind", "version"}));
  // False is a given value, not an absent one. The member then appears at its own place between
  // accountId and A instead of at the end.
  complete.addTrustedDevice = false;
  EXPECT_EQ(memberNames(complete.toRaw()),
            (std::vector<std::string>{"srpId", "accountId", "addTrustedDevice", "A", "M", "kind", "version"}));

  StartAuthRequestParams start;
  start.email = "a@b.c";
  // Purpose and data are written with their defaults although nobody set them, while the unset
  // optional members do not show up even as null.
  EXPECT_EQ(marshal(start.toRaw()),
            R"({"email":"a@b.c","purpose":"login","data":{},"kind":"startauthrequestparams","version":"4.0.0"})");
  // Zero counts as given too: what decides is whether the optional holds a value, not whether that
  // value is truthy.
  start.authenticatorIndex = 0;
  start.supportedTypes = std::vector<AuthType>{AuthType::Email, AuthType::Totp};
  const Json raw = start.toRaw();
  EXPECT_EQ(marshal(*raw.find("supportedTypes")), R"(["email","totp"])");
  EXPECT_EQ(marshal(*raw.find("authenticatorIndex")), "0");
}

TEST(ApiRecords, DefaultsOfParameterRecords) {
  StartRegisterAuthenticatorParams reg;
  // If the member were missing, the fallback to an empty Json makes the comparison fail instead of
  // dereferencing a null pointer. The temporary records live until the end of the full expression,
  // so the pointer into them stays valid for marshal.
  EXPECT_EQ(marshal(reg.toRaw().asObject().find("purposes") ? *reg.toRaw().find("purposes") : Json()),
            R"(["signup","login","recover"])");
  ListParams list;
  EXPECT_EQ(marshal(list.toRaw()), R"({"limit":100,"offset":0,"kind":"listparams","version":"4.0.0"})");
  // With only an id sent, type and requestStatus take their defaults, whereas accountStatus stays
  // empty so that "not sent" can be told from a real status.
  StartAuthRequestResponse response = fromJSON<StartAuthRequestResponse>(R"({"id":"r"})");
  EXPECT_EQ(response.type, AuthType::Email);
  EXPECT_EQ(response.requestStatus, AuthRequestStatus::Started);
  EXPECT_FALSE(response.accountStatus.has_value());
}

TEST(ApiRecords, UnknownEnumerationValuesAreRefused) {
  // Neither an unknown text nor a number in place of a text may fall back to the default that a
  // missing member gets; both end as an encoding error.
  test::expectErr(ErrorCode::ENCODING_ERROR,
                  [] { (void)fromJSON<StartAuthRequestResponse>(R"({"id":"r","type":"carrier_pigeon"})"); });
  test::expectErr(ErrorCode::ENCODING_ERROR,
                  [] { (void)fromJSON<CompleteAuthRequestResponse>(R"({"accountStatus":7})"); });
}

TEST(AuthRecord, ReadsTheOlderAccountIdName) {
  Auth older = fromJSON<Auth>(R"({"email":"a@b.c","accountId":"acc-1"})");
  ASSERT_TRUE(older.account.has_value());
  EXPECT_EQ(*older.account, "acc-1");
  // Reading accepts the older name but writing uses the current one alone, so a record that is
  // read and written again comes out converted.
  const Json raw = older.toRaw();
  EXPECT_NE(raw.find("account"), nullptr);
  EXPECT_EQ(raw.find("accountId"), nullptr);
  // The current name wins when both are present.
  Auth both = fromJSON<Auth>(R"({"account":"new","accountId":"old"})");
  EXPECT_EQ(*both.account, "new");
}

TEST(AuthRecord, AuthKeyDrawsTheSaltOnceAndDependsOnThePassword) {
  Auth auth("a@b.c");
  // Set before the first derivation and left alone afterwards, so the three keys below differ in
  // nothing but the password.
  auth.keyParams.iterations = 10;
  const SecretBytes first = runSync(auth.getAuthKey("password"));
  ASSERT_EQ(auth.keyParams.salt.size(), 16u);
  // Copied before the second call, so that a salt drawn anew would show up as a difference.
  const Bytes salt = auth.keyParams.salt;
  const SecretBytes again = runSync(auth.getAuthKey("password"));
  EXPECT_EQ(auth.keyParams.salt, salt);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(first == again);
  // Only the case of the first letter changes and the salt is kept, so a different key can come
  // from nothing but the password.
  const SecretBytes other = runSync(auth.getAuthKey("Password"));
  EXPECT_FALSE(first == other);
}

TEST(AuthRecord, RequestTokensAreSixteenRandomBytes) {
  AuthRequest a, b;
  a.init();
  b.init();
  EXPECT_EQ(a.token.size(), 22u);  // 16 bytes in URL-safe base64 without padding
  // With 16 random bytes each, two tokens meet by chance so rarely that this check does not make
  // the test flaky.
  EXPECT_NE(a.token, b.token);
  EXPECT_NE(a.id, b.id);
}

TEST(ListResponse, ElementsAreReadByTheirKind) {
  Account account;
  account.id = "acc";
  account.email = "a@b.c";
  ChangeLogEntry change;
  change.id = "c1";
  change.action = "update";
  JsonObject list;
  // Two known kinds, one unknown kind and one element with no kind at all. The first two carry the
  // kind that toRaw writes, which is what selects their type; the other two must survive as plain
  // Json.
  list.append("items", Json(Json::Array{account.toRaw(), change.toRaw(),
                                         unmarshal(R"({"kind":"somethingelse","x":1})"), unmarshal("{}")}));
  list.append("offset", Json(0));
  list.append("total", Json(4));
  ListResponse response = fromRaw<ListResponse>(Json(std::move(list)));
  // The size and the held types are asserted rather than expected, because indexing past the end
  // is undefined and std::get throws on the wrong alternative.
  ASSERT_EQ(response.items.size(), 4u);
  ASSERT_TRUE(std::holds_alternative<Account>(response.items[0]));
  EXPECT_EQ(std::get<Account>(response.items[0]).email, "a@b.c");
  ASSERT_TRUE(std::holds_alternative<ChangeLogEntry>(response.items[1]));
  EXPECT_EQ(std::get<ChangeLogEntry>(response.items[1]).action, "update");
  ASSERT_TRUE(std::holds_alternative<Json>(response.items[2]));
  EXPECT_EQ(marshal(std::get<Json>(response.items[2])), R"({"kind":"somethingelse","x":1})");
  EXPECT_TRUE(std::holds_alternative<Json>(response.items[3]));
  EXPECT_EQ(response.total, 4);
}

TEST(LogEntries, ContextRoundTrips) {
  RequestLogEntry entry;
  entry.id = "e";
  entry.context.id = "ctx";
  entry.context.account = LogAccount{"a@b.c", "acc", "Name"};
  entry.context.sessionId = "s";
  entry.responseTime = 12;
  Request request;
  request.method = "getAccount";
  entry.request = request;
  RequestLogEntry copy = fromJSON<RequestLogEntry>(entry.toJSON());
  // Comparing the two texts finds whatever is lost in reading, but not a member that was never
  // written. The direct reads below cover that for the account and the request.
  EXPECT_EQ(copy.toJSON(), entry.toJSON());
  EXPECT_EQ(copy.context.account->email, "a@b.c");
  EXPECT_EQ(copy.request->method, "getAccount");
}

TEST(SessionSigning, SameParamsInOneMillisecondStillGiveDistinctSignatures) {
  Session session;
  session.id = "s1";
  session.key = SecretBytes(Bytes(32, 7));
  std::vector<std::string> signatures;
  std::int64_t previous = 0;
  // Several of these identical requests can fall into the same clock millisecond. Each must still
  // get a time strictly greater than the one before, since equal times would give equal
  // signatures. Starting previous at 0 lets the first pass succeed with any positive time.
  for (int i = 0; i < 50; ++i) {
    Request request;
    request.method = "getAccount";
    session.authenticate(request);
    ASSERT_TRUE(session.verify(request));
    EXPECT_GT(request.auth->time.millis(), previous);
    previous = request.auth->time.millis();
    signatures.push_back(bytesToBase64(request.auth->signature));
  }
  // std::unique drops only neighbouring duplicates, hence the sort. Getting end() back means
  // nothing was dropped and all the signatures differ.
  std::sort(signatures.begin(), signatures.end());
  EXPECT_EQ(std::unique(signatures.begin(), signatures.end()), signatures.end());
}

}  // namespace
}  // namespace qv
