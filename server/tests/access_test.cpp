// Revisions and the access rules of accounts, organizations, vaults, invitations and attachments.

#include <gtest/gtest.h>

#include "access.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/model/attachment.hpp"
#include "quorvane/model/org.hpp"
#include "quorvane/model/vault.hpp"
#include "server_test_support.hpp"
#include "test_support.hpp"

namespace qv::server::test {
namespace {

// Runs each test against its own server with two signed-up accounts: `owner` creates the
// organization and its vaults, `other` starts as a stranger to them. The tests call the server's
// methods through these users and compare answer codes, where an empty code means success, and
// some read the storage directly.
class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.signup();
    other.signup();
  }

  // Sets no id: the tests take it from the answer. The organization is found by `orgId`; the name
  // in the reference is a fixed text, which the server replaces with the current one when it
  // answers getVault.
  static Json vaultDraft(const std::string& orgId, const std::string& name) {
    Vault v;
    v.name = name;
    v.org = OrgRef{orgId, "Team", std::nullopt, ""};
    return v.toRaw();
  }
  // Describes a three-byte attachment without supplying its data, which is enough for the access
  // rules.
  static Json attachmentDraft(const std::string& vaultId) {
    Attachment a;
    a.vault = vaultId;
    a.name = "a.txt";
    a.size = 3;
    return a.toRaw();
  }

  /// Creates an organization owned by `owner` and a shared vault in it.
  std::pair<Json, Json> orgWithVault() {
    // The steps depend on each other: the vault needs the organization's id, and the assignment
    // needs the vault's id. A vault that is created but not assigned would be refused to its own
    // creator.
    Org draft;
    draft.name = "Team";
    Answer org = owner.call("createOrg", Json::Array{draft.toRaw()});
    EXPECT_EQ(org.code(), "") << marshal(org.body);
    // gtest's ASSERT macros need a function that returns void, so a failure is recorded above and
    // the empty pair is returned; callers that check isObject() stop there.
    if (!org.code().empty()) return {};
    Answer created = owner.call("createVault", Json::Array{vaultDraft(org.result().find("id")->asString(), "Shared")});
    EXPECT_EQ(created.code(), "") << marshal(created.body);
    // Shared vaults are read only through assignments, also by the owner.
    Json fresh = owner.call("getOrg", oneId(org.result().find("id")->asString())).result();
    // The creator is the first member. The assignment goes into the organization as read after
    // createVault, because the earlier answer predates the vault.
    fresh["members"].asArray()[0]["vaults"].push_back(Json(JsonObject{{"id", created.result().find("id")->asString()}, {"readonly", false}}));
    Answer assigned = owner.call("updateOrg", Json::Array{fresh});
    EXPECT_EQ(assigned.code(), "") << marshal(assigned.body);
    // The organization is the one answered by updateOrg, so a test can change it and send it
    // straight back. The vault is the text from its creation.
    return {assigned.result(), created.result()};
  }

  // The order of these members matters: the server is built on the directory's path and the users
  // on the server, and destruction runs the other way round.
  qv::test::TempDir dir;
  TestServer server{dir.path()};
  TestUser owner{server, "owner@example.com"};
  TestUser other{server, "other@example.com"};
};

TEST_F(Access, StaleRevisionsAreRefused) {
  Json account = owner.call("getAccount").result();
  account["name"] = "First";
  Answer first = owner.call("updateAccount", Json::Array{account});
  ASSERT_EQ(first.code(), "");
  EXPECT_NE(first.result().find("revision")->asString(), account.find("revision")->asString());
  // `account` still carries the revision it was first read with, so this is a second edit based on
  // the same old state. The refused edit must leave the name at "First".
  account["name"] = "Second";
  EXPECT_EQ(owner.call("updateAccount", Json::Array{account}).code(), "merge_conflict");
  EXPECT_EQ(owner.call("getAccount").result().find("name")->asString(), "First");

  const std::string vaultId = account.find("mainVault")->find("id")->asString();
  Json vault = owner.call("getVault", oneId(vaultId)).result();
  // Nothing in the vault was edited, yet storing it gives it a new revision, so sending the same
  // text a second time is already a conflict.
  Answer stored = owner.call("updateVault", Json::Array{vault});
  ASSERT_EQ(stored.code(), "");
  EXPECT_EQ(owner.call("updateVault", Json::Array{vault}).code(), "merge_conflict");
  // The account's reference follows the vault's revision.
  EXPECT_EQ(owner.call("getAccount").result().find("mainVault")->find("revision")->asString(),
            stored.result().find("revision")->asString());

  // Another account is not updated through this one's session.
  Json foreign = other.call("getAccount").result();
  // `foreign` was read just now and its revision is current, so the refusal comes from whose
  // account it is and not from a conflict.
  EXPECT_EQ(owner.call("updateAccount", Json::Array{foreign}).code(), "insufficient_permissions");
}

TEST_F(Access, OrganizationsAndSharedVaults) {
  auto [org, vault] = orgWithVault();
  const std::string orgId = org.find("id")->asString();
  const std::string vaultId = vault.find("id")->asString();
  // The creator is the owner member; the organization lists the vault with its revision; the account lists the org.
  Org parsed = fromRaw<Org>(org);
  // ASSERT rather than EXPECT, because the next line indexes the list and must not run on an empty
  // one.
  ASSERT_EQ(parsed.members.size(), 1u);
  EXPECT_EQ(parsed.members[0].role, OrgRole::Owner);
  ASSERT_EQ(parsed.vaults.size(), 1u);
  EXPECT_EQ(parsed.vaults[0].revision, vault.find("revision")->asString());
  // Until it is assigned, nobody reads a new shared vault, the owner neither.
  {
    Answer bare = owner.call("createVault", Json::Array{vaultDraft(orgId, "Unassigned")});
    ASSERT_EQ(bare.code(), "");
    EXPECT_EQ(owner.call("getVault", oneId(bare.result().find("id")->asString())).code(), "insufficient_permissions");
    // The second vault changed the organization, so it is read again; the revision comparisons and
    // the updates below need the current text.
    org = owner.call("getOrg", oneId(orgId)).result();
  }
  const Json accountOrgs = *owner.call("getAccount").result().find("orgs");
  ASSERT_EQ(accountOrgs.asArray().size(), 1u);
  EXPECT_EQ(accountOrgs.asArray()[0].find("revision")->asString(), org.find("revision")->asString());
  // The vault's organization reference carries the organization's current revision.
  Answer got = owner.call("getVault", oneId(vaultId));
  ASSERT_EQ(got.code(), "");
  EXPECT_EQ(got.result().find("org")->find("revision")->asString(), org.find("revision")->asString());

  // An account that is no member gets nothing.
  const std::string ownersPrivate = owner.call("getAccount").result().find("mainVault")->find("id")->asString();
  struct Refusal {
    const char* method;
    Json params;
  };
  Json orgCopy = org;
  orgCopy["name"] = "Taken";
  // The organization and vault texts sent here are current, so that a merge conflict cannot hide
  // the missing right. Attachment "x" does not exist, yet the expected answer is still
  // insufficient_permissions: access to the vault is judged before the attachment is looked up.
  const std::vector<Refusal> refusals = {
      {"getOrg", oneId(orgId)},
      {"updateOrg", Json::Array{orgCopy}},
      {"deleteOrg", oneId(orgId)},
      {"getVault", oneId(vaultId)},
      {"updateVault", Json::Array{got.result()}},
      {"deleteVault", oneId(vaultId)},
      {"getVault", oneId(ownersPrivate)},
      {"createVault", Json::Array{vaultDraft(orgId, "Mine")}},
      {"getAttachment", one({{"vault", ownersPrivate}, {"id", "x"}})},
      {"createAttachment", Json::Array{attachmentDraft(ownersPrivate)}},
  };
  // EXPECT lets the remaining rows run after a failure, and the method name tells which row it
  // was.
  for (const auto& r : refusals) EXPECT_EQ(other.call(r.method, r.params).code(), "insufficient_permissions") << r.method;

  // A member with the role "member" may read its vault but not change the organization.
  Json withMember = org;
  OrgMember member;
  member.accountId = other.account.find("id")->asString();
  member.email = "other@example.com";
  member.role = OrgRole::Member;
  // The assignment is read-only, while orgWithVault gave the owner a writable one. Reading then
  // succeeds, and sending back the very text just read is refused.
  member.vaults.push_back(VaultAssignment{vaultId, true});
  withMember["members"].push_back(member.toRaw());
  Answer added = owner.call("updateOrg", Json::Array{withMember});
  ASSERT_EQ(added.code(), "") << marshal(added.body);
  EXPECT_EQ(other.call("getOrg", oneId(orgId)).code(), "");
  Answer readable = other.call("getVault", oneId(vaultId));
  EXPECT_EQ(readable.code(), "");
  EXPECT_EQ(other.call("updateVault", Json::Array{readable.result()}).code(), "insufficient_permissions");
  // Taken from the answer to the last update, so its revision is current and the role is what gets
  // the rename refused.
  Json renamed = added.result();
  renamed["name"] = "Renamed";
  EXPECT_EQ(other.call("updateOrg", Json::Array{renamed}).code(), "insufficient_permissions");
  EXPECT_EQ(other.call("deleteVault", oneId(vaultId)).code(), "insufficient_permissions");
  EXPECT_EQ(other.call("getAccount").result().find("orgs")->asArray().size(), 1u);

  // Private vaults cannot be deleted, shared ones by an admin.
  EXPECT_EQ(owner.call("deleteVault", oneId(ownersPrivate)).code(), "insufficient_permissions");
  EXPECT_EQ(owner.call("deleteVault", oneId(vaultId)).code(), "");
  // The owner could read this vault a moment ago; once deleted it is reported as missing, not as
  // forbidden.
  EXPECT_EQ(owner.call("getVault", oneId(vaultId)).code(), "not_found");
}

TEST_F(Access, AccountAnswerIsTheRecordsRawFormWithFreshReferences) {
  auto [org, vault] = orgWithVault();
  ASSERT_TRUE(org.isObject());
  // The organization changes after the account took its reference: the answer carries the new one.
  org["name"] = Json("Renamed team");
  ASSERT_EQ(owner.call("updateOrg", Json::Array{org}).code(), "");
  Answer answer = owner.call("getAccount");
  ASSERT_EQ(answer.code(), "");

  Storage& storage = server.app->storage();
  // The expected answer is built separately from the stored record, with its references refreshed
  // in the same way. Comparing the marshalled texts catches a missing, extra or differently
  // written field.
  Account expected = fromJSON<Account>(*storage.get("account", answer.result().find("id")->asString()));
  refreshAccountRefs(storage, expected);
  EXPECT_EQ(marshal(answer.result()), marshal(expected.toRaw()));
  ASSERT_EQ(expected.orgs.size(), 1u);
  // The comparison above would also pass if both sides were stale, so the new name and the vault's
  // stored revision are checked on their own.
  EXPECT_EQ(expected.orgs[0].name, "Renamed team");
  EXPECT_EQ(expected.mainVault.revision, *storage.revision("vault", expected.mainVault.id));
}

TEST_F(Access, VaultAnswerIsTheRecordsRawFormWithAFreshOrganization) {
  auto [org, vault] = orgWithVault();
  ASSERT_TRUE(org.isObject());
  org["name"] = Json("Renamed team");
  ASSERT_EQ(owner.call("updateOrg", Json::Array{org}).code(), "");
  Storage& storage = server.app->storage();
  const std::string mainVault = owner.call("getAccount").result().find("mainVault")->find("id")->asString();
  // The shared vault has an organization to refresh. The loop also takes the private main vault
  // through the same comparison, and the name is checked where a reference is present.
  for (const std::string& id : {vault.find("id")->asString(), mainVault}) {
    Answer answer = owner.call("getVault", oneId(id));
    ASSERT_EQ(answer.code(), "") << id;
    Vault expected = fromJSON<Vault>(*storage.get("vault", id));
    refreshVaultOrg(storage, expected);
    EXPECT_EQ(marshal(answer.result()), marshal(expected.toRaw())) << id;
    if (expected.org) {
      EXPECT_EQ(expected.org->name, "Renamed team");
    }
  }
  // Others are still refused either way.
  EXPECT_EQ(other.call("getVault", oneId(mainVault)).code(), "insufficient_permissions");
  EXPECT_EQ(other.call("getVault", oneId(vault.find("id")->asString())).code(), "insufficient_permissions");
  // An unknown id answers not_found, while an existing vault of someone else answers
  // insufficient_permissions.
  EXPECT_EQ(other.call("getVault", oneId("no-such-vault")).code(), "not_found");
}

TEST_F(Access, AttachmentsBelongToTheirVault) {
  auto [org, vault] = orgWithVault();
  const std::string vaultId = vault.find("id")->asString();
  Answer created = owner.call("createAttachment", Json::Array{attachmentDraft(vaultId)});
  ASSERT_EQ(created.code(), "") << marshal(created.body);
  // createAttachment answers with the bare id, not with an object as createVault does.
  ASSERT_TRUE(created.result().isString());
  const std::string id = created.result().asString();
  Answer got = owner.call("getAttachment", one({{"vault", vaultId}, {"id", id}}));
  ASSERT_EQ(got.code(), "");
  EXPECT_EQ(got.result().find("name")->asString(), "a.txt");
  // An attachment id from another vault is not found there.
  const std::string privateVault = owner.call("getAccount").result().find("mainVault")->find("id")->asString();
  // The owner may read both vaults, so not_found comes from the pairing of vault and id, not from
  // a missing right.
  EXPECT_EQ(owner.call("getAttachment", one({{"vault", privateVault}, {"id", id}})).code(), "not_found");
  // Deleting the vault deletes its attachments.
  ASSERT_EQ(owner.call("deleteVault", oneId(vaultId)).code(), "");
  // Attachments are stored under ids that start with their vault's id and a slash. The slash ends
  // the match: the prefix "v1/" does not take in "v10/a".
  EXPECT_EQ(server.app->storage().ids("attachment", vaultId + "/").size(), 0u);
  EXPECT_EQ(owner.call("deleteAttachment", one({{"vault", privateVault}, {"id", id}})).code(), "not_found");
}

TEST_F(Access, InvitationsAreReadByOwnerAndAddresseeOnly) {
  auto [org, vault] = orgWithVault();
  const std::string orgId = org.find("id")->asString();
  Invite invite("other@example.com");
  invite.id = "invite-1";
  // One hour (3'600'000 ms) after the server's own clock, so the invitation is still open during
  // the test whatever time that clock shows.
  invite.expires = Timestamp(server.app->now().millis() + 3600'000);
  Json withInvite = org;
  withInvite["invites"].push_back(invite.toRaw());
  ASSERT_EQ(owner.call("updateOrg", Json::Array{withInvite}).code(), "");

  // Like `other`, this user is not a member; the two differ in their address, so the address
  // decides who may read the invitation.
  TestUser third(server, "third@example.com");
  third.signup();
  EXPECT_EQ(owner.call("getInvite", one({{"org", orgId}, {"id", "invite-1"}})).code(), "");
  EXPECT_EQ(other.call("getInvite", one({{"org", orgId}, {"id", "invite-1"}})).code(), "");
  EXPECT_EQ(third.call("getInvite", one({{"org", orgId}, {"id", "invite-1"}})).code(), "insufficient_permissions");
  // The addressee sees it in its authentication overview.
  const Json invites = *other.call("getAuthInfo").result().find("invites");
  ASSERT_EQ(invites.asArray().size(), 1u);
  EXPECT_EQ(invites.asArray()[0].find("orgId")->asString(), orgId);
  // Only the addressee accepts.
  Json accepted = other.call("getInvite", one({{"org", orgId}, {"id", "invite-1"}})).result();
  // The text comes from `other`, because getInvite refuses `third`.
  EXPECT_EQ(third.call("acceptInvite", Json::Array{accepted}).code(), "bad_request");  // not accepted yet: no invitee
}

}  // namespace
}  // namespace qv::server::test
