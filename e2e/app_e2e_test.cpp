// The client controller against a real server process: sign-up with an e-mailed code, two devices
// sharing a vault, lock and unlock, a password change, and an organization sharing a vault.

#include <gtest/gtest.h>

#include "quorvane/ajax_sender.hpp"
#include "quorvane/app.hpp"
#include "server_process.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

constexpr std::int64_t kTestIterations = 1000;

// One client device: an App with its own store on its own loop.
struct Device {
  Device(const ServerProcess& server, std::string email) : email(std::move(email)), prompt(std::make_shared<OutboxPrompt>(server)) {
    AppOptions options;
    options.sender = std::make_shared<AjaxSender>(server.endpoint());
    options.prompt = prompt;
    options.storage = std::make_shared<MemoryStorage>();
    options.kdfIterations = kTestIterations;
    app = std::make_unique<App>(loop.get_executor(), options);
    run(app->load());
  }

  template <class T>
  T run(Task<T> task) {
    std::optional<T> result;
    auto wrapper = [](Task<T> inner, std::optional<T>& out) -> Task<void> { out = co_await std::move(inner); };
    run(wrapper(std::move(task), result));
    return std::move(*result);
  }
  void run(Task<void> task) {
    std::exception_ptr failure;
    bool done = false;
    asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e) {
      failure = e;
      done = true;
    });
    loop.restart();
    // Transfers run on other threads: the guard keeps the loop waiting for their answers.
    auto guard = asio::make_work_guard(loop);
    while (!done) loop.run_one();
    // Let what the operation started (synchronisations) finish too.
    bool idle = false;
    asio::co_spawn(loop, app->idle(), [&](std::exception_ptr) { idle = true; });
    while (!idle) loop.run_one();
    if (failure) std::rethrow_exception(failure);
  }

  AuthRequestResult verify(AuthPurpose purpose = AuthPurpose::Login) {
    AuthRequestOptions options;
    options.purpose = purpose;
    options.email = email;
    options.authenticatorIndex = 0;
    return run(app->auth().authenticate(options));
  }
  void signup(const std::string& password, const std::string& name = "Tester") {
    const AuthRequestResult verified = verify();
    ASSERT_EQ(verified.accountStatus, AccountStatus::Unregistered);
    run(app->signup(email, password, name, verified.token));
  }
  void login(const std::string& password) {
    const AuthRequestResult verified = verify();
    ASSERT_EQ(verified.accountStatus, AccountStatus::Active);
    run(app->login(email, password, verified.token));
  }
  const Vault& mainVault() {
    const Vault* vault = app->mainVault();
    if (vault == nullptr) throw std::runtime_error("no main vault");
    return *vault;
  }
  std::vector<std::string> itemNames(const std::string& vaultId) {
    std::vector<std::string> names;
    if (const Vault* vault = app->getVault(vaultId))
      for (const VaultItem& item : vault->items) names.push_back(item.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string email;
  std::shared_ptr<OutboxPrompt> prompt;
  asio::io_context loop;
  std::unique_ptr<App> app;
};

struct AppAgainstServer : ::testing::Test {
  test::TempDir dir;
  ServerProcess server{QV_SERVER_BINARY, dir.path()};
};

TEST_F(AppAgainstServer, SignUpThenASecondDeviceSeesAndMergesEdits) {
  Device laptop(server, "alice@example.org");
  laptop.signup("first password");
  ASSERT_TRUE(laptop.app->state().loggedIn());
  ASSERT_FALSE(laptop.app->state().locked());
  const std::string vaultId = laptop.mainVault().id;
  const VaultItem created = laptop.run(laptop.app->createItem("Bank", vaultId, {Field(FieldType::Password, "Password", "s3cret")}));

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

TEST_F(AppAgainstServer, AnOrganizationSharesAVaultWithAConfirmedMember) {
  Device owner(server, "owner@example.org");
  owner.signup("owner password", "Owner");
  Device member(server, "member@example.org");
  member.signup("member password", "Member");

  const Org org = owner.run(owner.app->createOrg("Team"));
  ASSERT_TRUE(org.publicKey.has_value());
  const std::vector<Invite> invites = owner.run(owner.app->createInvites(org.id, {"member@example.org"}));
  ASSERT_EQ(invites.size(), 1u);
  const std::string code(invites[0].secret().begin(), invites[0].secret().end());

  const std::optional<Invite> received = member.run(member.app->getInvite(org.id, invites[0].id));
  ASSERT_TRUE(received.has_value());
  EXPECT_FALSE(member.run(member.app->acceptInvite(*received, "wrong code")));
  ASSERT_TRUE(member.run(member.app->acceptInvite(*received, code)));

  (void)owner.run(owner.app->fetchOrg(org.id));
  const Org* current = owner.app->getOrg(org.id);
  ASSERT_NE(current, nullptr);
  const Invite* accepted = nullptr;
  for (const Invite& invite : current->invites)
    if (invite.email == "member@example.org") accepted = &invite;
  ASSERT_TRUE(accepted != nullptr && accepted->accepted());
  const OrgMember confirmed = owner.run(owner.app->confirmInvite(clone(*accepted)));
  EXPECT_EQ(confirmed.status, OrgMemberStatus::Active);

  const Vault shared = owner.run(owner.app->createVault(
      "Shared", org.id, {MemberSelection{std::nullopt, "owner@example.org", false}, MemberSelection{std::nullopt, "member@example.org", true}},
      {}));
  (void)owner.run(owner.app->createItem("Team login", shared.id));
  owner.run(owner.app->synchronize());

  member.run(member.app->synchronize());
  ASSERT_NE(member.app->getVault(shared.id), nullptr);
  EXPECT_EQ(member.itemNames(shared.id), (std::vector<std::string>{"Team login"}));
  EXPECT_FALSE(member.app->hasWritePermissions(*member.app->getVault(shared.id)));
}

}  // namespace
}  // namespace qv::e2e
