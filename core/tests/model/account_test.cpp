/*
 * Exercises an account through its life: initializing, locking, unlocking, changing the password,
 * storing and signing. Many tests start from the unlocked fixture alice(), write it with toJSON,
 * read it back as a locked account and unlock that, so what they compare has been through the
 * stored form. The private key, signing key, favorites and tags travel in encryptedData under the
 * master key, and a change to them survives only once it is committed. The wipe test collects its
 * results in the global gWiped, which it clears before use.
 */
#include "quorvane/model/account.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model_fixtures.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/org.hpp"

namespace qv {
namespace {

using test::alice;
using test::bob;
using test::expectErr;
using test::expectFailure;
using test::kPassword;
using test::plain;

TEST(Account, LockThenUnlockRestoresEverySecret) {
  Account account = alice();
  account.toggleFavorite("item-1", true);
  account.tags = {TagInfo{"work", "blue", std::nullopt}, TagInfo{"hidden", std::nullopt, true}};
  // toggleFavorite commits by itself, but the tags were assigned directly. Without this call they
  // would be missing after unlocking, since locking empties the list and unlocking reads
  // encryptedData.
  account.commitSecrets();
  // Copies are taken now because lock() empties the account's own buffers.
  const Bytes privateKey = plain(account.privateKey);
  const Bytes signingKey = plain(account.signingKey);
  auto stored = fromJSON<Account>(account.toJSON());

  account.lock();
  EXPECT_TRUE(account.locked());
  EXPECT_TRUE(account.masterKey().empty());
  EXPECT_TRUE(account.signingKey.empty());
  EXPECT_TRUE(account.favorites.empty());
  EXPECT_TRUE(account.tags.empty());

  // The same password has to work for the account locked in memory and for the one read from JSON
  // before the lock.
  for (Account* a : {&account, &stored}) {
    a->unlock(kPassword);
    EXPECT_FALSE(a->locked());
    EXPECT_EQ(plain(a->privateKey), privateKey);
    EXPECT_EQ(plain(a->signingKey), signingKey);
    EXPECT_EQ(a->favorites, OrderedSet{"item-1"});
    ASSERT_EQ(a->tags.size(), 2u);
    EXPECT_EQ(a->tags[0], (TagInfo{"work", "blue", std::nullopt}));
    EXPECT_EQ(a->tags[1], (TagInfo{"hidden", std::nullopt, true}));
  }
}

// Records of the secrets' bytes that SecretBytes reports as wiped.
std::vector<std::pair<const std::uint8_t*, bool>> gWiped;
// Passed as a plain function that captures nothing, so it reports through the global. It looks at
// the bytes during the call, as the buffer may be freed afterwards.
void observeWipe(const std::uint8_t* data, std::size_t size) {
  gWiped.emplace_back(data, std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; }));
}

TEST(Account, LockWipesThePrivateKeySigningKeyAndMasterKey) {
  Account account = alice();
  // The addresses are noted before locking, so that the check covers these very buffers and not
  // copies of them.
  const std::set<const std::uint8_t*> buffers{account.privateKey.data(), account.signingKey.data(),
                                              account.masterKey().data()};
  gWiped.clear();
  detail::setWipeObserver(&observeWipe);
  account.lock();
  // Removed before the account is destroyed, so that later wipes are not recorded.
  detail::setWipeObserver(nullptr);
  std::set<const std::uint8_t*> wiped;
  for (const auto& [data, zero] : gWiped)
    if (zero && buffers.count(data)) wiped.insert(data);
  // Other buffers may be wiped as well and are filtered out above. Equality means that each of the
  // three was seen filled with zeros.
  EXPECT_EQ(wiped, buffers);
}

TEST(Account, WrongPasswordOrKeyLeavesTheAccountLocked) {
  const Account original = alice();
  // An account read from JSON starts locked, with its secrets still encrypted.
  auto account = fromJSON<Account>(original.toJSON());
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { account.unlock("wrong"); });
  EXPECT_TRUE(account.locked());
  EXPECT_TRUE(account.masterKey().empty());

  // The key has a plausible length, 32 bytes, but the wrong value. It must not stay behind as the
  // master key after the failure, or later calls would take it for a working one.
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { account.unlockWithMasterKey(Bytes(32, 7)); });
  EXPECT_TRUE(account.locked());
  EXPECT_TRUE(account.masterKey().empty());

  // The right master key opens the account without the password, even after two failed attempts.
  account.unlockWithMasterKey(original.masterKey());
  EXPECT_EQ(plain(account.privateKey), plain(original.privateKey));

  // An account with nothing encrypted fails the same way, and the attempt must not leave a new
  // salt in its parameters.
  Account empty;
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { empty.unlock(kPassword); });
  EXPECT_TRUE(empty.keyParams.salt.empty());
}

TEST(Account, ChangingThePasswordKeepsSaltAndIterations) {
  Account account = alice();
  const Bytes salt = account.keyParams.salt;
  // A copy of the ciphertext, to show below that the secrets were encrypted again although they
  // did not change.
  const Bytes before = *account.encryptedData;
  EXPECT_EQ(salt.size(), 16u);

  account.setPassword("new password");
  EXPECT_EQ(account.keyParams.salt, salt);
  EXPECT_EQ(account.keyParams.iterations, test::kFastIterations);
  EXPECT_NE(*account.encryptedData, before);

  auto stored = fromJSON<Account>(account.toJSON());
  // The stored form follows the new password at once, so the old one no longer opens it.
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { stored.unlock(kPassword); });
  stored.unlock("new password");
  EXPECT_EQ(plain(stored.privateKey), plain(account.privateKey));
}

TEST(Account, OperationsThatNeedTheSecretsFailWhileLocked) {
  Account account = alice();
  account.lock();
  // Kept to prove that none of the refused calls below touches the stored secrets.
  const Bytes data = *account.encryptedData;
  expectFailure([&] { account.setPassword("x"); }, "Account has to be unlocked first.");
  expectFailure([&] { account.initialize("x"); }, "Account has to be unlocked first.");
  expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { account.commitSecrets(); }, "No encryption key provided!");
  expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { account.toggleFavorite("item", true); });
  // The refused toggle must not leave "item" in the list, or memory would disagree with
  // encryptedData.
  EXPECT_TRUE(account.favorites.empty());
  expectFailure([&] { (void)account.signOrg("org", Bytes{1}); }, "Signing key not available!");
  expectFailure([&] { (void)account.identity(); }, "Account has to be unlocked first.");
  EXPECT_EQ(*account.encryptedData, data);

  // A master key without the secrets must not overwrite the stored secrets with empty ones.
  account.setMasterKey(alice().masterKey());
  // Two separate conditions are checked: without a master key the commit fails with
  // ENCRYPTION_FAILED, and with a key but no secrets it fails with this message.
  expectFailure([&] { account.commitSecrets(); }, "Account has to be unlocked first.");
  EXPECT_EQ(*account.encryptedData, data);
}

TEST(Account, RawFormHasTheDesignedMembersAndNoSecrets) {
  Account account = alice();
  account.toggleFavorite("fav-item", true);
  // The names are compared in order, so moving a member counts as a change of format. The favorite
  // set above appears nowhere at this level, nor do the tags, private key or signing key.
  const Json raw = account.toRaw();
  std::vector<std::string> names;
  for (const auto& [name, value] : raw.asObject()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"encryptionParams", "keyParams", "id", "email", "name", "created",
                                             "updated", "mainVault", "orgs", "revision", "settings", "publicKey",
                                             "encryptedData", "kind", "version"}));
  // Compared as text, which pins the spelling, order and default values of the nested settings.
  EXPECT_EQ(marshal(*raw.find("settings")),
            R"({"securityReport":{"weakPasswords":true,"reusedPasswords":true,"compromisedPaswords":true,)"
            R"("expiredItems":true,"kind":"securityreportsettings","version":"4.0.0"},"notifications":)"
            R"({"failedLoginAttempts":true,"newLogins":true,"kind":"notificationsettings","version":"4.0.0"},)"
            R"("kind":"accountsettings","version":"4.0.0"})");
  // Reading the raw form gives a locked account, whose favorites stay empty until it is unlocked.
  auto read = fromRaw<Account>(raw);
  EXPECT_TRUE(read.locked());
  EXPECT_TRUE(read.favorites.empty());
}

TEST(Account, LengthLimitsCountUtf16Units) {
  const std::string e = "\xc3\xa9";             // one unit
  const std::string emoji = "\xf0\x9f\x94\x91";  // two units
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string label;
    std::string name;
    std::string email;
    bool valid;
  };
  // The cases tell three ways of counting apart. 100 accented letters are 200 bytes but 100 units,
  // so counting bytes would wrongly refuse them. 50 emoji and a letter are 51 characters but 2 *
  // 50 + 1 = 101 units, so counting characters would wrongly accept them.
  const std::vector<Case> cases = {
      {"name of 100", std::string(100, 'n'), "a@b.c", true},
      {"name of 101", std::string(101, 'n'), "a@b.c", false},
      {"100 accented letters", repeat(e, 100), "a@b.c", true},
      {"50 emoji", repeat(emoji, 50), "a@b.c", true},
      {"50 emoji and one letter", repeat(emoji, 50) + "x", "a@b.c", false},
      {"e-mail of 255", "n", std::string(255, 'm'), true},
      {"e-mail of 256", "n", std::string(256, 'm'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Account account;
    account.name = c.name;
    account.email = c.email;
    // Writing does not check the lengths; the limit applies on reading, where a value that is too
    // long becomes an ENCODING_ERROR.
    const Json raw = account.toRaw();
    if (c.valid) {
      EXPECT_EQ(fromRaw<Account>(raw).name, c.name);
    } else {
      expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)fromRaw<Account>(raw); });
    }
  }
}

TEST(Account, ReadsTheEarliestFormat) {
  // Here the main vault and the organizations are bare ids and there is no "kind". Reading turns
  // each id into a reference object.
  const auto account = fromJSON<Account>(
      R"({"id":"a1","email":"x@y.z","name":"X","mainVault":"v1","orgs":["o1"],"publicKey":"AQAB","version":"3.0.14"})");
  EXPECT_EQ(account.mainVault.id, "v1");
  ASSERT_EQ(account.orgs.size(), 1u);
  EXPECT_EQ(account.orgs[0].id, "o1");
  // Writing gives the current format whatever was read. The revision is unknown here, so it is
  // left out and not written as null.
  const Json raw = account.toRaw();
  EXPECT_EQ(marshal(*raw.find("mainVault")), R"({"id":"v1"})");
  EXPECT_EQ(raw.find("kind")->asString(), "account");
  EXPECT_EQ(raw.find("version")->asString(), "4.0.0");

  const auto current = fromJSON<Account>(
      R"({"mainVault":{"id":"v1","revision":"r7"},"orgs":[{"id":"o1","name":"Acme","owner":{"accountId":"a","email":"a@b.c"},"revision":"r2"}],"kind":"account","version":"4.0.0"})");
  EXPECT_EQ(current.mainVault.revision, std::optional<std::string>("r7"));
  EXPECT_EQ(current.orgs[0], (OrgRef{"o1", "Acme", OrgOwner{"a", "a@b.c"}, "r2"}));
  EXPECT_EQ(marshal(*current.toRaw().find("orgs")),
            R"([{"id":"o1","name":"Acme","owner":{"accountId":"a","email":"a@b.c"},"revision":"r2"}])");

  // Secrets without favorites and tags are still readable; both lists come out empty.
  const auto secrets = fromJSON<AccountSecrets>(R"({"signingKey":"AQ","privateKey":"Ag"})");
  EXPECT_TRUE(secrets.favorites.empty());
  EXPECT_TRUE(secrets.tags.empty());

  // A main vault may be a string or an object, but a number is neither. In the next line the
  // organization's id has the wrong type.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)fromJSON<Account>(R"({"mainVault":5,"version":"4.0.0"})"); });
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)fromJSON<Account>(R"({"orgs":[{"id":1}],"version":"4.0.0"})"); });
}

TEST(Account, CloneAndCopySecretsCarryTheUnlockedState) {
  const Account account = alice();
  // A clone keeps the decrypted secrets and the master key, whereas going through JSON would give
  // a locked account.
  const Account copy = clone(account);
  EXPECT_FALSE(copy.locked());
  EXPECT_EQ(plain(copy.masterKey()), plain(account.masterKey()));
  EXPECT_EQ(plain(copy.signingKey), plain(account.signingKey));

  auto fresh = fromJSON<Account>(account.toJSON());
  fresh.copySecrets(account);
  fresh.toggleFavorite("x", true);  // commits with the copied master key
  // Unlocking with the original password shows that the copied master key matches the salt and
  // iterations stored with the account.
  auto reread = fromJSON<Account>(fresh.toJSON());
  reread.unlock(kPassword);
  EXPECT_EQ(reread.favorites, OrderedSet{"x"});
}

TEST(Account, IdentityAndSubjectServeSharedContainers) {
  Account account = alice();
  SharedContainer container;
  // The subject is what a container needs to grant access, the identity what it needs to open. The
  // container is written to JSON in between, so the second one has to unlock before it can read
  // the data.
  const AccessorSubject subject = account.subject();
  container.updateAccessors(std::span<const AccessorSubject>(&subject, 1));
  container.setData(Bytes{1, 2, 3});
  auto stored = fromJSON<SharedContainer>(container.toJSON());
  stored.unlock(account.identity());
  EXPECT_EQ(plain(stored.getData()), (Bytes{1, 2, 3}));
  EXPECT_EQ(stored.accessors[0].id, "id-alice");

  // Before initialization there are no keys, so there is no subject to hand out.
  expectFailure([] { (void)Account().subject(); }, "Account has not been initialized yet!");
}

TEST(Account, VerifyOrgChecksTheOrganizationKeyThisAccountSigned) {
  const Account owner = alice();
  const Org org = test::acmeOrg();
  // verifyOrg returns nothing and reports failure by throwing, so this bare call is the check that
  // the untouched organization passes.
  owner.verifyOrg(org);

  // A change may alter the organization or the account, so it gets both. The signature ties the
  // organization's id to its public key, and replacing either one breaks it. The member is looked
  // up by e-mail address, so a different address fails before any signature is checked.
  struct Case {
    std::string label;
    std::function<void(Org&, Account&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"organization key replaced", [](Org& o, Account&) { o.publicKey = bob().publicKey; },
       "Failed to verify public key of Acme!"},
      {"organization id changed", [](Org& o, Account&) { o.id = "org-other"; }, "Failed to verify public key of Acme!"},
      {"member signature removed", [](Org& o, Account& a) { o.getMember(a.email)->orgSignature.reset(); },
       "Failed to verify public key of Acme!"},
      {"member signature altered", [](Org& o, Account& a) { o.getMember(a.email)->orgSignature->at(0) ^= 1; },
       "Failed to verify public key of Acme!"},
      {"other account's signing key", [](Org&, Account& a) { a.signingKey = bob().signingKey; },
       "Failed to verify public key of Acme!"},
      {"listed under another address", [](Org&, Account& a) { a.email = "alice@other.example"; },
       "Account is not a member."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case works on fresh clones, so one change cannot cause the failure expected of the
    // next.
    Org o = clone(org);
    Account a = clone(owner);
    c.change(o, a);
    expectErr(ErrorCode::VERIFICATION_ERROR, [&] { a.verifyOrg(o); }, c.message);
  }

  // Checking needs the account's signing key, which a locked account does not hold.
  Account locked = alice();
  locked.lock();
  expectFailure([&] { locked.verifyOrg(org); }, "Account needs to be unlocked first");
  expectFailure([&] { owner.verifyOrg(Org()); }, "Org has not been initialized yet!");
}

TEST(Account, AwaitableFormsMatchTheSynchronousOnes) {
  Account account;
  // Set before initializing, because the master key is derived from the password with these
  // parameters.
  account.keyParams.iterations = test::kFastIterations;
  account.email = "async@example.com";
  runSync(account.initializeAsync(kPassword));
  EXPECT_FALSE(account.locked());
  EXPECT_EQ(account.signingKey.size(), 32u);
  runSync(account.setPasswordAsync("second"));

  auto stored = fromJSON<Account>(account.toJSON());
  // runSync rethrows what the awaited operation threw, so errors arrive as in the synchronous
  // form, and the account stays locked.
  EXPECT_THROW(runSync(stored.unlockAsync(kPassword)), Err);
  EXPECT_TRUE(stored.locked());
  runSync(stored.unlockAsync("second"));
  EXPECT_EQ(plain(stored.privateKey), plain(account.privateKey));

  auto other = fromJSON<Account>(account.toJSON());
  runSync(other.unlockWithMasterKeyAsync(account.masterKey()));
  // Inserted directly into the set, unlike with toggleFavorite, so the awaited commit below is
  // what carries "f" into the JSON.
  other.favorites.insert("f");
  runSync(other.commitSecretsAsync());
  auto reread = fromJSON<Account>(other.toJSON());
  reread.unlock("second");
  EXPECT_EQ(reread.favorites, OrderedSet{"f"});
}

}  // namespace
}  // namespace qv
