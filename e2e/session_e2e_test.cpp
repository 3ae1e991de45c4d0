// A session the server no longer accepts: the device keeps everything local, says so, stops nothing
// else, and logging in again uploads what was changed meanwhile; logging out never drops unsynchronised
// changes without being told to.

#include <gtest/gtest.h>

#include <algorithm>

#include "device.hpp"  // first: it brings the asio coroutine headers in order

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include "test_support.hpp"

namespace qv::e2e {
namespace {

using SessionScenarios = ServerFixture;

TEST_F(SessionScenarios, ARevokedSessionKeepsLocalChangesAndLoggingInAgainUploadsThem) {
  Device laptop(server, "hana@example.org");
  laptop.signup("hana password");
  const std::string vaultId = laptop.mainVault().id;
  (void)laptop.run(laptop.app->createItem("Before", vaultId));
  Device phone(server, "hana@example.org");
  phone.login("hana password");
  phone.run(phone.app->revokeSession(laptop.app->state().session->id));

  // The edit stays here; its upload is refused, which marks the session as ended.
  (void)laptop.run(laptop.app->createItem("While revoked", vaultId));
  EXPECT_TRUE(laptop.app->state().sessionExpired);
  test::expectErr(ErrorCode::INVALID_SESSION, [&] { laptop.sync(); });
  EXPECT_EQ(laptop.itemNames(vaultId), (std::vector<std::string>{"Before", "While revoked"}));
  EXPECT_TRUE(laptop.mainVault().items.hasChanges());

  // Neither a logout nor a failed login drops the change.
  test::expectFailure(
      [&] { laptop.run(laptop.app->logout()); },
      "Changes in \"My Vault\" have not reached the server and would be lost by logging out. "
      "Synchronise them first (log in again if your session ended), or log out anyway, discarding "
      "them.");
  test::expectErr(ErrorCode::INVALID_CREDENTIALS, [&] { laptop.login("wrong password"); });
  EXPECT_TRUE(laptop.app->state().loggedIn());
  EXPECT_EQ(laptop.itemNames(vaultId), (std::vector<std::string>{"Before", "While revoked"}));
  EXPECT_TRUE(laptop.mainVault().items.hasChanges());

  // Logging in again as the same account uploads it.
  laptop.login("hana password");
  EXPECT_FALSE(laptop.app->state().sessionExpired);
  EXPECT_FALSE(laptop.mainVault().items.hasChanges());
  phone.sync();
  EXPECT_EQ(phone.itemNames(vaultId), (std::vector<std::string>{"Before", "While revoked"}));
}

TEST_F(SessionScenarios, LoggingOutSynchronisesFirstAndDiscardsOnlyWhenForced) {
  Device laptop(server, "ivan@example.org");
  laptop.signup("ivan password");
  const std::string vaultId = laptop.mainVault().id;
  Device phone(server, "ivan@example.org");
  phone.login("ivan password");

  // A change that can be uploaded is uploaded by the logout itself.
  const VaultItem kept = laptop.run(laptop.app->createItem("Kept", vaultId));
  laptop.run(laptop.app->updateItem(
      kept.id, [](VaultItem& item) { item.name += "!"; }, true, false));
  ASSERT_TRUE(laptop.mainVault().items.hasChanges());
  laptop.run(laptop.app->logout());
  EXPECT_FALSE(laptop.app->state().loggedIn());

  // One that cannot be uploaded stops the logout until it is forced.
  laptop.login("ivan password");
  server.kill();
  (void)laptop.run(laptop.app->createItem("Unsent", vaultId));
  test::expectFailure(
      [&] { laptop.run(laptop.app->logout()); },
      "Changes in \"My Vault\" have not reached the server and would be lost by logging out. "
      "Synchronise them first (log in again if your session ended), or log out anyway, discarding "
      "them.");
  EXPECT_TRUE(laptop.app->state().loggedIn());
  EXPECT_EQ(laptop.itemNames(vaultId), (std::vector<std::string>{"Kept!", "Unsent"}));
  laptop.run(laptop.app->logout(true));
  EXPECT_FALSE(laptop.app->state().loggedIn());
  server.restart();
  phone.sync();
  EXPECT_EQ(phone.itemNames(vaultId), (std::vector<std::string>{"Kept!"}));
}

TEST_F(SessionScenarios, ALockDuringASynchronisationLeavesNothingDecryptedAndLosesNothing) {
  Device laptop(server, "lena@example.org");
  laptop.signup("lena password");
  const std::string vaultId = laptop.mainVault().id;
  Device phone(server, "lena@example.org");
  phone.login("lena password");
  std::vector<std::string> expected;
  // The lock comes after a growing number of turns of the loop, so that it meets the synchronisation
  // at its different steps (fetching, opening, merging, storing, uploading).
  for (int turns : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89}) {
    SCOPED_TRACE(turns);
    const std::string fromPhone = "Phone " + std::to_string(turns);
    const std::string fromLaptop = "Laptop " + std::to_string(turns);
    (void)phone.run(phone.app->createItem(fromPhone, vaultId));
    laptop.run(laptop.app->updateItem(
        laptop.run(laptop.app->createItem(fromLaptop, vaultId)).id,
        [](VaultItem& item) { item.tags.push_back("edited"); }, true, false));
    expected.push_back(fromPhone);
    expected.push_back(fromLaptop);
    auto syncThenLock = [](App* app, int wait) -> Task<void> {
      auto executor = co_await boost::asio::this_coro::executor;
      boost::asio::co_spawn(executor, app->synchronize(), boost::asio::detached);
      for (int i = 0; i < wait; ++i) co_await boost::asio::post(executor, boost::asio::use_awaitable);
      app->lock();
    };
    laptop.run(syncThenLock(laptop.app.get(), turns));
    const AppState& state = laptop.app->state();
    EXPECT_TRUE(state.locked());
    for (const Vault& vault : state.vaults) {
      EXPECT_TRUE(vault.locked()) << vault.name;
      EXPECT_EQ(vault.items.size(), 0u) << vault.name;
    }
    for (const Org& org : state.orgs) EXPECT_TRUE(org.locked()) << org.name;
    laptop.run(laptop.app->unlock("lena password"));
    laptop.sync();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(laptop.itemNames(vaultId), expected);
  }
  phone.sync();
  EXPECT_EQ(phone.itemNames(vaultId), expected);
}

}  // namespace
}  // namespace qv::e2e
