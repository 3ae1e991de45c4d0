// The client controller against a real server process: sign-up with an e-mailed code, two devices
// sharing a vault, lock and unlock, a password change, and a client restarted over its stored state.

#include <gtest/gtest.h>

#include "quorvane/host/key_file_protector.hpp"
#include "quorvane/host/sqlite_store.hpp"

#include "device.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

using AppAgainstServer = ServerFixture;

TEST_F(AppAgainstServer, SignUpThenASecondDeviceSeesAndMergesEdits) {
  Device laptop(server, "alice@example.org");
  laptop.signup("first password");
  ASSERT_TRUE(laptop.app->state().loggedIn());
  ASSERT_FALSE(laptop.app->state().locked());
  const std::string vaultId = laptop.mainVault().id;
  const VaultItem created =
      laptop.run(laptop.app->createItem("Bank", vaultId, {Field(FieldType::Password, "Password", "s3cret")}));

  Device phone(server, "alice@example.org");
  phone.login("first password");
  ASSERT_EQ(phone.itemNames(vaultId), (std::vector<std::string>{"Bank"}));
  EXPECT_EQ(phone.app->getItem(created.id)->item.fields.at(0).value, "s3cret");

  // Edits on both devices meet on the server.
  (void)phone.run(phone.app->createItem("Mail", vaultId));
  laptop.run(laptop.app->updateItem(created.id, [](VaultItem& item) { item.name = "Bank (renamed)"; }));
  laptop.run(laptop.app->synchronize());
  phone.run(phone.app->synchronize());
  EXPECT_EQ(laptop.itemNames(vaultId), (std::vector<std::string>{"Bank (renamed)", "Mail"}));
  EXPECT_EQ(phone.itemNames(vaultId), (std::vector<std::string>{"Bank (renamed)", "Mail"}));
  EXPECT_EQ(phone.app->getItem(created.id)->item.history.size(), 1u);

  // Tags that only items carry are renamed and removed on the items; the account keeps no record of them.
  laptop.run(laptop.app->updateItem(created.id, [](VaultItem& item) { item.tags = {"work"}; }));
  laptop.run(laptop.app->renameTag("work", "job"));
  ASSERT_EQ(laptop.app->tags().size(), 1u);
  EXPECT_EQ(laptop.app->tags()[0].info.name, "job");
  EXPECT_EQ(laptop.app->tags()[0].count, 1u);
  laptop.run(laptop.app->deleteTag("job"));
  EXPECT_TRUE(laptop.app->tags().empty());
  EXPECT_TRUE(laptop.app->state().account->tags.empty());
}

TEST_F(AppAgainstServer, LockUnlockAndAPasswordChange) {
  Device device(server, "bob@example.org");
  device.signup("old password");
  const std::string vaultId = device.mainVault().id;
  (void)device.run(device.app->createItem("Note", vaultId));

  device.app->lock();
  EXPECT_TRUE(device.app->state().locked());
  EXPECT_TRUE(device.app->state().loggedIn());
  EXPECT_TRUE(device.itemNames(vaultId).empty());
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { device.run(device.app->unlock("wrong")); });
  device.run(device.app->unlock("old password"));
  EXPECT_EQ(device.itemNames(vaultId), (std::vector<std::string>{"Note"}));

  device.run(device.app->changePassword("old password", "new password"));
  EXPECT_FALSE(device.app->state().locked());
  device.run(device.app->logout());
  EXPECT_FALSE(device.app->state().loggedIn());

  Device again(server, "bob@example.org");
  test::expectErr(ErrorCode::INVALID_CREDENTIALS, [&] { again.login("old password"); });
  // The login start is kept for the address, so the right password needs no new first step.
  again.run(again.app->login("bob@example.org", "new password"));
  EXPECT_EQ(again.itemNames(vaultId), (std::vector<std::string>{"Note"}));
}

// Views learn of account changes through the App's publications: an updated name or tag list that is
// not published stays unseen until something else changes.
TEST_F(AppAgainstServer, AnAccountUpdateIsPublishedWithTheSealedTagList) {
  Device device(server, "cora@example.org");
  device.signup("a password of cora");
  const std::uint64_t before = device.app->publications();
  std::function<Task<void>(Account&)> change = [](Account& account) -> Task<void> {
    account.name = "Cora C.";
    account.tags = {TagInfo{"travel", std::string("#fc5c65"), std::nullopt}};
    co_await account.commitSecretsAsync();
  };
  device.run(device.app->updateAccount(std::move(change)));
  EXPECT_GT(device.app->publications(), before);
  EXPECT_EQ(device.app->state().account->name, "Cora C.");
  ASSERT_EQ(device.app->state().account->tags.size(), 1u);
  EXPECT_EQ(device.app->state().account->tags[0].name, "travel");
}

TEST_F(AppAgainstServer, ARestartedClientKeepsItsSessionAndComesUpLocked) {
  const std::filesystem::path database = dir.path() / "client" / "quorvane.db";
  const std::filesystem::path keyFile = dir.path() / "client" / "session.key";
  auto store = [&] {
    return DeviceStore{std::make_shared<SqliteStore>(database), std::make_shared<KeyFileProtector>(keyFile)};
  };
  std::string vaultId;
  {
    Device before(server, "carol@example.org", store());
    before.signup("carol password");
    vaultId = before.mainVault().id;
    (void)before.run(
        before.app->createItem("Bank", vaultId, {Field(FieldType::Password, "Password", "hunter2-secret")}));
  }

  // What is kept on disk holds neither the item nor its secret in plain.
  std::vector<std::filesystem::path> kept;
  for (const char* suffix : {"", "-wal"}) {
    std::filesystem::path file = database;
    file += suffix;
    if (std::filesystem::exists(file)) kept.push_back(file);
  }
  std::filesystem::path values = database;
  values += "-values";
  if (std::filesystem::is_directory(values))
    for (const auto& entry : std::filesystem::directory_iterator(values)) kept.push_back(entry.path());
  for (const std::filesystem::path& file : kept) {
    const std::string bytes = test::readFile(file);
    EXPECT_EQ(bytes.find("hunter2-secret"), std::string::npos) << file;
    EXPECT_EQ(bytes.find("\"Bank\""), std::string::npos) << file;
  }

  Device after(server, "carol@example.org", store());
  EXPECT_TRUE(after.app->state().loggedIn());
  EXPECT_TRUE(after.app->state().locked());
  ASSERT_NE(after.app->getVault(vaultId), nullptr);
  EXPECT_TRUE(after.itemNames(vaultId).empty());
  test::expectErr(ErrorCode::DECRYPTION_FAILED, [&] { after.run(after.app->unlock("wrong")); });
  EXPECT_TRUE(after.app->state().locked());

  after.run(after.app->unlock("carol password"));
  EXPECT_FALSE(after.app->state().locked());
  EXPECT_EQ(after.itemNames(vaultId), (std::vector<std::string>{"Bank"}));
  EXPECT_EQ(after.itemNamed(vaultId, "Bank").fields.at(0).value, "hunter2-secret");
  // The restored session still signs requests: the synchronisation after unlocking went through, and an
  // edit reaches the server.
  EXPECT_TRUE(after.app->state().errors.empty());
  EXPECT_EQ(after.sender->count("startCreateSession"), 0u);
  (void)after.run(after.app->createItem("Mail", vaultId));
  EXPECT_EQ(after.sender->count("updateVault"), 1u);
  EXPECT_EQ(after.sender->count("updateVault", ErrorCode::INVALID_SESSION), 0u);

  Device other(server, "carol@example.org");
  other.login("carol password");
  EXPECT_EQ(other.itemNames(vaultId), (std::vector<std::string>{"Bank", "Mail"}));
}

TEST_F(AppAgainstServer, AnUploadNoItemCanTakeFailsAndLeavesNoOrphanOnTheServer) {
  Device laptop(server, "kim@example.org");
  laptop.signup("kim password");
  const std::string vaultId = laptop.mainVault().id;
  const VaultItem scanned = laptop.run(laptop.app->createItem("Scanned", vaultId));

  // The app is locked while the file is on the way: no item can list the upload.
  auto uploadThenLock = [](App* app, std::string itemId) -> Task<std::shared_ptr<Attachment>> {
    std::shared_ptr<Attachment> started =
        co_await app->createAttachment(itemId, SecretBytes(Bytes(1000, 7)), "scan.pdf", "application/pdf");
    app->lock();
    co_return started;
  };
  const std::shared_ptr<Attachment> upload = laptop.run(uploadThenLock(laptop.app.get(), scanned.id));
  ASSERT_TRUE(upload->uploadProgress->finished());
  ASSERT_TRUE(upload->uploadProgress->error().has_value());
  EXPECT_TRUE(upload->uploadProgress->error()->is(ErrorCode::NOT_FOUND));
  ASSERT_FALSE(upload->id.empty());
  GetAttachmentParams params;
  params.vault = vaultId;
  params.id = upload->id;
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)laptop.run(laptop.app->api().getAttachment(params)); });
}

}  // namespace
}  // namespace qv::e2e
