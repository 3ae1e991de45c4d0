// The security audit over a real account: weak, reused, compromised and expired findings written to the
// items, the run's options and switches, and findings that are stored, synchronised and survive a restart.

#include <gtest/gtest.h>

#include <set>

#include "quorvane/app/audit.hpp"
#include "quorvane/encoding/encoding.hpp"

#include "device.hpp"
#include "test_support.hpp"

namespace qv::e2e {
namespace {

// A range service that knows a few leaked passwords and remembers every prefix it was asked for.
class FakeBreachService final : public BreachService {
 public:
  // A test fills this with whole digests. Only the first five digits are compared with a request;
  // the rest is sent back as a suffix.
  std::set<std::string> leaked;  // lower-case digests
  std::vector<std::string> asked;
  bool down = false;

  // Answers in the form of a range service: one "SUFFIX:count" line for each leaked digest under
  // the prefix. The request is recorded before the failure is raised, so a refused request still
  // shows in asked.
  Task<std::string> range(std::string prefix) override {
    asked.push_back(prefix);
    if (down) fail(ErrorCode::FAILED_CONNECTION, "Failed to connect to the password breach service.");
    // The first and last lines are fillers that belong to no leaked digest, so the client has to
    // compare suffixes and cannot take a non-empty answer for a leak. The last line has no line
    // break, which the parser must cope with.
    std::string body = "0000000000000000000000000000000000A:3\r\n";
    for (const std::string& digest : leaked) {
      if (digest.compare(0, 5, prefix) != 0) continue;
      std::string suffix = digest.substr(5);
      // The stored digests are lower case but the suffixes go out in upper case, so the client's
      // comparison must bridge the two.
      for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      body += suffix + ":" + std::to_string(asked.size()) + "\r\n";
    }
    body += "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:1";
    co_return body;
  }
};

Field password(std::string value) { return Field(FieldType::Password, "Password", std::move(value)); }

// One signed-up device with a fake breach service and a storage that the fixture also holds.
// Because the storage outlives the device, a test can destroy the device and start another over
// the same data.
struct AuditScenario : ServerFixture {
  std::shared_ptr<FakeBreachService> breach = std::make_shared<FakeBreachService>();
  std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
  std::unique_ptr<Device> device;
  std::string vaultId;

  void SetUp() override {
    device = std::make_unique<Device>(server, "audit@example.org", DeviceStore{storage, nullptr, breach});
    device->signup("master password");
    vaultId = device->mainVault().id;
  }
  VaultItem add(std::string name, std::vector<Field> fields) {
    return device->run(device->app->createItem(std::move(name), vaultId, std::move(fields)));
  }
  // Reads the item afresh from the app by its id. The VaultItem a test holds is a copy from the
  // time of creation and never shows what an audit wrote later.
  std::vector<AuditResult> results(const VaultItem& item) const {
    return device->app->getItem(item.id)->item.auditResults;
  }
  void audit(std::optional<std::vector<std::string>> vaults = std::nullopt, AuditOptions options = {}) {
    device->run(device->app->auditVaults(std::move(vaults), std::move(options)));
  }
  // Changes the report switches in the app's state directly. They stay as set for the later audits
  // of the same test. The parameter is a plain function pointer, so the lambdas passed in cannot
  // capture anything.
  void settings(void (*change)(SecurityReportSettings&)) {
    device->app->setState([&](AppState& s) { change(s.account->settings.securityReport); });
  }
};

using R = std::vector<AuditResult>;
constexpr auto Weak = AuditType::WeakPassword;
constexpr auto Reused = AuditType::ReusedPassword;
constexpr auto Leaked = AuditType::CompromisedPassword;
constexpr auto Expired = AuditType::ExpiredItem;

// A finding is a kind and the index of the field it concerns. Reused A has its user name at index
// 0, so its password is reported at 1, while the same password in Reused B is at 0.
TEST_F(AuditScenario, FindingsByKindAndPosition) {
  const std::string strong = "vG7#qL2!xR9@tK4$";
  // At 101 characters this is one repeated letter, yet no weak finding is expected. The audit time
  // asserted below shows that the item was examined and not skipped.
  const std::string longRepeated(101, 'a');
  breach->leaked = {passwordDigest("leaked-but-Strong-Passw0rd!")};
  const VaultItem reusedA = add("Reused A", {Field(FieldType::Username, "User", "me"), password(strong)});
  const VaultItem reusedB = add("Reused B", {password(strong)});
  const VaultItem secondWeak = add("Second weak", {password("Zq8#kP3!mW6@yT1^"), password("password")});
  const VaultItem tooLong = add("Too long", {password(longRepeated)});
  const VaultItem leaked = add("Leaked", {password("leaked-but-Strong-Passw0rd!")});
  const VaultItem noPassword = add("No password", {Field(FieldType::Note, "Note", "just text")});
  audit();

  EXPECT_EQ(results(reusedA), (R{{Reused, 1}}));
  EXPECT_EQ(results(reusedB), (R{{Reused, 0}}));
  EXPECT_EQ(results(secondWeak), (R{{Weak, 1}}));
  EXPECT_EQ(results(tooLong), R{});
  EXPECT_EQ(results(leaked), (R{{Leaked, 0}}));
  EXPECT_EQ(results(noPassword), R{});
  EXPECT_FALSE(device->app->getItem(noPassword.id)->item.lastAudited.has_value());
  EXPECT_TRUE(device->app->getItem(tooLong.id)->item.lastAudited.has_value());
  // One request per distinct prefix (the reused password is asked for once), carrying only five
  // hexadecimal digits.
  EXPECT_EQ(breach->asked.size(), 5u);
  EXPECT_EQ(std::set<std::string>(breach->asked.begin(), breach->asked.end()).size(), 5u);
  for (const std::string& prefix : breach->asked) EXPECT_EQ(prefix.size(), 5u);

  std::vector<std::string> audited;
  for (const ItemInVault& entry : device->app->auditedItems()) audited.push_back(entry.item.name);
  // Sorted so that the test does not depend on the order in which the app lists the items.
  std::sort(audited.begin(), audited.end());
  EXPECT_EQ(audited, (std::vector<std::string>{"Leaked", "Reused A", "Reused B", "Second weak"}));
}

// The shared password is weak, reused and leaked at once, so what remains in the results shows
// which switches were on. With the leak check off, the service must not even be asked.
TEST_F(AuditScenario, SwitchesTurnKindsOff) {
  const VaultItem a = add("A", {password("password")});
  const VaultItem b = add("B", {password("password")});
  breach->leaked = {passwordDigest("password")};
  settings([](SecurityReportSettings& s) { s.reusedPasswords = false; s.compromisedPaswords = false; });
  audit();
  EXPECT_EQ(results(a), (R{{Weak, 0}}));
  EXPECT_EQ(results(b), (R{{Weak, 0}}));
  EXPECT_TRUE(breach->asked.empty());

  // The reuse switch is still off from before. The weak finding of the first run must disappear,
  // as a run replaces findings of a kind that is now switched off.
  settings([](SecurityReportSettings& s) { s.weakPasswords = false; s.compromisedPaswords = true; });
  audit();
  EXPECT_EQ(results(a), (R{{Leaked, 0}}));
}

TEST_F(AuditScenario, EmptiedPasswordsAndExpiry) {
  const VaultItem emptied = add("Emptied", {password("password")});
  audit();
  ASSERT_EQ(results(emptied), (R{{Weak, 0}}));
  // Leaves the password field in place but empty. The item has an earlier finding, so the next
  // audit must still visit it and clear that finding.
  device->run(device->app->updateItem(emptied.id, [](VaultItem& item) { item.fields[0].value.clear(); }));
  audit();
  EXPECT_EQ(results(emptied), R{});

  // Expiry counts from the item's update time, which the audit's own write-back does not move.
  const VaultItem old = add("Old", {password("vG7#qL2!xR9@tK4$")});
  const VaultItem oldNote = add("Old note", {Field(FieldType::Note, "Note", "x")});
  // The vault is edited as a clone and put back whole, which lets the test choose the items'
  // update time.
  Vault vault = clone(device->mainVault());
  for (const std::string& id : {old.id, oldNote.id}) {
    VaultItem item = *vault.items.get(id);
    // Ten days back is 864,000,000 ms, well past an expiry of 5.
    item.updated = Timestamp::fromMillis(Timestamp::now().millis() - 10LL * 24 * 3600 * 1000);
    item.expiresAfter = 5;
    vault.items.store(std::move(item));
  }
  device->app->putVault(std::move(vault));
  audit();
  // Expiry concerns the whole item and no single field, hence the index -1.
  EXPECT_EQ(results(old), (R{{Expired, -1}}));
  EXPECT_EQ(results(oldNote), R{});  // no password and no earlier findings: never looked at
  audit();
  EXPECT_EQ(results(old), (R{{Expired, -1}}));
}

TEST_F(AuditScenario, OptionsLimitWhichItemsAreAudited) {
  const VaultItem a = add("A", {password("password")});
  const VaultItem b = add("B", {password("password")});
  // Limits the writing of findings to A, but B still counts when passwords are compared: A is
  // reported as reused although B was not audited and gets no result.
  audit(std::nullopt, AuditOptions{a.id, false});
  EXPECT_EQ(results(a), (R{{Reused, 0}, {Weak, 0}}));
  EXPECT_EQ(results(b), R{});

  // Items audited within the week are skipped by an audit of outdated items only.
  breach->asked.clear();
  // A was audited a moment ago, so only B is due and one request goes out. In the repeated run
  // neither is due, and the count stays at 1.
  audit(std::nullopt, AuditOptions{std::nullopt, true});
  EXPECT_EQ(breach->asked.size(), 1u);
  EXPECT_EQ(results(b), (R{{Reused, 0}, {Weak, 0}}));
  audit(std::nullopt, AuditOptions{std::nullopt, true});
  EXPECT_EQ(breach->asked.size(), 1u);

  // Reuse is judged only within the vaults given to the run.
  audit(std::vector<std::string>{"some-other-vault"});
  // The run covered a vault that A is not in, so its earlier findings stay untouched.
  EXPECT_EQ(results(a), (R{{Reused, 0}, {Weak, 0}}));
}

TEST_F(AuditScenario, LockedClientsAndFailedRequests) {
  const VaultItem a = add("A", {password("password")});
  device->app->lock();
  // A locked client has no readable items, so the audit must end without an error and without
  // asking the service.
  audit();
  EXPECT_TRUE(breach->asked.empty());
  device->run(device->app->unlock("master password"));

  // An unreachable breach service skips the leak check, says so, and keeps what an earlier run found;
  // everything else is still found.
  breach->leaked = {passwordDigest("password")};
  audit();
  // A is alone so far, so nothing is reused. This run stores the leak finding that has to survive
  // the failing run below.
  ASSERT_EQ(results(a), (R{{Weak, 0}, {Leaked, 0}}));
  const VaultItem b = add("B", {password("password")});
  breach->down = true;
  const AuditOutcome down = device->run(device->app->auditVaults());
  ASSERT_TRUE(down.leakCheckSkipped);
  EXPECT_TRUE(down.leakCheckSkipped->is(ErrorCode::FAILED_CONNECTION));
  // B now shares the password, so A gains the reuse finding and keeps its leak from the earlier
  // run. B was never checked for leaks while the service answered, so it has no such finding.
  EXPECT_EQ(results(a), (R{{Reused, 0}, {Weak, 0}, {Leaked, 0}}));
  EXPECT_EQ(results(b), (R{{Reused, 0}, {Weak, 0}}));

  // A client without a breach service cannot look for leaks and says so, rather than finding none.
  Device bare(server, "audit@example.org");
  bare.login("master password");
  const AuditOutcome none = bare.run(bare.app->auditVaults());
  ASSERT_TRUE(none.leakCheckSkipped);
  EXPECT_TRUE(none.leakCheckSkipped->is(ErrorCode::NOT_SUPPORTED));
  EXPECT_EQ(bare.app->getItem(b.id)->item.auditResults, (R{{Reused, 0}, {Weak, 0}}));
}

TEST_F(AuditScenario, FindingsAreStoredSynchronisedAndSurviveARestart) {
  const VaultItem a = add("A", {password("password")});
  audit();
  ASSERT_EQ(results(a), (R{{Weak, 0}}));
  // Brings the findings to the server before the second device logs in. That device runs no audit
  // of its own, so what it shows must have come from there.
  device->sync();

  Device other(server, "audit@example.org");
  other.login("master password");
  EXPECT_EQ(other.app->getItem(a.id)->item.auditResults, (R{{Weak, 0}}));

  // The first device is destroyed before another opens the same storage, as in a real restart. The
  // new one has the session but comes up locked, so it needs an unlock and no login.
  device.reset();
  Device restarted(server, "audit@example.org", DeviceStore{storage, nullptr, breach});
  restarted.run(restarted.app->unlock("master password"));
  EXPECT_EQ(restarted.app->getItem(a.id)->item.auditResults, (R{{Weak, 0}}));
}

}  // namespace
}  // namespace qv::e2e
