// Organizations against a real server process: sharing a vault with confirmed members, read-only,
// writable and group assignments, removing a member, the invitation codes, and rotating the keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "device.hpp"
#include "quorvane/encoding/text.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

using OrgScenarios = ServerFixture;

// The id is the value that accessor and group entries hold for an account, so the tests can look a
// device up in them. The account is read without a check: the device must have signed up or logged
// in before.
std::string accountId(const Device& device) {
  return device.app->state().account->id;
}

// An owner and a confirmed member sharing a writable vault with one item, which the member has synced.
struct SharedTeam {
  // The order matters: both accounts exist before the member joins, the member has joined before
  // the vault names it, and the item is created before the member synchronises. A test can
  // therefore start from a member that already lists "Team login".
  explicit SharedTeam(ServerProcess& server)
      : owner(server, "owner@example.org"), member(server, "member@example.org") {
    owner.signup("owner password", "Owner");
    member.signup("member password", "Member");
    org = owner.run(owner.app->createOrg("Team"));
    join(owner, member, org.id);
    shared = owner.run(owner.app->createVault("Shared", org.id,
                                              {MemberSelection{std::nullopt, owner.email, false},
                                               MemberSelection{std::nullopt, member.email, false}},
                                              {}));
    (void)owner.run(owner.app->createItem("Team login", shared.id));
    member.sync();
  }
  // The devices are built in the initialiser list from the server process, which must outlive this
  // struct. The two values after them are filled in the body and stay as they were at set-up.
  // Tests take the ids from them and read the current state through the App.
  Device owner;
  Device member;
  Org org;
  Vault shared;
};

// Goes through invitation, acceptance and confirmation one call at a time, where the other tests
// use join for the same result. Each side sees the other's step only after fetching it from the
// server.
TEST_F(OrgScenarios, AnOrganizationSharesAVaultWithAConfirmedMember) {
  Device owner(server, "owner@example.org");
  owner.signup("owner password", "Owner");
  Device member(server, "member@example.org");
  member.signup("member password", "Member");

  const Org org = owner.run(owner.app->createOrg("Team"));
  ASSERT_TRUE(org.publicKey.has_value());
  const std::vector<Invite> invites = owner.run(owner.app->createInvites(org.id, {"member@example.org"}));
  ASSERT_EQ(invites.size(), 1u);
  // The code is read from the owner's own copy of the invitation and handed straight to the
  // member's call, as if the owner had told the member directly.
  const std::string code(invites[0].secret().begin(), invites[0].secret().end());

  const std::optional<Invite> received = member.run(member.app->getInvite(org.id, invites[0].id));
  ASSERT_TRUE(received.has_value());
  // A wrong code is answered with false and not with an exception, and it does not use up the
  // invitation: the same received object is accepted with the right code on the next line.
  EXPECT_FALSE(member.run(member.app->acceptInvite(*received, "wrong code")));
  ASSERT_TRUE(member.run(member.app->acceptInvite(*received, code)));

  (void)owner.run(owner.app->fetchOrg(org.id));
  // The lookup comes after fetchOrg, because the acceptance was sent by the other device and the
  // owner's state learns of it only by fetching.
  const Org* current = owner.app->getOrg(org.id);
  ASSERT_NE(current, nullptr);
  const Invite* accepted = nullptr;
  for (const Invite& invite : current->invites)
    if (invite.email == "member@example.org") accepted = &invite;
  ASSERT_TRUE(accepted != nullptr && accepted->accepted());
  // The pointer leads into the owner's state, so the call is given a clone and does not depend on
  // that entry while it works on the organization.
  const OrgMember confirmed = owner.run(owner.app->confirmInvite(clone(*accepted)));
  EXPECT_EQ(confirmed.status, OrgMemberStatus::Active);

  // The last value of a MemberSelection is its read-only flag: false for the owner, true for the
  // member. That flag is why the final check expects the member to have no write permission
  // although it can read the item.
  const Vault shared =
      owner.run(owner.app->createVault("Shared", org.id,
                                       {MemberSelection{std::nullopt, "owner@example.org", false},
                                        MemberSelection{std::nullopt, "member@example.org", true}},
                                       {}));
  (void)owner.run(owner.app->createItem("Team login", shared.id));
  // The owner synchronises before the member does, so the vault and its item are on the server
  // when the member fetches.
  owner.run(owner.app->synchronize());

  member.run(member.app->synchronize());
  ASSERT_NE(member.app->getVault(shared.id), nullptr);
  EXPECT_EQ(member.itemNames(shared.id), (std::vector<std::string>{"Team login"}));
  EXPECT_FALSE(member.app->hasWritePermissions(*member.app->getVault(shared.id)));
}

// Gives three members a different kind of access to one vault, then checks what each can read and
// write, what the read-only member is refused, and that changes by the two writable ones reach
// everybody.
TEST_F(OrgScenarios, ReadOnlyWritableAndGroupAssignmentsOfASharedVault) {
  Device owner(server, "owner@example.org");
  owner.signup("owner password", "Owner");
  Device reader(server, "reader@example.org");
  reader.signup("reader password", "Reader");
  Device writer(server, "writer@example.org");
  writer.signup("writer password", "Writer");
  Device grouped(server, "grouped@example.org");
  grouped.signup("grouped password", "Grouped");

  const Org org = owner.run(owner.app->createOrg("Team"));
  // All three join before the group and the vault are created, since both of those name them as
  // members.
  for (Device* member : {&reader, &writer, &grouped}) join(owner, *member, org.id);
  (void)owner.run(
      owner.app->createGroup(org.id, "Staff", {GroupMember{grouped.email, accountId(grouped)}}, {}));
  // The grouped member is left out of the direct selections and reaches the vault only through
  // "Staff", so its results show the group path alone.
  const Vault shared = owner.run(owner.app->createVault(
      "Shared", org.id,
      {MemberSelection{std::nullopt, owner.email, false}, MemberSelection{std::nullopt, reader.email, true},
       MemberSelection{std::nullopt, writer.email, false}},
      {GroupSelection{"Staff", false}}));
  (void)owner.run(owner.app->createItem("Door code", shared.id));

  struct Case {
    Device* device;
    bool writable;
  };
  const std::vector<Case> cases{{&reader, false}, {&writer, true}, {&grouped, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device->email);
    c.device->sync();
    const Vault* vault = c.device->app->getVault(shared.id);
    ASSERT_NE(vault, nullptr);
    // A vault that could not be opened stays in the list with its error set, so finding the vault
    // is not enough to prove access.
    EXPECT_FALSE(vault->error.has_value());
    EXPECT_EQ(c.device->itemNames(shared.id), (std::vector<std::string>{"Door code"}));
    EXPECT_EQ(c.device->app->hasWritePermissions(*vault), c.writable);
  }

  // The read-only member can change nothing in the vault: every edit is refused before it is made (a
  // move in either direction included, whose copy would be refused at upload while the originals'
  // deletion went through), and the server refuses an upload made past the App.
  reader.sender->clear();
  // The ids are looked up before the attempts, so that each closure below runs only the operation
  // that is meant to be refused.
  const std::string readerVault = reader.mainVault().id;
  const VaultItem own = reader.run(reader.app->createItem("Own note", readerVault));
  const std::string doorCode = reader.itemNamed(shared.id, "Door code").id;
  // The attempts are closures because each has to run inside expectErr. The delete case mixes an
  // item the reader may delete with one it may not: the whole call must be refused, or "Own note"
  // would be missing from the checks that follow.
  const std::vector<std::pair<std::string, std::function<void()>>> refused{
      {"add", [&] { (void)reader.run(reader.app->createItem("Reader note", shared.id)); }},
      {"edit",
       [&] { reader.run(reader.app->updateItem(doorCode, [](VaultItem& item) { item.name = "Mine"; })); }},
      {"delete",
       [&] {
         reader.run(reader.app->deleteItems({own.id, doorCode}));
       }},
      {"move in", [&] { (void)reader.run(reader.app->moveItems({own.id}, shared.id)); }},
      {"move out", [&] { (void)reader.run(reader.app->moveItems({doorCode}, readerVault)); }},
  };
  // After each refusal both vaults must be unchanged and the shared one must have no pending
  // change. A change left behind would go out with the next synchronisation, even though the
  // caller got an error.
  for (const auto& [what, attempt] : refused) {
    SCOPED_TRACE(what);
    test::expectErr(ErrorCode::MISSING_ACCESS, attempt);
    EXPECT_EQ(reader.itemNames(shared.id), (std::vector<std::string>{"Door code"}));
    EXPECT_EQ(reader.itemNames(readerVault), (std::vector<std::string>{"Own note"}));
    EXPECT_FALSE(reader.app->getVault(shared.id)->items.hasChanges());
  }
  // Synchronising once more shows that no half of a refused move or deletion was waiting to be
  // applied to the reader's own vault.
  reader.sync();
  EXPECT_EQ(reader.itemNames(readerVault), (std::vector<std::string>{"Own note"}));
  // The upload goes directly through the api object, past the check that gave MISSING_ACCESS
  // above. The different code, INSUFFICIENT_PERMISSIONS, is the server's own answer.
  const Vault attempt = clone(*reader.app->getVault(shared.id));
  test::expectErr(ErrorCode::INSUFFICIENT_PERMISSIONS,
                  [&] { (void)reader.run(reader.app->api().updateVault(attempt)); });

  // The writable member and the member through the group change the vault; everybody sees both changes.
  (void)writer.run(writer.app->createItem("Writer note", shared.id));
  (void)grouped.run(grouped.app->createItem("Group note", shared.id));
  // The names are expected in alphabetical order and not in order of creation: "Writer note" is
  // made before "Group note" but comes after it here.
  const std::vector<std::string> expected{"Door code", "Group note", "Writer note"};
  for (Device* device : {&owner, &reader, &writer, &grouped}) {
    SCOPED_TRACE(device->email);
    device->sync();
    EXPECT_EQ(device->itemNames(shared.id), expected);
    EXPECT_FALSE(device->app->getVault(shared.id)->error.has_value());
  }
}

// Follows a removal from both sides: the owner's next upload must drop the member from the
// accessors, and the member must lose the server copy, the means to open a copy it obtained
// otherwise, and finally its local entries.
TEST_F(OrgScenarios, ARemovedMemberLosesTheVaultAndItIsReKeyedWithoutThem) {
  SharedTeam team(server);
  Device& owner = team.owner;
  Device& member = team.member;
  const Org& org = team.org;
  const Vault& shared = team.shared;
  ASSERT_EQ(member.itemNames(shared.id), (std::vector<std::string>{"Team login"}));
  const std::string memberId = accountId(member);
  auto hasAccessor = [](const Vault& vault, const std::string& id) {
    return std::any_of(vault.accessors.begin(), vault.accessors.end(),
                       [&](const Accessor& a) { return a.id == id; });
  };
  // Makes sure the member is an accessor to begin with, otherwise its absence after the removal
  // would prove nothing.
  ASSERT_TRUE(hasAccessor(*owner.app->getVault(shared.id), memberId));

  owner.run(owner.app->removeMember(org.id, member.email));
  EXPECT_EQ(owner.member(org.id, member.email), nullptr);
  // The next synchronisation uploads the vault for the remaining accessors, though no item changed.
  owner.sender->clear();
  owner.sync();
  // The sender was cleared after the removal, so the one updateVault counted here belongs to this
  // synchronisation and not to removeMember.
  EXPECT_EQ(owner.sender->count("updateVault"), 1u);
  // A clone keeps this state of the vault for the checks below, whatever happens to the owner's
  // state afterwards.
  const Vault rekeyed = clone(*owner.app->getVault(shared.id));
  EXPECT_FALSE(hasAccessor(rekeyed, memberId));
  EXPECT_TRUE(hasAccessor(rekeyed, accountId(owner)));

  // The removed member can neither fetch the vault nor open the current copy.
  test::expectErr(ErrorCode::INSUFFICIENT_PERMISSIONS,
                  [&] { (void)member.run(member.app->api().getVault(shared.id)); });
  // Locking the clone drops what the owner's copy had open. The unlock then has to go through the
  // accessor list, where the member has no entry, and ends in MISSING_ACCESS.
  Vault stolen = clone(rekeyed);
  stolen.lock();
  const Account memberAccount = clone(*member.app->state().account);
  test::expectErr(ErrorCode::MISSING_ACCESS, [&] { member.run(stolen.unlockAsync(memberAccount)); });
  // At its next synchronisation the organization and its vault leave the member's state.
  member.sync();
  EXPECT_EQ(member.app->getOrg(org.id), nullptr);
  EXPECT_EQ(member.app->getVault(shared.id), nullptr);
  // Only what belongs to the organization goes away; the member's private vault must survive the
  // same synchronisation.
  EXPECT_NE(member.app->mainVault(), nullptr);
}

// Checks that a wrong code or an expired invitation is refused on the device without any request,
// that the server enforces the expiry itself, and that the case of the letters in a code does not
// matter.
TEST_F(OrgScenarios, InvitationCodes) {
  Device owner(server, "owner@example.org");
  owner.signup("owner password", "Owner");
  Device invitee(server, "invitee@example.org");
  invitee.signup("invitee password", "Invitee");
  const Org org = owner.run(owner.app->createOrg("Team"));

  // Each case is a fresh invitation (replacing the earlier one) answered with a code made from the right one.
  struct Case {
    const char* name;
    // Counted from the moment the invitation is made: -1 gives one whose validity ended an hour
    // before it existed, so no waiting is needed.
    int validHours;
    // Turns the right code into what the invitee enters, because the right one is known only once
    // the case's invitation has been made.
    std::function<std::string(std::string)> typed;
    bool accepted;
  };
  // The wrong code is "00000000" unless that happens to be the real one, in which case it is
  // "11111111", so the case can never hit the right code by chance. The accepted case must stay
  // last, because the confirmation after the loop uses the invitation it leaves behind.
  const std::vector<Case> cases{
      {"wrong code", Invite::kDefaultDurationHours,
       [](std::string code) { return code == "00000000" ? "11111111" : "00000000"; }, false},
      {"expired", -1, [](std::string code) { return code; }, false},
      {"upper case", Invite::kDefaultDurationHours, [](std::string code) { return toUpperCase(code); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner makes the invitation as the App does, with the case's validity.
    auto made = std::make_shared<std::optional<Invite>>();
    const Account ownerAccount = clone(*owner.app->state().account);
    const int hours = c.validHours;
    const std::string address = invitee.email;
    std::function<Task<void>(Org&)> invite = [made, ownerAccount, hours, address](Org& copy) -> Task<void> {
      // The copy is unlocked before the invitation is initialised from it, because that step works
      // with the organization's secrets.
      co_await copy.unlockAsync(ownerAccount);
      Invite fresh(address);
      co_await fresh.initializeAsync(copy, ownerAccount, hours);
      // Dropping the earlier invitation for this address keeps the list at one entry, which the
      // size check and the use of invites[0] below rely on.
      std::erase_if(copy.invites, [&](const Invite& i) { return i.email == address; });
      copy.invites.push_back(clone(fresh));
      *made = std::move(fresh);
    };
    (void)owner.run(owner.app->updateOrg(org.id, std::move(invite)));
    ASSERT_TRUE(made->has_value());
    const std::string code((*made)->secret().begin(), (*made)->secret().end());

    std::optional<Invite> received = invitee.run(invitee.app->getInvite(org.id, (*made)->id));
    ASSERT_TRUE(received.has_value());
    invitee.sender->clear();
    EXPECT_EQ(invitee.run(invitee.app->acceptInvite(clone(*received), c.typed(code))), c.accepted);
    // A refused code must not cause a request at all: the count shows that the device decided by
    // itself.
    EXPECT_EQ(invitee.sender->count("acceptInvite"), c.accepted ? 1u : 0u);

    if (c.validHours < 0) {
      // A client that ignores the expiry (its copy's end of validity moved forward) is refused by the
      // server, which keeps its own.
      Invite forged = clone(*received);
      // Moves the end to one hour from now (3600 * 1000 milliseconds), so that with the right code
      // acceptAsync succeeds locally and only the server's own record of the expiry can refuse the
      // request.
      forged.expires = Timestamp(Timestamp::now().millis() + 3600 * 1000);
      const Account inviteeAccount = clone(*invitee.app->state().account);
      ASSERT_TRUE(invitee.run(forged.acceptAsync(inviteeAccount, code)));
      test::expectErr(ErrorCode::BAD_REQUEST, [&] { invitee.run(invitee.app->api().acceptInvite(forged)); });
    }

    (void)owner.run(owner.app->fetchOrg(org.id));
    const Org* current = owner.app->getOrg(org.id);
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->invites.size(), 1u);
    EXPECT_EQ(current->invites[0].accepted(), c.accepted);
  }

  // The invitation accepted with the upper-case code confirms into an active member.
  const Org* current = owner.app->getOrg(org.id);
  const OrgMember confirmed = owner.run(owner.app->confirmInvite(clone(current->invites[0])));
  EXPECT_EQ(confirmed.status, OrgMemberStatus::Active);
  invitee.sync();
  EXPECT_NE(invitee.app->getOrg(org.id), nullptr);
}

// Rotating the keys suspends every member but the owner and creates a new invitation for them. The
// test follows the shared vault through the loss of access and the confirmation that brings it
// back, including the member's role.
TEST_F(OrgScenarios, RotatedKeysSuspendMembersUntilTheyConfirmAgain) {
  SharedTeam team(server);
  Device& owner = team.owner;
  Device& member = team.member;
  const Org& org = team.org;
  const Vault& shared = team.shared;
  ASSERT_EQ(member.itemNames(shared.id), (std::vector<std::string>{"Team login"}));
  // Copied before the rotation, since the state it is read from holds the new key afterwards.
  const Bytes oldKey = *owner.app->getOrg(org.id)->publicKey;
  // An admin stays one through the confirmation that follows.
  MemberChanges promote;
  promote.role = OrgRole::Admin;
  (void)owner.run(owner.app->updateMember(org.id, member.email, promote));

  const Org rotated = owner.run(owner.app->rotateOrgKeys(org.id));
  ASSERT_TRUE(rotated.publicKey.has_value());
  EXPECT_NE(*rotated.publicKey, oldKey);
  EXPECT_EQ(rotated.getMember(owner.email)->status, OrgMemberStatus::Active);
  EXPECT_EQ(rotated.getMember(member.email)->status, OrgMemberStatus::Suspended);
  // The rotation makes this invitation by itself; the owner does not call createInvites. Its
  // purpose marks it as confirming an existing membership.
  ASSERT_EQ(rotated.invites.size(), 1u);
  EXPECT_EQ(rotated.invites[0].email, member.email);
  EXPECT_EQ(rotated.invites[0].purpose, InvitePurpose::ConfirmMembership);

  // The owner's next upload leaves the suspended member out: the member keeps the vault in its list but
  // cannot open the current copy.
  owner.sync();
  EXPECT_EQ(owner.itemNames(shared.id), (std::vector<std::string>{"Team login"}));
  member.sync();
  EXPECT_TRUE(member.app->getOrg(org.id)->isSuspended(*member.app->state().account));
  ASSERT_NE(member.app->getVault(shared.id), nullptr);
  // The vault must be present and carry the error: a vault that vanished, or one that opened,
  // would both be wrong for a suspended member.
  ASSERT_TRUE(member.app->getVault(shared.id)->error.has_value());
  EXPECT_TRUE(member.app->getVault(shared.id)->error->is(ErrorCode::MISSING_ACCESS));
  EXPECT_FALSE(member.app->hasWritePermissions(*member.app->getVault(shared.id)));

  // Confirming the membership again restores the access, with nothing lost.
  const std::string code = owner.inviteCode(org.id, member.email);
  const std::optional<Invite> received = member.run(member.app->getInvite(org.id, rotated.invites[0].id));
  ASSERT_TRUE(received.has_value());
  ASSERT_TRUE(member.run(member.app->acceptInvite(*received, code)));
  (void)owner.run(owner.app->fetchOrg(org.id));
  const OrgMember confirmed =
      owner.run(owner.app->confirmInvite(clone(owner.app->getOrg(org.id)->invites.at(0))));
  EXPECT_EQ(confirmed.status, OrgMemberStatus::Active);
  // The role was raised to Admin before the rotation so that this check can tell a role that was
  // kept from one that was reset.
  EXPECT_EQ(confirmed.role, OrgRole::Admin);
  // The owner synchronises first, because its upload makes the vault accessible to the confirmed
  // member again; only then can the member's own synchronisation open it.
  owner.sync();
  member.sync();
  ASSERT_NE(member.app->getVault(shared.id), nullptr);
  EXPECT_FALSE(member.app->getVault(shared.id)->error.has_value());
  EXPECT_EQ(member.itemNames(shared.id), (std::vector<std::string>{"Team login"}));
  (void)member.run(member.app->createItem("Member note", shared.id));
  // The member's new item arriving at the owner shows that the restored access covers writing as
  // well as reading.
  owner.sync();
  EXPECT_EQ(owner.itemNames(shared.id), (std::vector<std::string>{"Member note", "Team login"}));
}

}  // namespace
}  // namespace qv::e2e
