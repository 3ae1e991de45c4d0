// The account's life against a real server process: a password change seen from fresh and from
// already logged-in devices, and recovery after a lost master password.

#include <gtest/gtest.h>

#include "device.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

using AccountScenarios = ServerFixture;

TEST_F(AccountScenarios, AfterAPasswordChangeOnlyTheNewPasswordWorks) {
  Device laptop(server, "erin@example.org");
  laptop.signup("old password");
  const std::string vaultId = laptop.mainVault().id;
  (void)laptop.run(laptop.app->createItem("Note", vaultId));
  Device phone(server, "erin@example.org");
  phone.login("old password");

  laptop.run(laptop.app->changePassword("old password", "new password"));
  EXPECT_FALSE(laptop.app->state().locked());

  struct Case {
    const char* password;
    bool works;
  };
  for (const Case& c : {Case{"old password", false}, Case{"new password", true}}) {
    SCOPED_TRACE(c.password);
    Device fresh(server, "erin@example.org");
    if (!c.works) {
      test::expectErr(ErrorCode::INVALID_CREDENTIALS, [&] { fresh.login(c.password); });
      EXPECT_FALSE(fresh.app->state().loggedIn());
      continue;
    }
    fresh.login(c.password);
    EXPECT_EQ(fresh.itemNames(vaultId), (std::vector<std::string>{"Note"}));
  }

  // A device logged in before the change learns it with the account: locked, only the new password opens it.
  phone.app->lock();
  phone.run(phone.app->fetchAccount());
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { phone.run(phone.app->unlock("old password")); });
  phone.run(phone.app->unlock("new password"));
  EXPECT_EQ(phone.itemNames(vaultId), (std::vector<std::string>{"Note"}));
}

TEST_F(AccountScenarios, RecoveryForgetsThePrivateVaultAndLogsInWithTheNewPassword) {
  const std::string email = "frank@example.org";
  Device old(server, email);
  old.signup("lost password", "Frank");
  const std::string mainId = old.mainVault().id;
  (void)old.run(old.app->createItem("Old secret", mainId));
  // Frank owns an organization whose vault he shares with Grace.
  Device grace(server, "grace@example.org");
  grace.signup("grace password", "Grace");
  const Org org = old.run(old.app->createOrg("Family"));
  join(old, grace, org.id);
  const Vault shared = old.run(old.app->createVault(
      "Shared", org.id, {MemberSelection{std::nullopt, email, false}, MemberSelection{std::nullopt, grace.email, false}}, {}));
  (void)old.run(old.app->createItem("Family login", shared.id));
  grace.sync();
  ASSERT_EQ(grace.itemNames(shared.id), (std::vector<std::string>{"Family login"}));

  Device rescued(server, email);
  const AuthRequestResult verified = rescued.verify(AuthPurpose::Recover);
  rescued.run(rescued.app->recoverAccount(email, "new password", verified.token));
  ASSERT_TRUE(rescued.app->state().loggedIn());
  ASSERT_FALSE(rescued.app->state().locked());
  EXPECT_TRUE(rescued.app->state().errors.empty());

  // The private vault starts empty and works.
  ASSERT_NE(rescued.app->mainVault(), nullptr);
  EXPECT_EQ(rescued.mainVault().id, mainId);
  EXPECT_FALSE(rescued.mainVault().error.has_value());
  EXPECT_TRUE(rescued.itemNames(mainId).empty());
  (void)rescued.run(rescued.app->createItem("New secret", mainId));
  EXPECT_FALSE(rescued.mainVault().error.has_value());

  // The organization got new keys: Grace is suspended and invited to confirm her membership.
  const Org* rotated = rescued.app->getOrg(org.id);
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->getMember(email)->status, OrgMemberStatus::Active);
  EXPECT_EQ(rotated->getMember(grace.email)->status, OrgMemberStatus::Suspended);
  ASSERT_EQ(rotated->invites.size(), 1u);
  EXPECT_EQ(rotated->invites[0].purpose, InvitePurpose::ConfirmMembership);

  // The shared vault was encrypted for the old keys. Once Grace confirms her membership again, her client
  // re-encrypts it for Frank's new keys: nothing in it is lost.
  const std::string code = rescued.inviteCode(org.id, grace.email);
  const std::optional<Invite> received = grace.run(grace.app->getInvite(org.id, rotated->invites[0].id));
  ASSERT_TRUE(received.has_value());
  ASSERT_TRUE(grace.run(grace.app->acceptInvite(*received, code)));
  (void)rescued.run(rescued.app->fetchOrg(org.id));
  (void)rescued.run(rescued.app->confirmInvite(clone(rescued.app->getOrg(org.id)->invites.at(0))));
  grace.sync();
  rescued.sync();
  ASSERT_NE(rescued.app->getVault(shared.id), nullptr);
  EXPECT_FALSE(rescued.app->getVault(shared.id)->error.has_value());
  EXPECT_EQ(rescued.itemNames(shared.id), (std::vector<std::string>{"Family login"}));

  // The old device's session ended with the recovery.
  test::expectErr(ErrorCode::INVALID_SESSION, [&] { old.sync(); });

  struct Case {
    const char* password;
    bool works;
  };
  for (const Case& c : {Case{"lost password", false}, Case{"new password", true}}) {
    SCOPED_TRACE(c.password);
    Device fresh(server, email);
    if (!c.works) {
      test::expectErr(ErrorCode::INVALID_CREDENTIALS, [&] { fresh.login(c.password); });
      continue;
    }
    fresh.login(c.password);
    EXPECT_EQ(fresh.itemNames(mainId), (std::vector<std::string>{"New secret"}));
  }
}

}  // namespace
}  // namespace qv::e2e
