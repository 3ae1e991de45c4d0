// Working without the server: edits on two devices while it is down merge when it returns, a stale
// upload is retried after a revision conflict, and logging out needs no connection.

#include <gtest/gtest.h>

#include "device.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

using OfflineScenarios = ServerFixture;

// Reads the first field whatever its name. A missing item or an item without fields throws, so the
// test fails instead of comparing an empty text.
std::string noteOf(const Device& device, const std::string& vaultId, const std::string& name) {
  return device.itemNamed(vaultId, name).fields.at(0).value;
}

TEST_F(OfflineScenarios, EditsOnBothSidesWhileTheServerIsDownMergeWithoutLoss) {
  Device laptop(server, "dana@example.org");
  laptop.signup("dana password");
  // Copied out as a string, because the vault it belongs to changes with the operations that
  // follow.
  const std::string vaultId = laptop.mainVault().id;
  const VaultItem both =
      laptop.run(laptop.app->createItem("Both", vaultId, {Field(FieldType::Text, "Note", "original")}));
  const VaultItem gone = laptop.run(laptop.app->createItem("Gone", vaultId));
  // Logs in once both items are on the server, so the two devices start from the same copy and
  // each later difference is an edit made offline.
  Device phone(server, "dana@example.org");
  phone.login("dana password");
  ASSERT_EQ(phone.itemNames(vaultId), (std::vector<std::string>{"Both", "Gone"}));

  server.kill();
  (void)laptop.run(laptop.app->createItem("Laptop only", vaultId));
  // The laptop changes the note before the phone does. This order decides the result below, where
  // the later edit wins.
  laptop.run(laptop.app->updateItem(both.id, [](VaultItem& item) { item.fields.at(0).value = "laptop"; }));
  laptop.run(laptop.app->deleteItems({gone.id}));
  (void)phone.run(phone.app->createItem("Phone only", vaultId));
  // Changes the name, which the laptop leaves alone, and the note, which the laptop changed as
  // well, so one item covers both ways of merging.
  phone.run(phone.app->updateItem(both.id, [](VaultItem& item) {
    item.name = "Both (phone)";
    item.fields.at(0).value = "phone";
  }));
  for (Device* device : {&laptop, &phone}) {
    SCOPED_TRACE(device->email);
    // Offline: the edits show at once, a synchronisation fails without marking the vault.
    test::expectErr(ErrorCode::FAILED_CONNECTION, [&] { device->sync(); });
    EXPECT_TRUE(device->app->state().offline);
    EXPECT_FALSE(device->app->state().syncing);
    EXPECT_FALSE(device->mainVault().error.has_value());
    // The edits are still waiting for upload, which is what the synchronisation after the restart
    // relies on.
    EXPECT_TRUE(device->mainVault().items.hasChanges());
  }
  EXPECT_EQ(laptop.itemNames(vaultId), (std::vector<std::string>{"Both", "Laptop only"}));

  server.restart();
  // The laptop uploads first and the phone second, merging the item changed on both sides member by
  // member: the name only the phone changed is the phone's; the note both changed is the later edit's
  // (the phone's), and the laptop's note is kept in the item's history. Nothing is lost.
  laptop.sync();
  // The server now holds the laptop's version, so the merge takes place on the phone, and it is
  // the phone that counts the conflict.
  phone.sync();
  // The laptop's first synchronisation came before the phone's upload, so it needs another to
  // receive the merged vault.
  laptop.sync();
  // Only the item changed on both sides counts. The two new items and the deleted one were each
  // touched on a single device and merge without a conflict.
  EXPECT_EQ(phone.app->state().syncConflicts, 1u);
  const std::vector<std::string> expected{"Both (phone)", "Laptop only", "Phone only"};
  for (Device* device : {&laptop, &phone}) {
    SCOPED_TRACE(device->email);
    EXPECT_FALSE(device->app->state().offline);
    EXPECT_EQ(device->itemNames(vaultId), expected);
    EXPECT_EQ(noteOf(*device, vaultId, "Both (phone)"), "phone");
    const std::vector<ItemHistoryEntry>& history = device->itemNamed(vaultId, "Both (phone)").history;
    // Has to stop the test when it fails, because front() on an empty history is undefined.
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.front().fields.at(0).value, "laptop");
    EXPECT_FALSE(device->mainVault().items.hasChanges());
    EXPECT_FALSE(device->mainVault().error.has_value());
  }
  // A device without any earlier state sees just what the server holds, so this shows that the
  // merged result was really uploaded.
  Device fresh(server, "dana@example.org");
  fresh.login("dana password");
  EXPECT_EQ(fresh.itemNames(vaultId), expected);
}

TEST_F(OfflineScenarios, AnEditGoesUpWithoutDownloadingTheVaultUnlessTheServersCopyChanged) {
  Device laptop(server, "fay@example.org");
  laptop.signup("fay password");
  const std::string vaultId = laptop.mainVault().id;
  const VaultItem note =
      laptop.run(laptop.app->createItem("Note", vaultId, {Field(FieldType::Text, "Text", "first")}));
  const VaultItem other =
      laptop.run(laptop.app->createItem("Other", vaultId, {Field(FieldType::Text, "Text", "first")}));
  // Leaves the laptop with nothing pending and a current copy, so the single upload counted below
  // belongs to the edit alone.
  laptop.sync();
  Device phone(server, "fay@example.org");
  phone.login("fay password");

  // A current copy goes up at once: one upload, nothing downloaded.
  laptop.sender->clear();
  // The phone is already logged in at this point, so this upload is also what makes the phone's
  // copy out of date for the second half of the test.
  laptop.run(laptop.app->updateItem(note.id, [](VaultItem& item) { item.fields.at(0).value = "laptop"; }));
  EXPECT_EQ(laptop.sender->count("getVault"), 0u);
  EXPECT_EQ(laptop.sender->count("updateVault"), 1u);
  EXPECT_FALSE(laptop.mainVault().items.hasChanges());

  // The phone's copy is older than the server's: refused, fetched and merged, then sent again.
  phone.sender->clear();
  // The two devices edit different items, so the merge has to keep both changes. The sequence is a
  // refused upload, one download and an accepted upload, hence two updateVault calls of which one
  // failed.
  phone.run(phone.app->updateItem(other.id, [](VaultItem& item) { item.fields.at(0).value = "phone"; }));
  EXPECT_EQ(phone.sender->count("updateVault", ErrorCode::OUTDATED_REVISION), 1u);
  EXPECT_EQ(phone.sender->count("getVault"), 1u);
  EXPECT_EQ(phone.sender->count("updateVault"), 2u);

  // The phone's upload came after the laptop's last contact with the server, so the laptop has to
  // fetch it before the three are compared.
  laptop.sync();
  Device fresh(server, "fay@example.org");
  fresh.login("fay password");
  for (Device* device : {&laptop, &phone, &fresh}) {
    // All three devices use the same address, so the role is what tells them apart in a failure
    // message.
    SCOPED_TRACE(device == &laptop ? "laptop" : device == &phone ? "phone" : "fresh");
    EXPECT_EQ(noteOf(*device, vaultId, "Note"), "laptop");
    EXPECT_EQ(noteOf(*device, vaultId, "Other"), "phone");
    EXPECT_FALSE(device->mainVault().items.hasChanges());
    EXPECT_FALSE(device->mainVault().error.has_value());
  }
}

TEST_F(OfflineScenarios, AStaleVaultUploadIsRetriedAfterTheConflict) {
  Device laptop(server, "erin@example.org");
  laptop.signup("erin password");
  const std::string vaultId = laptop.mainVault().id;
  const VaultItem note =
      laptop.run(laptop.app->createItem("Note", vaultId, {Field(FieldType::Text, "Text", "first")}));
  Device phone(server, "erin@example.org");
  phone.login("erin password");

  // The laptop's change reaches the server; the phone, not having fetched since, uploads its own.
  (void)laptop.run(laptop.app->createItem("From laptop", vaultId));
  phone.run(phone.app->updateItem(
      note.id, [](VaultItem& item) { item.fields.at(0).value = "from phone"; }, true, false));
  // Cleared right before the explicit upload, so the calls counted below are the refused attempt
  // and its repeat and nothing from the login or the edit.
  phone.sender->clear();
  const std::optional<Vault> uploaded = phone.run(phone.app->updateVault(vaultId));
  ASSERT_TRUE(uploaded.has_value());
  EXPECT_EQ(phone.sender->count("updateVault", ErrorCode::OUTDATED_REVISION), 1u);
  EXPECT_EQ(phone.sender->count("updateVault"), 2u);

  laptop.sync();
  for (Device* device : {&laptop, &phone}) {
    SCOPED_TRACE(device == &laptop ? "laptop" : "phone");
    EXPECT_EQ(device->itemNames(vaultId), (std::vector<std::string>{"From laptop", "Note"}));
    EXPECT_EQ(noteOf(*device, vaultId, "Note"), "from phone");
    EXPECT_FALSE(device->mainVault().error.has_value());
  }
}

TEST_F(OfflineScenarios, AStaleOrganizationChangeIsAppliedAgainToTheCurrentOne) {
  Device laptop(server, "owner@example.org");
  laptop.signup("owner password", "Owner");
  const Org org = laptop.run(laptop.app->createOrg("Team"));
  Device phone(server, "owner@example.org");
  phone.login("owner password");
  // The phone must have the organization before the laptop changes it; otherwise its copy would
  // not be stale and there would be no conflict to test.
  ASSERT_NE(phone.app->getOrg(org.id), nullptr);

  (void)laptop.run(laptop.app->createGroup(org.id, "Laptop group", {}, {}));
  // Of the two updateOrg calls counted below, the first is refused for its old revision and the
  // second carries the change made again on the current organization.
  phone.sender->clear();
  (void)phone.run(phone.app->createGroup(org.id, "Phone group", {}, {}));
  EXPECT_EQ(phone.sender->count("updateOrg", ErrorCode::OUTDATED_REVISION), 1u);
  EXPECT_EQ(phone.sender->count("updateOrg"), 2u);

  laptop.sync();
  for (Device* device : {&laptop, &phone}) {
    const Org* current = device->app->getOrg(org.id);
    ASSERT_NE(current, nullptr);
    // Sending the phone's old copy again would have lost the laptop's group, so finding both
    // groups on both devices shows that the change was applied to the newer organization.
    EXPECT_NE(current->getGroup("Laptop group"), nullptr);
    EXPECT_NE(current->getGroup("Phone group"), nullptr);
  }
}

TEST_F(OfflineScenarios, LoggingOutWhileTheServerIsDownEndsLoggedOutAndKeepsTheSettings) {
  // Created outside the block so that it outlives the first device; the second one, opened on the
  // same storage, stands for the client after a restart.
  auto storage = std::make_shared<MemoryStorage>();
  {
    Device device(server, "fred@example.org", DeviceStore{storage, nullptr});
    device.signup("fred password");
    (void)device.run(device.app->createItem("Bank", device.mainVault().id,
                                            {Field(FieldType::Url, "Site", "https://bank.example")}));
    std::function<void(Settings&)> change = [](Settings& settings) { settings.autoLockDelay = 15; };
    device.run(device.app->setSettings(std::move(change)));
    // Makes sure there is something to clear, as the check for an empty index after the logout
    // would otherwise prove nothing.
    ASSERT_FALSE(device.app->state().index.items.empty());

    server.kill();
    device.run(device.app->logout());
    // The session is given up with one attempt that fails, and run did not throw, so the failed
    // call does not keep the logout from finishing.
    EXPECT_EQ(device.sender->count("revokeSession", ErrorCode::FAILED_CONNECTION), 1u);
    const AppState& state = device.app->state();
    EXPECT_FALSE(state.loggedIn());
    EXPECT_FALSE(state.account.has_value());
    EXPECT_TRUE(state.vaults.empty());
    EXPECT_TRUE(state.orgs.empty());
    EXPECT_TRUE(state.index.items.empty());
    EXPECT_EQ(state.settings.autoLockDelay, 15);
  }

  // The stored state is logged out too, with the settings.
  Device restarted(server, "fred@example.org", DeviceStore{storage, nullptr});
  // The server is still down here, so this state can only come from the storage.
  EXPECT_FALSE(restarted.app->state().loggedIn());
  EXPECT_EQ(restarted.app->state().settings.autoLockDelay, 15);
  server.restart();
  restarted.login("fred password");
  // The item was uploaded before the server went down, so clearing the local state lost nothing
  // and the new login brings it back.
  EXPECT_EQ(restarted.itemNames(restarted.mainVault().id), (std::vector<std::string>{"Bank"}));
}

}  // namespace
}  // namespace qv::e2e
