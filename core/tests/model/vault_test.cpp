/*
 * Tests a vault's encryption cycle: unlock, change items, commit, write the raw form and read it
 * back. Items live in the clear only while the vault is unlocked, and they reach the raw form only
 * as data encrypted by commit, so several tests end with a fresh copy that is unlocked again.
 * Merging and cloning are checked for the key and change records they carry along. The last test
 * searches the raw forms of account, organization, invite and vault for secrets.
 */
#include "quorvane/model/vault.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixtures.hpp"
#include "quorvane/async/async.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/account.hpp"
#include "quorvane/model/invite.hpp"
#include "quorvane/model/item.hpp"
#include "quorvane/model/org.hpp"

namespace qv {
namespace {

using test::alice;
using test::bob;
using test::expectErr;
using test::expectFailure;

// A vault without key, accessors or data. The first account to unlock it becomes its accessor.
Vault serverVault(std::string name = "Private") {
  Vault vault;
  vault.id = "vault-1";
  vault.name = std::move(name);
  vault.owner = "id-alice";
  vault.revision = "r1";
  return vault;
}

VaultItem item(std::string name) {
  VaultItem i = createVaultItem(std::move(name));
  return i;
}

// Lists the names in the order of the collection, which the comparisons rely on.
std::vector<std::string> names(const VaultItemCollection& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}

TEST(Vault, FirstUnlockMakesTheAccountTheOnlyAccessor) {
  Vault vault = serverVault();
  vault.unlock(alice());
  ASSERT_EQ(vault.accessors.size(), 1u);
  EXPECT_EQ(vault.accessors[0].id, "id-alice");
  EXPECT_TRUE(vault.hasData());
  EXPECT_EQ(vault.items.size(), 0u);

  // The raw form has no plain key, so the copy starts locked and Alice has to go through her
  // accessor.
  auto stored = fromJSON<Vault>(vault.toJSON());
  EXPECT_TRUE(stored.locked());
  stored.unlock(alice());
  EXPECT_EQ(stored.items.size(), 0u);
  expectErr(ErrorCode::MISSING_ACCESS, [&] { fromJSON<Vault>(vault.toJSON()).unlock(bob()); }, "No appropriate accessor found.");
  // A locked account cannot open or set up a vault, even one that has no accessor yet.
  Account locked = alice();
  locked.lock();
  expectFailure([&] { serverVault().unlock(locked); }, "Account has to be unlocked first.");
}

TEST(Vault, CommittedItemsSurviveTheRawFormAndUncommittedOnesAreLost) {
  Vault vault = serverVault();
  vault.unlock(alice());
  vault.items.update(item("Bank"));
  vault.commit();
  vault.items.update(item("Draft"));  // not committed
  vault.unlock(alice());              // already open: re-reads the committed items
  EXPECT_EQ(names(vault.items), (std::vector<std::string>{"Bank"}));

  auto stored = fromJSON<Vault>(vault.toJSON());
  // Before unlocking, the items exist only as encrypted data and the collection looks empty.
  EXPECT_EQ(stored.items.size(), 0u);
  stored.unlock(alice());
  EXPECT_EQ(names(stored.items), (std::vector<std::string>{"Bank"}));
  EXPECT_TRUE(stored.items.hasChanges());  // change records travel inside the encrypted data

  stored.lock();
  EXPECT_TRUE(stored.locked());
  EXPECT_EQ(stored.items.size(), 0u);
  // Locking drops the key as well as the items. A commit that went ahead here would have replaced
  // the stored items with an empty list.
  expectErr(ErrorCode::ENCRYPTION_FAILED, [&] { stored.commit(); }, "No encryption key provided!");
}

TEST(Vault, AccessorsWithoutDataOrWithAlteredDataDoNotOpen) {
  Vault vault = serverVault();
  vault.unlock(alice());
  Vault noData = fromJSON<Vault>(vault.toJSON());
  // Accessors without data must not be treated as a new vault, so this is an error and not an
  // empty collection.
  noData.encryptedData.reset();
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { noData.unlock(alice()); });
  Vault altered = fromJSON<Vault>(vault.toJSON());
  // One flipped bit is enough to make decryption fail, so altered content is never returned as
  // items.
  altered.encryptedData->at(0) ^= 1;
  expectErr(ErrorCode::DECRYPTION_FAILED, [&] { altered.unlock(alice()); });
}

TEST(Vault, Label) {
  struct Case {
    std::optional<OrgRef> org;
    std::string name;
    std::string label;
  };
  // The organization's name goes in front with " / " between them. A slash inside the vault's own
  // name is left as it is.
  const std::vector<Case> cases = {
      {std::nullopt, "Private", "Private"},
      {std::nullopt, "a / b", "a / b"},
      {OrgRef{"o", "Acme", std::nullopt, "r"}, "Finance", "Acme / Finance"},
  };
  for (const auto& c : cases) {
    Vault v;
    v.org = c.org;
    v.name = c.name;
    EXPECT_EQ(v.label(), c.label);
  }
}

TEST(Vault, MergeAdoptsTheServerCopyAndKeepsLocalChanges) {
  Vault local = serverVault();
  local.unlock(alice());
  VaultItem shared = item("Shared");
  VaultItem removedRemotely = item("Removed remotely");
  local.items = VaultItemCollection({shared, removedRemotely});
  local.commit();

  Vault remote = clone(local);
  // The clone carries local's change records along. Clearing them leaves the remote with only the
  // changes made below.
  remote.items.clearChanges();
  VaultItem remoteOnly = item("Remote only");
  remote.items.update(remoteOnly);
  remote.items.removeId(removedRemotely.id);
  // Bob is added on the remote side only, so local can become readable for him solely through the
  // merge.
  remote.updateAccessors(std::vector<AccessorSubject>{alice().subject(), bob().subject()});
  remote.name = "Renamed";
  remote.revision = "r2";
  remote.updated = Timestamp(1234);

  // The edited copy keeps the id of "Shared", so the update replaces that item and does not add
  // one.
  VaultItem edited = shared;
  edited.name = "Edited locally";
  local.items.update(edited);
  local.merge(remote);
  local.commit();

  // The local edit survives, the remote addition comes in and the remote removal holds. Name,
  // revision, time and accessors come from the remote copy.
  EXPECT_EQ(names(local.items), (std::vector<std::string>{"Edited locally", "Remote only"}));
  EXPECT_EQ(local.name, "Renamed");
  EXPECT_EQ(local.revision, "r2");
  EXPECT_EQ(local.updated, Timestamp(1234));
  EXPECT_EQ(local.accessors.size(), 2u);
  auto atBob = fromJSON<Vault>(local.toJSON());
  atBob.unlock(bob());
  EXPECT_EQ(names(atBob.items), (std::vector<std::string>{"Edited locally", "Remote only"}));
  // The record of the local edit is still there after merge, commit and a round trip.
  EXPECT_TRUE(atBob.items.changeTime(shared.id).has_value());

  // Merging before committing still leaves data that open with the adopted key.
  Vault uncommitted = serverVault();
  uncommitted.unlock(alice());
  uncommitted.merge(remote);
  uncommitted.lock();
  // Bob was no accessor before the merge, so opening here needs the remote's accessors together
  // with data that fit them.
  uncommitted.unlock(bob());

  // A vault just read from its raw form is locked, and its items cannot be merged.
  expectFailure([&] { local.merge(fromJSON<Vault>(remote.toJSON())); }, "Vault needs to be unlocked first.");
}

TEST(Vault, CloneCarriesKeyAndItems) {
  Vault vault = serverVault();
  vault.unlock(alice());
  vault.items.update(item("One"));
  // The item was never committed, so it can only have come from the open collection and not from
  // the encrypted data.
  const Vault copy = clone(vault);
  EXPECT_FALSE(copy.locked());
  EXPECT_EQ(names(copy.items), (std::vector<std::string>{"One"}));
  EXPECT_TRUE(copy.items.hasChanges());
  Vault committed = clone(vault);
  committed.commit();
  // The plain items member is missing from the raw form even after a commit.
  EXPECT_EQ(fromJSON<Vault>(committed.toJSON()).toRaw().find("items"), nullptr);
}

TEST(Vault, AwaitableUnlockAndCommit) {
  Vault vault = serverVault();
  const Account account = alice();
  runSync(vault.unlockAsync(account));
  vault.items.update(item("Async"));
  runSync(vault.commitAsync());
  auto stored = fromJSON<Vault>(vault.toJSON());
  runSync(stored.unlockAsync(account));
  EXPECT_EQ(names(stored.items), (std::vector<std::string>{"Async"}));
}

// ---- secrets never reach a raw form ----

// Every text anywhere inside a raw value, member names included.
void collectTexts(const Json& value, std::string& out) {
  // Each text ends with a line break, so two neighbouring texts cannot join into a false match and
  // the end of a name can be searched for.
  if (value.isString()) {
    out += value.asString();
    out += '\n';
  } else if (value.isArray()) {
    for (const auto& e : value.asArray()) collectTexts(e, out);
  } else if (value.isObject()) {
    for (const auto& [name, member] : value.asObject()) {
      out += name;
      out += '\n';
      collectTexts(member, out);
    }
  }
}

TEST(RawForms, CarryNoKeysFavouritesTagsOrItemPlaintext) {
  Account account = alice();
  account.toggleFavorite("favourite-item-id", true);
  account.tags = {TagInfo{"secret-tag-name", std::nullopt, std::nullopt}};
  // The favourite and the tag are committed before the raw form is taken, as the items are below.
  account.commitSecrets();

  Org org = test::acmeOrg();
  Invite invite("bob@example.com");
  invite.signingKeyParams.iterations = test::kFastIterations;
  invite.initialize(org, account);
  // The confirmation code is the invite's secret read as text. Bob needs it to accept, and it must
  // not show up in the raw form.
  const std::string code(invite.secret().begin(), invite.secret().end());
  ASSERT_TRUE(invite.accept(bob(), code));
  org.invites.push_back(invite);

  Vault vault = serverVault();
  vault.unlock(account);
  VaultItem secretItem = item("Item name that must stay secret");
  secretItem.tags = {"item-tag-secret"};
  vault.items.update(secretItem);
  vault.commit();

  std::string texts;
  for (const Serializable* record : std::initializer_list<const Serializable*>{&account, &org, &invite, &vault})
    collectTexts(record->toRaw(), texts);
  // The line break after the name matches it only at the end of a text. A longer name with another
  // ending, or with a capital inside, does not count.
  for (const auto* name : {"privateKey", "signingKey", "favorites", "tags", "items", "invitesKey", "secret", "error"})
    EXPECT_EQ(texts.find(std::string(name) + "\n"), std::string::npos) << "member " << name;

  struct Secret {
    std::string label;
    Bytes bytes;
  };
  const std::vector<Secret> secrets = {
      {"account private key", test::plain(account.privateKey)},
      {"account signing key", test::plain(account.signingKey)},
      {"account master key", test::plain(account.masterKey())},
      {"organization private key", test::plain(org.privateKey)},
      {"organization invitations key", test::plain(org.invitesKey)},
      {"favourite", stringToBytes("favourite-item-id")},
      {"account tag", stringToBytes("secret-tag-name")},
      {"item name", stringToBytes("Item name that must stay secret")},
      {"item tag", stringToBytes("item-tag-secret")},
      {"item id", stringToBytes(secretItem.id)},
      {"confirmation code", stringToBytes(code)},
  };
  // Each secret is looked for as plain bytes and in both variants of bytesToBase64. An empty
  // secret would be found at position 0 and fail, so the keys must really be present for the test
  // to pass.
  for (const auto& s : secrets) {
    SCOPED_TRACE(s.label);
    EXPECT_EQ(texts.find(bytesToString(s.bytes)), std::string::npos);
    EXPECT_EQ(texts.find(bytesToBase64(s.bytes)), std::string::npos);
    EXPECT_EQ(texts.find(bytesToBase64(s.bytes, false)), std::string::npos);
  }
}

}  // namespace
}  // namespace qv
