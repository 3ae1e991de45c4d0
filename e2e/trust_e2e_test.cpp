// What the client does not take from the server on trust: the cost of the login's key derivation, the
// account's public key, and the invitations an owner confirms.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

using TrustScenarios = ServerFixture;

TEST_F(TrustScenarios, ALoginRefusesACheapKeyDerivationBeforeSendingAProof) {
  // The account was made with few iterations, as a server could claim to get a cheap proof to guess from.
  Device maker(server, "cheap@example.org");
  maker.signup("cheap password");
  Device careful(server, "cheap@example.org", DeviceStore{nullptr, nullptr, nullptr, PBKDF2_ITER_MIN_LOGIN});
  careful.sender->clear();
  test::expectErr(ErrorCode::INVALID_ENCRYPTION_PARAMS, [&] { careful.login("cheap password"); });
  EXPECT_EQ(careful.sender->count("startCreateSession"), 1u) << careful.sender->log();
  EXPECT_EQ(careful.sender->count("completeCreateSession"), 0u) << careful.sender->log();
  EXPECT_FALSE(careful.app->state().loggedIn());
}

TEST_F(TrustScenarios, AnAccountPublicKeyFromTheServerIsUsedOnlyWhenItBelongsToThePrivateKey) {
  Device laptop(server, "gwen@example.org");
  laptop.signup("gwen password");
  const std::string vaultId = laptop.mainVault().id;
  (void)laptop.run(laptop.app->createItem("Bank", vaultId));
  const Bytes ownKey = *laptop.app->state().account->publicKey;

  // From now on the server hands out the account with a public key whose private half it holds.
  const RSAKeyPair servers = getCryptoProvider().generateKey(RSAKeyParams());
  // Answers of these methods carry the server's public key instead of the account's.
  auto swapKeyIn = [&](std::vector<std::string> methods) {
    return [&laptop, &servers, methods](const Request& request, Response& response) {
      if (std::find(methods.begin(), methods.end(), request.method) == methods.end() || response.error)
        return;
      Account account = fromRaw<Account>(response.result);
      account.publicKey = servers.publicKey;
      response.result = account.toRaw();
      laptop.app->state().session->authenticate(response);
    };
  };
  laptop.sender->tamper = swapKeyIn({"getAccount", "updateAccount"});

  // While unlocked: the account is not replaced and the private vault stays wrapped for the own key.
  test::expectErr(ErrorCode::VERIFICATION_ERROR, [&] { laptop.run(laptop.app->fetchAccount()); });
  EXPECT_EQ(*laptop.app->state().account->publicKey, ownKey);
  (void)laptop.run(laptop.app->createItem("Mail", vaultId));
  laptop.sender->tamper = nullptr;
  Vault stored = laptop.run(laptop.app->api().getVault(vaultId));
  ASSERT_EQ(stored.accessors.size(), 1u);
  EXPECT_EQ(*stored.accessors[0].publicKey, ownKey);

  // After a lock the tampered account is taken (nothing can be checked), but unlocking refuses it.
  laptop.sender->tamper = swapKeyIn({"getAccount"});
  laptop.app->lock();
  laptop.run(laptop.app->fetchAccount());
  test::expectErr(ErrorCode::VERIFICATION_ERROR, [&] { laptop.run(laptop.app->unlock("gwen password")); });
  EXPECT_TRUE(laptop.app->state().locked());
}

TEST_F(TrustScenarios, AnOwnerShownAsSuspendedSignsAgainOnlyTheKeyItSignedBefore) {
  Device owner(server, "olga@example.org");
  owner.signup("olga password", "Olga");
  const Org org = owner.run(owner.app->createOrg("Team"));
  const RSAKeyPair servers = getCryptoProvider().generateKey(RSAKeyParams());
  struct Case {
    const char* what;
    bool replaceKey;
  };
  for (const Case& c : {Case{"a key the server chose", true}, Case{"the owner's own key", false}}) {
    SCOPED_TRACE(c.what);
    owner.sender->tamper = [&](const Request& request, Response& response) {
      if (request.method != "getOrg" || response.error) return;
      Org shown = fromRaw<Org>(response.result);
      for (OrgMember& member : shown.members)
        if (member.email == owner.email) member.status = OrgMemberStatus::Suspended;
      if (c.replaceKey) shown.publicKey = servers.publicKey;
      response.result = shown.toRaw();
      owner.app->state().session->authenticate(response);
    };
    owner.sender->clear();
    if (c.replaceKey) {
      test::expectErr(ErrorCode::VERIFICATION_ERROR, [&] { (void)owner.run(owner.app->fetchOrg(org.id)); });
      EXPECT_EQ(owner.sender->count("updateOrg"), 0u) << owner.sender->log();
    } else {
      const Org repaired = owner.run(owner.app->fetchOrg(org.id));
      EXPECT_EQ(owner.sender->count("updateOrg"), 1u) << owner.sender->log();
      EXPECT_EQ(repaired.getMember(owner.email)->status, OrgMemberStatus::Active);
      EXPECT_EQ(repaired.publicKey, org.publicKey);
    }
    owner.sender->tamper = nullptr;
  }
}

TEST_F(TrustScenarios, AnOwnerConfirmsOnlyTheInvitationItIssuedForTheAddressAndPurposeItNamed) {
  Device owner(server, "owner@example.org");
  owner.signup("owner password", "Owner");
  Device alice(server, "alice@example.org");
  alice.signup("alice password", "Alice");
  Device mallory(server, "mallory@example.org");
  mallory.signup("mallory password", "Mallory");
  const Org org = owner.run(owner.app->createOrg("Team"));
  const std::vector<Invite> invites = owner.run(owner.app->createInvites(org.id, {alice.email}));
  ASSERT_EQ(invites.size(), 1u);
  const std::string code(invites[0].secret().begin(), invites[0].secret().end());
  const std::optional<Invite> received = alice.run(alice.app->getInvite(org.id, invites[0].id));
  ASSERT_TRUE(received.has_value());
  ASSERT_TRUE(alice.run(alice.app->acceptInvite(*received, code)));
  (void)owner.run(owner.app->fetchOrg(org.id));
  const Invite accepted = clone(owner.app->getOrg(org.id)->invites.at(0));

  // What a server (or someone who learnt the code) could hand the owner instead of Alice's acceptance.
  Invite otherAddress = clone(accepted);
  otherAddress.invitee.reset();
  ASSERT_TRUE(mallory.run(otherAddress.acceptAsync(*mallory.app->state().account, code)));
  Invite otherPurpose = clone(accepted);
  otherPurpose.purpose = InvitePurpose::ConfirmMembership;
  for (const Invite* forged : {&otherAddress, &otherPurpose}) {
    test::expectErr(ErrorCode::VERIFICATION_ERROR,
                    [&] { (void)owner.run(owner.app->confirmInvite(clone(*forged))); });
    EXPECT_EQ(owner.app->getOrg(org.id)->members.size(), 1u);
  }
  const OrgMember member = owner.run(owner.app->confirmInvite(clone(accepted)));
  EXPECT_EQ(member.email, alice.email);
  EXPECT_EQ(member.status, OrgMemberStatus::Active);
}

}  // namespace
}  // namespace qv::e2e
