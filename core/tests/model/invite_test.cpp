/*
 * Plays an invitation through between the inviting owner, the invitee and the organization. The
 * owner initializes it, which creates a short code and signs the organization's details; the
 * invitee accepts with that code, which signs the invitee's details in return. The owner then
 * unlocks the stored invitation with the organization's invites key and verifies the answer before
 * adding the member. Between the parties the invitation passes through JSON, which drops the
 * readable secret, so each side has to obtain it again by code or by key. The remaining tests
 * change one piece at a time and expect the matching step to refuse.
 */
#include "quorvane/model/invite.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model_fixtures.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/org.hpp"

namespace qv {
namespace {

using test::acmeOrg;
using test::alice;
using test::bob;
using test::carol;
using test::expectErr;
using test::expectFailure;

// In milliseconds, the unit of Timestamp, so twelve hours are 12 * 60 * kMinute = 43,200,000.
constexpr std::int64_t kMinute = 60 * 1000;

// The iteration count is lowered before initialize() so that the setup already runs with the fast
// test value. The organization has to be unlocked, since initialize() refuses a locked one.
Invite newInvite(const Org& org, std::string email = "bob@example.com") {
  Invite invite(std::move(email));
  invite.signingKeyParams.iterations = test::kFastIterations;
  invite.initialize(org, alice());
  return invite;
}

// Gives the code only while the secret is present, that is after initialize(), a successful
// accept() or unlock(). On a freshly received invitation the result is empty.
std::string codeOf(const Invite& invite) { return std::string(invite.secret().begin(), invite.secret().end()); }

// What the invitee receives from the server: the invitation without any transient state.
Invite received(const Invite& invite) { return fromJSON<Invite>(invite.toJSON()); }

TEST(Invite, FullExchangeMakesTheInviteeAVerifiedMember) {
  Org org = acmeOrg();
  const Invite sent = newInvite(org);
  const std::string code = codeOf(sent);
  ASSERT_EQ(code.size(), 8u);
  EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(sent.invitedBy, (InvitedBy{"id-alice", "alice@example.com", "Alice"}));
  EXPECT_EQ(sent.signingKeyParams.salt.size(), 16u);

  Invite atInvitee = received(sent);
  const Account invitee = bob();
  // Asserted because the lines below read the invitee record, which a refused acceptance would not
  // have filled.
  ASSERT_TRUE(atInvitee.accept(invitee, code));
  ASSERT_TRUE(atInvitee.accepted());
  EXPECT_EQ(atInvitee.invitee->accountId, "id-bob");

  Invite atOwner = received(atInvitee);
  // Has to come before verifyInvitee(): the received copy has no secret, and the invites key
  // recovers it from the encrypted data without anyone typing the code.
  atOwner.unlock(org.invitesKey);
  EXPECT_EQ(codeOf(atOwner), code);
  ASSERT_TRUE(atOwner.verifyInvitee());
  const InviteeInfo& info = *atOwner.invitee;
  // The details are copied into the organization only after verifyInvitee() has confirmed them.
  // verifyAll() then shows that the updated member list still holds together.
  org.addOrUpdateMember(info.accountId, info.name, info.email, info.publicKey, info.orgSignature);
  org.verifyAll();
  invitee.verifyOrg(org);  // the invitee's own signature over the organization key checks out
}

TEST(Invite, CodeIsCheckedAtAcceptance) {
  const Org org = acmeOrg();
  const Invite sent = newInvite(org);
  std::string upper = codeOf(sent);
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values. The raised code is accepted below, so letter case doesn't matter.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  Invite wrong = received(sent);
  EXPECT_FALSE(wrong.accept(bob(), "00000000"));
  EXPECT_FALSE(wrong.accepted());
  EXPECT_TRUE(wrong.secret().empty());
  Invite shouted = received(sent);
  EXPECT_TRUE(shouted.accept(bob(), upper));

  // A fresh invitation for the same address has a new code; the old one no longer works on it.
  const Invite resent = newInvite(org);
  Invite stale = received(resent);
  EXPECT_FALSE(stale.accept(bob(), codeOf(sent)));
}

TEST(Invite, ValidForTwelveHoursByDefault) {
  const Org org = acmeOrg();
  const std::int64_t before = Timestamp::now().millis();
  const Invite sent = newInvite(org);
  const std::int64_t after = Timestamp::now().millis();
  // The creation time lies somewhere between the two clock readings, so the expiry must lie
  // between the same readings plus twelve hours. This avoids the need for a fixed clock.
  EXPECT_GE(sent.expires.millis(), before + 12 * 60 * kMinute);
  EXPECT_LE(sent.expires.millis(), after + 12 * 60 * kMinute);

  struct Case {
    std::string label;
    std::int64_t offset;
    bool valid;
  };
  for (const auto& c : std::vector<Case>{{"one minute left", kMinute, true}, {"one minute past", -kMinute, false}}) {
    SCOPED_TRACE(c.label);
    Invite invite = received(sent);
    // Only the plain expiry is moved. A full minute on either side of now leaves room for the time
    // the test itself takes.
    invite.expires = Timestamp(Timestamp::now().millis() + c.offset);
    EXPECT_EQ(invite.accept(bob(), codeOf(sent)), c.valid);
    EXPECT_EQ(invite.expired(), !c.valid);
  }
}

TEST(Invite, TamperingIsDetectedOnBothSides) {
  Org org = acmeOrg();
  const Invite sent = newInvite(org);
  const std::string code = codeOf(sent);
  Invite accepted = received(sent);
  ASSERT_TRUE(accepted.accept(bob(), code));

  struct OrgCase {
    std::string label;
    std::function<void(Invite&)> change;
  };
  // Each row changes one thing that the code-based check covers: the key, the id or the signature
  // itself. Flipping a single bit keeps the signature's length, so the refusal doesn't come from a
  // wrong size.
  const std::vector<OrgCase> orgCases = {
      {"organization key replaced", [](Invite& i) { i.org->publicKey = *carol().publicKey; }},
      {"organization id replaced", [](Invite& i) { i.org->id = "org-evil"; }},
      {"signature altered", [](Invite& i) { i.org->signature[0] ^= 1; }},
  };
  for (const auto& c : orgCases) {
    SCOPED_TRACE(c.label);
    Invite invite = received(sent);
    c.change(invite);
    EXPECT_FALSE(invite.accept(bob(), code));
    EXPECT_FALSE(invite.accepted());
  }

  const std::vector<OrgCase> inviteeCases = {
      {"invitee key replaced", [](Invite& i) { i.invitee->publicKey = *carol().publicKey; }},
      {"invitee e-mail replaced", [](Invite& i) { i.invitee->email = "carol@example.com"; }},
      {"invitee account replaced", [](Invite& i) { i.invitee->accountId = "id-carol"; }},
      {"signature altered", [](Invite& i) { i.invitee->signature[5] ^= 1; }},
      {"expired meanwhile", [](Invite& i) { i.expires = Timestamp(Timestamp::now().millis() - kMinute); }},
  };
  for (const auto& c : inviteeCases) {
    SCOPED_TRACE(c.label);
    // Every row starts from its own copy of the accepted invitation, so one change can't affect
    // the next.
    Invite owner = received(accepted);
    owner.unlock(org.invitesKey);
    // Applied after unlock(), which compares the plain expiry with the encrypted one and would
    // stop the "expired meanwhile" row before verifyInvitee() is reached.
    c.change(owner);
    EXPECT_FALSE(owner.verifyInvitee());
  }

  // The plain expiry differs from the encrypted one: the owner refuses to open the invitation,
  // although the signatures still verify.
  Invite extended = received(accepted);
  extended.expires = Timestamp(extended.expires.millis() + 24 * 60 * kMinute);
  expectErr(ErrorCode::VERIFICATION_ERROR, [&] { extended.unlock(org.invitesKey); });
  EXPECT_TRUE(extended.locked());
  EXPECT_TRUE(extended.secret().empty());
  Invite signatureStillValid = received(extended);
  EXPECT_TRUE(signatureStillValid.accept(bob(), code));

  Invite wrongKey = received(accepted);
  // A wrong key fails at decryption itself, unlike the case above, where the key fits and the two
  // expiry times disagree.
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { wrongKey.unlock(Bytes(32, 1)); });
}

TEST(Invite, PreconditionsFailWithTheirTexts) {
  Invite blank("x@example.com");
  expectFailure([&] { (void)blank.verifyOrg(); }, "Invite needs to be initialized first!");
  expectFailure([&] { (void)blank.verifyInvitee(); }, "Invite needs to be accepted first!");
  // The missing initialization is reported before the code is looked at, and the secret stays
  // empty after the failure.
  expectFailure([&] { (void)blank.accept(bob(), "12345678"); }, "Invite needs to be initialized first!");
  EXPECT_TRUE(blank.secret().empty());

  Org org = acmeOrg();
  // Initialized but read back from JSON, so the organization's details are there and only the
  // secret is missing. That separates this message from the one for a blank invitation.
  Invite stored = received(newInvite(org));
  expectFailure([&] { (void)stored.verifyOrg(); }, "Secret not available! Was the invite unlocked first?");

  Org locked = acmeOrg();
  locked.lock();
  expectFailure([&] { blank.initialize(locked, alice()); }, "Organisation needs to be unlocked first.");
}

TEST(Invite, RawFormOrderAndPurpose) {
  const Org org = acmeOrg();
  Invite invite("carol@example.com", InvitePurpose::ConfirmMembership);
  invite.signingKeyParams.iterations = test::kFastIterations;
  invite.initialize(org, alice());
  ASSERT_TRUE(invite.accept(carol(), codeOf(invite)));
  const Json raw = invite.toRaw();
  std::vector<std::string> names;
  for (const auto& [name, value] : raw.asObject()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"encryptionParams", "email", "purpose", "id", "created", "expires",
                                             "invitedBy", "signingKeyParams", "signingParams", "encryptedData", "org",
                                             "invitee", "kind", "version"}));
  EXPECT_EQ(raw.find("purpose")->asString(), "confirm_membership");
  EXPECT_EQ(fromRaw<Invite>(raw).purpose, InvitePurpose::ConfirmMembership);
  EXPECT_EQ(Invite().purpose, InvitePurpose::JoinOrg);
  // An unknown purpose is an error and does not fall back to JoinOrg, although that is what a
  // default-constructed invitation holds.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)fromJSON<Invite>(R"({"purpose":"take_over","version":"4.0.0"})"); });

  // The encrypted secret record is {"secret", "expires"} in that order.
  SimpleContainer container = fromRaw<SimpleContainer>(raw);
  container.unlock(org.invitesKey);
  const SecretBytes plaintext = container.getData();
  EXPECT_EQ(std::string(plaintext.begin(), plaintext.end()),
            R"({"secret":")" + codeOf(invite) + R"(","expires":")" + invite.expires.toISOString() + R"("})");
}

TEST(Invite, AwaitableForms) {
  Org org = acmeOrg();
  Invite invite("bob@example.com");
  invite.signingKeyParams.iterations = test::kFastIterations;
  runSync(invite.initializeAsync(org, alice()));
  Invite atInvitee = received(invite);
  const Account invitee = bob();
  // The wrong code comes first on purpose: a refused acceptance leaves the invitation usable, and
  // the right code then succeeds on the same object.
  EXPECT_FALSE(runSync(atInvitee.acceptAsync(invitee, "ffffffff")));
  EXPECT_TRUE(runSync(atInvitee.acceptAsync(invitee, codeOf(invite))));
  Invite atOwner = received(atInvitee);
  atOwner.unlock(org.invitesKey);
  EXPECT_TRUE(runSync(atOwner.verifyInviteeAsync()));
  EXPECT_TRUE(runSync(atOwner.verifyOrgAsync()));
}

}  // namespace
}  // namespace qv
