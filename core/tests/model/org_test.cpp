/*
 * Tests an organization's keys, signed member list, vault access rules and raw form. Most tests
 * start from acmeOrg, which Alice owns and which is unlocked, and add members through addMember,
 * which needs that unlocked state because it signs them. Tampering is then played through on
 * clones or on members changed after signing, and verify, verifyAll, removeMember or makeOwner
 * must refuse them. Reading the JSON back gives a locked organization, which shows who can still
 * open it and what was stored.
 */
#include "quorvane/model/org.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "model_fixtures.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/account.hpp"

namespace qv {
namespace {

using test::acmeOrg;
using test::alice;
using test::bob;
using test::carol;
using test::dave;
using test::expectErr;
using test::expectFailure;

// Adds an account signed in both directions: the organization signs the member's details, and the
// account's signOrg result vouches for the organization's key. The organization must be unlocked
// and have its public key set.
void addMember(Org& org, const Account& account, OrgRole role = OrgRole::Member,
               OrgMemberStatus status = OrgMemberStatus::Active) {
  org.addOrUpdateMember(account.id, account.name, account.email, account.publicKey,
                        account.signOrg(org.id, *org.publicKey), role, status);
}

// Keeps order and repeats, so the comparisons also catch a member listed twice.
std::vector<std::string> emails(const std::vector<const OrgMember*>& list) {
  std::vector<std::string> out;
  for (const auto* m : list) out.push_back(m->email);
  return out;
}

TEST(Org, InitializeMakesTheAccountTheSignedOwnerAndOnlyAccessor) {
  const Org org = acmeOrg();
  ASSERT_EQ(org.members.size(), 1u);
  const OrgMember& owner = org.members[0];
  EXPECT_EQ(owner.role, OrgRole::Owner);
  EXPECT_EQ(owner.status, OrgMemberStatus::Active);
  EXPECT_EQ(owner.accountId, std::optional<std::string>("id-alice"));
  // Written as "not less", since a member signed exactly at the limit counts as valid.
  EXPECT_FALSE(owner.updated < org.minMemberUpdated);
  org.verify(owner);
  alice().verifyOrg(org);
  ASSERT_EQ(org.accessors.size(), 1u);
  EXPECT_EQ(org.accessors[0].id, "id-alice");
  EXPECT_EQ(org.owner(), (OrgOwner{"id-alice", "alice@example.com"}));
  EXPECT_EQ(org.info(), (OrgRef{"org-acme", "Acme", OrgOwner{"id-alice", "alice@example.com"}, ""}));
  EXPECT_EQ(org.invitesKey.size(), 32u);

  // The raw form leaves out the plain private key, so the copy has to recover both secrets through
  // Alice's accessor.
  auto stored = fromJSON<Org>(org.toJSON());
  EXPECT_TRUE(stored.privateKey.empty());
  expectErr(ErrorCode::MISSING_ACCESS, [&] { stored.unlock(bob()); }, "No appropriate accessor found.");
  stored.unlock(alice());
  EXPECT_EQ(test::plain(stored.privateKey), test::plain(org.privateKey));
  EXPECT_EQ(test::plain(stored.invitesKey), test::plain(org.invitesKey));
}

TEST(Org, EveryChangeToSignedMemberDetailsFailsVerification) {
  Org org = acmeOrg();
  addMember(org, bob());
  const Org signedOrg = clone(org);
  // The untouched member verifies first, so each failure below comes from the change and not from
  // the setup.
  signedOrg.verify(*signedOrg.getMember("bob@example.com"));

  // The change receives the organization and the member inside it, because either side can break
  // the check.
  struct Case {
    std::string label;
    std::function<void(Org&, OrgMember&)> change;
    std::string message;
  };
  const std::string failed = "Failed to verify public key of Bob!";
  // Two messages are told apart: a signature, key or time that does not hold, and a part that is
  // missing altogether. A key that cannot even be parsed counts as the first kind and must not
  // surface as another error. The minMemberUpdated case leaves the signed details as they were and
  // fails by one millisecond of age.
  const std::vector<Case> cases = {
      {"signature altered", [](Org&, OrgMember& m) { m.signature->at(10) ^= 0x01; }, failed},
      {"role raised", [](Org&, OrgMember& m) { m.role = OrgRole::Admin; }, failed},
      {"e-mail changed", [](Org&, OrgMember& m) { m.email = "mallory@example.com"; }, failed},
      {"account id changed", [](Org&, OrgMember& m) { m.accountId = "id-mallory"; }, failed},
      {"public key swapped", [](Org&, OrgMember& m) { m.publicKey = carol().publicKey; }, failed},
      {"updated moved by 1 ms", [](Org&, OrgMember& m) { m.updated = Timestamp(m.updated.millis() + 1); }, failed},
      {"organization key replaced", [](Org& o, OrgMember&) { o.publicKey = dave().publicKey; }, failed},
      {"organization key garbage", [](Org& o, OrgMember&) { o.publicKey = Bytes{1, 2, 3}; }, failed},
      {"signed before minMemberUpdated",
       [](Org& o, OrgMember& m) { o.minMemberUpdated = Timestamp(m.updated.millis() + 1); }, failed},
      {"signature missing", [](Org&, OrgMember& m) { m.signature.reset(); }, "No signed public key provided!"},
      {"public key missing", [](Org&, OrgMember& m) { m.publicKey.reset(); }, "No signed public key provided!"},
      {"organization key missing", [](Org& o, OrgMember&) { o.publicKey.reset(); }, "No signed public key provided!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh clone for each case keeps one change from hiding the next. The member must be
    // fetched from this clone, since the change and both checks act on the same object.
    Org o = clone(signedOrg);
    OrgMember& member = *o.getMember("bob@example.com");
    c.change(o, member);
    expectErr(ErrorCode::VERIFICATION_ERROR, [&] { o.verify(member); }, c.message);
    expectErr(ErrorCode::VERIFICATION_ERROR, [&] { o.verifyAll(); });
  }
}

TEST(Org, MemberSignedExactlyAtMinMemberUpdatedVerifies) {
  Org org = acmeOrg();
  addMember(org, bob());
  OrgMember& member = *org.getMember("bob@example.com");
  // The limit is inclusive: an updated time equal to minMemberUpdated still passes.
  org.minMemberUpdated = member.updated;
  org.verify(member);
  // A copy read from the raw form verifies too: the signed time survives the round trip.
  auto stored = fromJSON<Org>(org.toJSON());
  stored.verify(*stored.getMember("bob@example.com"));
}

TEST(Org, SigningNeedsThePrivateKeyAndAMemberKey) {
  Org org = acmeOrg();
  OrgMember member;
  member.email = "x@example.com";
  expectFailure([&] { org.sign(member); }, "The member needs to be assigned a public key first.");
  // The same check applies on the way through addOrUpdateMember, and the null result below shows
  // that no half-added member stays behind.
  expectFailure([&] { org.addOrUpdateMember("id-x", "X", "x@example.com", std::nullopt, std::nullopt); },
                "The member needs to be assigned a public key first.");
  EXPECT_EQ(org.getMember("x@example.com"), nullptr);
  org.lock();
  // With a public key in place, the missing private key of the locked organization is what stops
  // the signing.
  member.publicKey = bob().publicKey;
  expectFailure([&] { org.sign(member); }, "Organisation needs to be unlocked first.");
  // By default a removal signs the remaining members again, so it needs the private key too. The
  // member count below shows that nothing was removed before the check.
  expectFailure([&] { org.removeMember("alice@example.com"); }, "Organisation needs to be unlocked first.");
  EXPECT_EQ(org.members.size(), 1u);
}

TEST(Org, RemovingAMemberReSignsActiveMembersOnly) {
  Org org = acmeOrg();
  addMember(org, bob());
  addMember(org, carol(), OrgRole::Member, OrgMemberStatus::Suspended);
  addMember(org, dave());
  org.groups.push_back(Group());
  org.groups[0].name = "Team";
  org.groups[0].members = {{"bob@example.com", "id-bob"}, {"dave@example.com", "id-dave"}};
  // Carol's signing time is read before the removal, to show later that it was left alone.
  const Timestamp carolSigned = org.getMember("carol@example.com")->updated;
  const Timestamp before = org.minMemberUpdated;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the re-signing time lies after Carol's

  // Removing a member raises minMemberUpdated and signs the remaining active members with a time
  // that is not below it. An old signature of the removed member then no longer passes, even if
  // the entry were put back.
  org.removeMember("dave@example.com");
  EXPECT_EQ(org.getMember("dave@example.com"), nullptr);
  // Dave also disappears from the group, while Bob's entry stays.
  ASSERT_EQ(org.groups[0].members.size(), 1u);
  EXPECT_EQ(org.groups[0].members[0].email, "bob@example.com");
  EXPECT_FALSE(org.minMemberUpdated < before);
  for (const auto* email : {"alice@example.com", "bob@example.com"}) {
    const OrgMember& m = *org.getMember(email);
    EXPECT_FALSE(m.updated < org.minMemberUpdated) << email;
    org.verify(m);
  }
  const OrgMember& suspended = *org.getMember("carol@example.com");
  // Carol is suspended and keeps her old signature. Her time now lies below the limit, so she no
  // longer verifies although her details are unchanged.
  EXPECT_EQ(suspended.updated, carolSigned);
  EXPECT_LT(carolSigned, org.minMemberUpdated);
  expectErr(ErrorCode::VERIFICATION_ERROR, [&] { org.verify(suspended); }, "Failed to verify public key of Carol!");
}

TEST(Org, RemovingAMemberChangesNothingWhenAnotherMemberFailsVerification) {
  Org org = acmeOrg();
  addMember(org, bob());
  addMember(org, carol());
  org.getMember("carol@example.com")->role = OrgRole::Admin;  // tampered after signing
  // The whole JSON text is kept, so a change to any stored member, group or time would be seen.
  const std::string before = org.toJSON();
  // Signing the others again would put a fresh signature on Carol's altered role, so they are
  // verified before anything is changed.
  expectErr(ErrorCode::VERIFICATION_ERROR, [&] { org.removeMember("bob@example.com"); }, "Failed to verify public key of Carol!");
  EXPECT_EQ(org.toJSON(), before);

  org.removeMember("carol@example.com", false);  // without re-signing nothing is verified
  EXPECT_EQ(org.getMember("carol@example.com"), nullptr);
}

TEST(Org, MakeOwnerHandsOverRolesAndTheSecrets) {
  Org org = acmeOrg();
  addMember(org, bob());
  // The old owner is not dropped but becomes an administrator, and both members must carry
  // signatures for their new roles.
  org.makeOwner("bob@example.com");
  EXPECT_EQ(org.getMember("bob@example.com")->role, OrgRole::Owner);
  EXPECT_EQ(org.getMember("alice@example.com")->role, OrgRole::Admin);
  org.verifyAll();
  EXPECT_TRUE(org.isOwner(bob()));
  EXPECT_FALSE(org.isOwner(alice()));

  auto stored = fromJSON<Org>(org.toJSON());
  // In the stored form the secrets are now encrypted for Bob alone, so Alice is no longer an
  // accessor.
  expectErr(ErrorCode::MISSING_ACCESS, [&] { stored.unlock(alice()); });
  stored.unlock(bob());
  // The key pair stays the same through the handover, only the accessor changes.
  EXPECT_EQ(test::plain(stored.privateKey), test::plain(org.privateKey));

  expectFailure([&] { org.makeOwner("nobody@example.com"); }, "New and/or existing owner not found.");
  Org tampered = acmeOrg();
  addMember(tampered, bob());
  // The member is found under the altered address, but the signature was made for the old one. The
  // handover has to stop before the roles move.
  tampered.getMember("bob@example.com")->email = "bob@evil.example";
  expectErr(ErrorCode::VERIFICATION_ERROR, [&] { tampered.makeOwner("bob@evil.example"); });
  EXPECT_EQ(tampered.owner()->email, "alice@example.com");
}

// Alice owns; Bob is active with a direct writable assignment to v1 and in group "Readers";
// Carol is suspended with a writable assignment to v1; Dave is provisioned in "Readers";
// "Readers" reads v1 and v2.
Org accessFixture() {
  Org org = acmeOrg();
  addMember(org, bob());
  addMember(org, carol(), OrgRole::Member, OrgMemberStatus::Suspended);
  // This local member hides the dave() fixture of the same name. It has no public key or account
  // id, so it cannot be signed and is put straight into the list.
  OrgMember dave;
  dave.email = "dave@example.com";
  dave.status = OrgMemberStatus::Provisioned;
  org.members.push_back(dave);
  org.getMember("bob@example.com")->vaults = {{"v1", false}};
  org.getMember("carol@example.com")->vaults = {{"v1", false}};
  Group readers;
  readers.name = "Readers";
  // Dave's entry has no account id and the ghost's address belongs to no member, so lookups have
  // to cope with both.
  readers.members = {{"dave@example.com", std::nullopt}, {"bob@example.com", "id-bob"}, {"ghost@example.com", "x"}};
  readers.vaults = {{"v1", true}, {"v2", true}};
  org.groups.push_back(readers);
  org.vaults = {{"v1", "One", "r1"}, {"v2", "Two", "r2"}, {"v3", "Three", "r3"}};
  return org;
}

TEST(Org, ReadAndWriteAccessFollowAssignmentsAndStatus) {
  const Org org = accessFixture();
  struct Case {
    std::string vault;
    Account account;
    bool read;
    bool write;
  };
  // Bob has v1 twice, read-only through the group and writable directly, and the writable
  // assignment wins. Suspended Carol may read her vault but not write to it. Alice gets nothing,
  // because owning the organization does not by itself grant access to a vault.
  const std::vector<Case> cases = {
      {"v1", bob(), true, true},    {"v2", bob(), true, false},   {"v3", bob(), false, false},
      {"v1", carol(), true, false}, {"v2", carol(), false, false}, {"v1", alice(), false, false},
      {"v1", dave(), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account.name + " " + c.vault);
    EXPECT_EQ(org.canRead(c.vault, c.account), c.read);
    EXPECT_EQ(org.canWrite(c.vault, c.account), c.write);
  }
  // The account keeps Bob's id, so the refusal shows that membership goes by e-mail address.
  Account stranger = bob();
  stranger.email = "stranger@example.com";
  EXPECT_FALSE(org.canRead("v1", stranger));
  EXPECT_TRUE(org.getVaultsForMember(stranger).empty());
  // v1 reaches Bob by two ways and is still listed once.
  const auto bobsVaults = org.getVaultsForMember(bob());
  ASSERT_EQ(bobsVaults.size(), 2u);
  EXPECT_EQ(bobsVaults[0].id, "v1");
  EXPECT_EQ(bobsVaults[1].id, "v2");
}

TEST(Org, AccessorsAreActiveKeyedMembersListedOnce) {
  Org org = accessFixture();
  // Carol is assigned but suspended, and Dave is in the group but has no key to encrypt for, which
  // leaves Bob.
  EXPECT_EQ(emails(org.getAccessors("v1")), (std::vector<std::string>{"bob@example.com"}));
  EXPECT_EQ(emails(org.getAccessors("v2")), (std::vector<std::string>{"bob@example.com"}));
  org.getMember("alice@example.com")->vaults = {{"v2", true}};
  EXPECT_EQ(emails(org.getAccessors("v2")), (std::vector<std::string>{"alice@example.com", "bob@example.com"}));
  // The result follows the order of the group's own list, where Dave comes before Bob, and leaves
  // out the ghost.
  EXPECT_EQ(emails(org.getMembersForGroup(*org.getGroup("Readers"))),
            (std::vector<std::string>{"dave@example.com", "bob@example.com"}));
  EXPECT_EQ(org.getGroupsForMember(*org.getMember("bob@example.com")).size(), 1u);
  EXPECT_EQ(org.getGroupsForVault("v3").size(), 0u);
  EXPECT_EQ(org.getGroup("Writers"), nullptr);
}

TEST(Org, RolesAndMembershipAreFoundByEmail) {
  const Org org = accessFixture();
  EXPECT_TRUE(org.isAdmin(alice()));
  EXPECT_FALSE(org.isAdmin(bob()));
  EXPECT_TRUE(org.isSuspended(carol()));
  EXPECT_FALSE(org.isSuspended(bob()));
  Account impostor = bob();
  impostor.id = "id-alice";  // same id as the owner, other address
  EXPECT_FALSE(org.isOwner(impostor));
  Account renamed = alice();
  // Addresses are compared with regard to case, so the upper-case form is another person.
  renamed.email = "ALICE@example.com";
  EXPECT_FALSE(org.isMember(renamed));
  // A number without a known role falls back to the lowest rights.
  EXPECT_EQ(orgRoleFromNumber(7), OrgRole::Member);
  EXPECT_EQ(orgRoleFromNumber(1), OrgRole::Admin);
}

TEST(Org, ReadsEarlierFormatsOfMembersAndGroups) {
  // In the earlier format role 3 meant a suspended member. It is split into the Member role and
  // the Suspended status, and the old id becomes the account id.
  const auto suspended = fromJSON<OrgMember>(R"({"id":"acc-1","email":"m@x.y","role":3,"version":"3.1.0"})");
  EXPECT_EQ(suspended.accountId, std::optional<std::string>("acc-1"));
  EXPECT_EQ(suspended.role, OrgRole::Member);
  EXPECT_EQ(suspended.status, OrgMemberStatus::Suspended);
  const auto admin = fromJSON<OrgMember>(R"({"id":"acc-2","role":1,"version":"3.1.0"})");
  EXPECT_EQ(admin.role, OrgRole::Admin);
  EXPECT_EQ(admin.status, OrgMemberStatus::Active);

  const auto org = fromJSON<Org>(
      R"({"id":"o","name":"Old","members":[{"id":"acc-1","email":"m@x.y","role":0,"version":"3.1.0"}],)"
      R"("groups":[{"name":"G","members":[{"id":"acc-1"}],"vaults":[{"id":"v","readonly":true}]}],"version":"3.1.0"})");
  ASSERT_EQ(org.groups.size(), 1u);
  EXPECT_EQ(org.groups[0].members[0], (GroupMember{"m@x.y", "acc-1"}));
  EXPECT_EQ(org.members[0].accountId, std::optional<std::string>("acc-1"));
  // The owner is derived from the member with role 0, as the JSON has no owner entry of its own.
  EXPECT_EQ(org.owner()->email, "m@x.y");

  // An unknown role number is kept, and grants nothing more than a member's rights.
  const auto odd = fromJSON<OrgMember>(R"({"email":"o@x.y","role":9,"kind":"orgmember","version":"4.0.0"})");
  EXPECT_EQ(static_cast<int>(odd.role), 9);
  EXPECT_NE(odd.toJSON().find(R"("role":9)"), std::string::npos);
  // Unlike an unknown whole number, these are refused: a role given as text, a fraction, a
  // negative number and an unknown status.
  for (const char* bad : {R"({"role":"0","version":"4.0.0"})", R"({"role":1.5,"version":"4.0.0"})",
                          R"({"role":-1,"version":"4.0.0"})", R"({"status":"banned","version":"4.0.0"})"}) {
    SCOPED_TRACE(bad);
    expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)fromJSON<OrgMember>(bad); });
  }
}

TEST(Org, NameLimitAndDefaults) {
  Org org;
  // A name of 100 characters is the longest accepted, and one more makes reading fail.
  org.name = std::string(100, 'o');
  EXPECT_EQ(fromJSON<Org>(org.toJSON()).name.size(), 100u);
  org.name += "o";
  expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)fromJSON<Org>(org.toJSON()); });
  EXPECT_EQ(Org().directory.syncProvider, "none");
  // The exact text is compared, member order and version included.
  EXPECT_EQ(marshal(*Org().toRaw().find("signingParams")),
            R"({"algorithm":"RSA-PSS","hash":"SHA-256","saltLength":32,"kind":"rsasigningparams","version":"4.0.0"})");
}

TEST(Org, LockForgetsKeysAndInvitationSecrets) {
  Org org = acmeOrg();
  Invite invite("new@example.com");
  invite.signingKeyParams.iterations = test::kFastIterations;
  invite.initialize(org, alice());
  // The organization holds its own copy of the invite. The checks below look at that copy, not at
  // the local variable.
  org.invites.push_back(invite);
  EXPECT_FALSE(org.invites[0].secret().empty());
  // Locking reaches into the invites too: their secrets are dropped and they count as locked.
  org.lock();
  EXPECT_TRUE(org.locked());
  EXPECT_TRUE(org.privateKey.empty());
  EXPECT_TRUE(org.invitesKey.empty());
  EXPECT_TRUE(org.invites[0].secret().empty());
  EXPECT_TRUE(org.invites[0].locked());
  expectFailure([&] { (void)org.invites[0].verifyOrg(); }, "Secret not available! Was the invite unlocked first?");

  Org copy = clone(acmeOrg());
  EXPECT_FALSE(copy.locked());        // the shared key is carried
  EXPECT_TRUE(copy.privateKey.empty());  // the secrets are not
  // Unlocking is still needed, and possible, on a copy that is not locked, and brings back the
  // private key.
  copy.unlock(alice());
  EXPECT_FALSE(copy.privateKey.empty());
}

TEST(Org, AwaitableInitializeAndUnlock) {
  Org org;
  org.id = "org-async";
  org.name = "Async";
  // runSync drives the awaitable to its end within this statement, so the temporary account lives
  // long enough.
  runSync(org.initializeAsync(alice()));
  org.verifyAll();
  auto stored = fromJSON<Org>(org.toJSON());
  runSync(stored.unlockAsync(alice()));
  EXPECT_EQ(test::plain(stored.invitesKey), test::plain(org.invitesKey));
  auto other = fromJSON<Org>(org.toJSON());
  // Bob is no accessor, and the error raised inside the awaitable must come out of runSync as an
  // Err.
  EXPECT_THROW(runSync(other.unlockAsync(bob())), Err);
}

}  // namespace
}  // namespace qv
