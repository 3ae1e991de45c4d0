// The App's state mechanics: first start, saving, throttled publication, the offline flag, lock and
// logout without a server.

#include <functional>

#include <gtest/gtest.h>

#include "fake_sender.hpp"
#include "quorvane/app/app.hpp"
#include "quorvane/app/platform.hpp"
#include "quorvane/encoding/text.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// Runs a task on the test's loop until it completes.
template <class T>
T run(asio::io_context& loop, Task<T> task) {
  // The handler stores the outcome here, because it runs inside loop.run() and the test reads it
  // afterwards. The value is kept only if there was no error.
  std::exception_ptr error;
  std::optional<T> result;
  asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e, T value) {
    error = e;
    if (!e) result.emplace(std::move(value));
  });
  // A loop that has run out of work stays stopped, and run() would then return at once without
  // starting the task. Tests call this helper repeatedly on one loop, so each call restarts it.
  loop.restart();
  // Returns when no work is left, so the task has to finish without the test advancing the manual
  // clock or doing anything else meanwhile.
  loop.run();
  // Rethrown outside the loop, so expectErr and expectFailure see the task's exception as if it
  // came from a plain call.
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

void run(asio::io_context& loop, Task<void> task) {
  std::exception_ptr error;
  asio::co_spawn(loop, std::move(task), [&](std::exception_ptr e) { error = e; });
  loop.restart();
  loop.run();
  if (error) std::rethrow_exception(error);
}

// Counts writes of the state and keeps the last one.
class CountingStorage : public MemoryStorage {
 public:
  // Counts only writes under the state's own key; copies set aside under other keys do not count.
  int stateWrites = 0;
  // When set, reading fails with it, as a locked or damaged database does.
  std::optional<std::string> readFailure;
  // Goes straight to the base class, so a test can store any text, even one that cannot be
  // decoded, without changing stateWrites.
  void putText(const std::string& key, const std::string& text) { MemoryStorage::writeText(key, text); }
  std::vector<std::string> texts(const std::string& prefix) { return MemoryStorage::textsWithPrefix(prefix); }

 protected:
  std::optional<std::string> readText(const std::string& key) override {
    // Thrown before the stored text is touched: the data stays intact and only reading it fails.
    if (readFailure) throw Failure(*readFailure);
    return MemoryStorage::readText(key);
  }
  void writeText(const std::string& key, const std::string& text) override {
    if (key == "appstate_app-state") ++stateWrites;
    MemoryStorage::writeText(key, text);
  }
};

class CountingPlatform : public Platform {
 public:
  // Assigned in the body because storage_ is inherited and a constructor's initializer list can
  // only name the class's own members and bases.
  explicit CountingPlatform(std::shared_ptr<CountingStorage> store) { storage_ = std::move(store); }
};

struct AppFixture : ::testing::Test {
  asio::io_context loop;
  std::shared_ptr<CountingStorage> store = std::make_shared<CountingStorage>();
  // Time in milliseconds, which moves only when a test calls advance(), so throttling and the sync
  // timer can be tested without waiting.
  std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>(10'000);
  std::shared_ptr<test::FakeSender> sender = std::make_shared<test::FakeSender>();
  std::unique_ptr<App> app;

  void SetUp() override {
    // Installed before the App is made: the options name no store, so the App reaches this one
    // through the platform.
    setPlatform(std::make_shared<CountingPlatform>(store));
    AppOptions options;
    options.sender = sender;
    options.scheduler = clock;
    app = std::make_unique<App>(loop.get_executor(), options);
  }
  void TearDown() override {
    // The App goes first, while the platform it works with is still installed.
    app.reset();
    setPlatform(nullptr);
  }
};

TEST_F(AppFixture, FirstStartIsLoggedOutWithDefaultsAndWritesTheStateOnce) {
  run(loop, app->load());
  EXPECT_FALSE(app->state().loggedIn());
  EXPECT_TRUE(app->state().locked());
  EXPECT_TRUE(app->state().settings.autoLock);
  // Loading from an empty store writes the defaults once, and publishing them causes no second
  // write.
  EXPECT_EQ(store->stateWrites, 1);
  // A second App over the same store reads what was written.
  run(loop, app->setSettings([](Settings& s) { s.autoLockDelay = 15; }));
  // Built without sharing any state object with the first App, so the 15 can only have come
  // through the store.
  App again(loop.get_executor(), AppOptions{sender, nullptr, clock, nullptr, nullptr});
  run(loop, again.load());
  EXPECT_EQ(again.state().settings.autoLockDelay, 15);
}

TEST_F(AppFixture, AnUndecodableStoredStateIsKeptAsideAndReportedBeforeTheDefaultsAreWritten) {
  // Three ways to fail: a member of the wrong type, a text cut off in the middle, and a version
  // the program does not know.
  const std::vector<std::string> undecodable{
      R"({"id":"app-state","settings":{"theme":7},"kind":"appstate","version":"4.0.0"})",
      R"({"id":"app-state","kind":"appstate","vers)",
      R"({"id":"app-state","kind":"appstate","version":"99.0.0"})",
  };
  for (const std::string& text : undecodable) {
    SCOPED_TRACE(text);
    // A new store for each text, so that a copy set aside in an earlier round cannot satisfy the
    // checks of this one.
    store = std::make_shared<CountingStorage>();
    setPlatform(std::make_shared<CountingPlatform>(store));
    // Made after the platform is changed, so it uses the new store; the fixture's own App is not
    // used here.
    App fresh(loop.get_executor(), AppOptions{sender, nullptr, clock, nullptr, nullptr});
    store->putText("appstate_app-state", text);
    run(loop, fresh.load());
    EXPECT_EQ(fresh.state().settings.theme, "auto");
    // Read from the store and not from memory: the defaults have really taken the place of the
    // undecodable text.
    EXPECT_EQ(run(loop, store->get<AppState>("app-state")).settings.theme, "auto");
    // The copy must equal the stored text byte for byte. Only the start of its key is checked, as
    // the rest is not fixed.
    EXPECT_EQ(store->texts("unreadable_appstate_app-state-"), (std::vector<std::string>{text}));
    ASSERT_EQ(fresh.state().errors.size(), 1u);
    // The message names the key of the copy, so that it can be found again.
    EXPECT_NE(fresh.state().errors[0].message().find("unreadable_appstate_app-state-"), std::string::npos);
  }
}

TEST_F(AppFixture, AStateThatCannotBeReadForAnyOtherReasonIsNeverOverwritten) {
  // This text decodes without trouble. Only the read fails, so writing defaults over it would
  // destroy a good state.
  store->putText("appstate_app-state", R"({"id":"app-state","kind":"appstate","version":"4.0.0"})");
  store->readFailure = "Local database error: database is locked";
  test::expectFailure([&] { run(loop, app->load()); }, "Local database error: database is locked");
  // A change after the failed load must fail too. Otherwise it would save the defaults in memory,
  // with one setting changed, over the stored state.
  test::expectFailure([&] { run(loop, app->setSettings([](Settings& s) { s.autoLockDelay = 15; })); },
                      "Local database error: database is locked");
  EXPECT_EQ(store->stateWrites, 0);
  // Nothing is set aside either, since the stored text was never found to be undecodable.
  EXPECT_TRUE(store->texts("unreadable_").empty());
}

TEST_F(AppFixture, PublicationIsThrottledToOneDeliveryPerSecondWithTheLastState) {
  std::vector<std::string> delivered;
  app->subscribe([&](const AppState& s) { delivered.push_back(s.settings.theme); });
  run(loop, app->load());
  ASSERT_EQ(delivered.size(), 1u);  // the first publication is delivered at once
  clock->advance(50);
  for (int i = 0; i < 10; ++i) {
    // The ten changes end 150 ms after the first delivery, inside the same second, so none of them
    // is delivered by itself.
    app->setState([i](AppState& s) { s.settings.theme = "t" + std::to_string(i); });
    clock->advance(10);
  }
  EXPECT_EQ(delivered.size(), 1u);
  // Now 1,150 ms have passed since the first delivery. One more follows, with the state as it is
  // then, so t0 to t8 are never seen.
  clock->advance(1000);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered.back(), "t9");
}

TEST_F(AppFixture, UnsubscribedFunctionsAreNoLongerTold) {
  int calls = 0;
  const SubscriptionId id = app->subscribe([&](const AppState&) { ++calls; });
  app->unsubscribe(id);
  // Loading publishes at once, as the test above shows, so a subscription still in place would be
  // called here.
  run(loop, app->load());
  EXPECT_EQ(calls, 0);
}

TEST_F(AppFixture, TheOfflineFlagFollowsTheLastRequest) {
  run(loop, app->load());
  // Throwing from the handler stands for a request that never got an answer.
  sender->handler = [](const Request&) -> Response { throw Err(ErrorCode::FAILED_CONNECTION, "offline"); };
  test::expectErr(ErrorCode::FAILED_CONNECTION, [&] { (void)run(loop, app->api().getAccount()); });
  EXPECT_TRUE(app->state().offline);
  // Any answer from the server, even an error, means online.
  sender->handler = [](const Request&) {
    return test::errorAnswer(std::string(wireText(ErrorCode::NOT_FOUND)), "no");
  };
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)run(loop, app->api().getAccount()); });
  // The call still failed, but with the server's own error, and that is enough to clear the flag.
  EXPECT_FALSE(app->state().offline);
}

TEST_F(AppFixture, LogoutWhileOfflineStillEndsLoggedOutAndKeepsSettings) {
  run(loop, app->load());
  app->setState([](AppState& s) {
    s.session = test::testSession();
    // An account without a private key: the user is logged in but the vaults are locked, which is
    // what makes the unforced logout refuse.
    s.account = Account();
    s.vaults.push_back(Vault());
    s.settings.theme = "dark";
  });
  sender->handler = [](const Request&) -> Response { throw Err(ErrorCode::FAILED_CONNECTION, "offline"); };
  // Locked vaults may hold unsent changes: only a forced logout goes on without opening them.
  test::expectFailure(
      [&] { run(loop, app->logout()); },
      "The vaults are locked, so it cannot be told whether changes in them have not reached the "
      "server. Unlock first, or log out anyway, discarding any such changes.");
  // The refusal comes before anything is done: the session is still there and no request went out.
  EXPECT_TRUE(app->state().loggedIn());
  EXPECT_TRUE(sender->methods().empty());
  run(loop, app->logout(true));
  EXPECT_FALSE(app->state().loggedIn());
  EXPECT_FALSE(app->state().account.has_value());
  EXPECT_TRUE(app->state().vaults.empty());
  EXPECT_EQ(app->state().settings.theme, "dark");
  // The forced logout tries once to end the session on the server and goes on when that fails. The
  // local data is cleared either way, while settings outlive the session.
  EXPECT_EQ(sender->methods(), (std::vector<std::string>{"revokeSession"}));
}

TEST_F(AppFixture, UnlockWithoutAnAccountAndForgettingNothingAreClearFailures) {
  run(loop, app->load());
  test::expectFailure([&] { run(loop, app->unlock("pw")); },
                      "Unlocking only works if the user is logged in!");
  test::expectFailure([&] { run(loop, app->unlockWithRememberedMasterKey("token")); },
                      "No remembered master key available!");
  test::expectFailure([&] { run(loop, app->changeEmail("a@b.c")); },
                      "You must be logged in to change your email!");
  // The co_return makes the lambda a coroutine, so it gives a valid task; the update is refused
  // whatever it would do.
  test::expectFailure([&] { run(loop, app->updateAccount([](Account&) -> Task<void> { co_return; })); },
                      "User needs to be logged in in order to update their account!");
  // All four are refused locally, before anything is sent.
  EXPECT_TRUE(sender->requests.empty());
}

TEST_F(AppFixture, TheItemQuerySearchesOrFiltersAndSortsByName) {
  run(loop, app->load());
  auto item = [](std::string id, std::string name, std::vector<std::string> tags, std::string user) {
    VaultItem i;
    i.id = std::move(id);
    i.name = std::move(name);
    i.tags = std::move(tags);
    i.fields.emplace_back(FieldType::Username, "User", std::move(user));
    return i;
  };
  Vault first;
  first.id = "v1";
  // Lower-cased, "Alpha" (b) and "alpha" (c) tie and both come before "beta" (a). The tie is
  // settled by vault order, hence "bca" for the full list.
  first.items = VaultItemCollection(
      std::vector<VaultItem>{item("a", "beta", {"work"}, "ann"), item("b", "Alpha", {}, "bob")});
  Vault second;
  second.id = "v2";
  VaultItem reported = item("c", "alpha", {"work"}, "cy");
  // Set before the item is copied into the collection below; a later change to this variable would
  // not reach the state.
  reported.auditResults.push_back(AuditResult{AuditType::WeakPassword, 0});
  second.items = VaultItemCollection(std::vector<VaultItem>{reported});
  app->setState([&](AppState& s) {
    s.vaults.push_back(std::move(first));
    s.vaults.push_back(std::move(second));
    s.lastUsed.set("a", Timestamp::now());
  });
  // The ids are single letters, so one string shows both which items were found and in which
  // order.
  auto ids = [&](const ItemQuery& query) {
    std::string out;
    for (const auto& found : app->queryItems(query)) out += found.item.id;
    return out;
  };
  struct Case {
    const char* what;
    ItemQuery query;
    const char* expected;
  };
  ItemQuery search;
  // Two terms, as the double space adds none. Item b has "alpha" in its name and "bo" in the user
  // name "bob"; c has only the first, a has neither.
  search.search = "ALPHA  bo";
  ItemQuery spaces;
  spaces.search = "   ";
  ItemQuery work;
  work.tag = "work";
  // Both a and c carry the tag, so only the vault restriction leaves c out.
  work.vault = "v1";
  ItemQuery recent;
  recent.recent = true;
  ItemQuery report;
  report.report = AuditType::WeakPassword;
  const Case cases[] = {
      {"everything, by name then vault order", ItemQuery{}, "bca"},
      {"every term in name, tags or fields", search, "b"},
      {"spaces only match everything", spaces, "bca"},
      {"tag within one vault", work, "a"},
      {"recently used", recent, "a"},
      {"audit results", report, "c"},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.what;
}

TEST_F(AppFixture, SearchFoldsCaseOverTextsOfEveryLengthAndScript) {
  run(loop, app->load());
  // The characters @ [ ` { are the direct neighbours of A-Z and a-z in ASCII, so a letter range
  // that is one too wide shows up here. Lower-casing does not spell out letters: "straße" keeps
  // its ß and is not found by "STRASSE". In the last case all three terms must occur, in any
  // order.
  struct Case {
    std::string value;
    std::string search;
    bool found;
  } cases[] = {
      {"X", "x", true},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "nopqrstu", true},
      {"0123456Z", "z", true},
      {"0123456789abcdefgHIJ", "ghij", true},
      {"@[`{", "@[`{", true},  // the bytes beside the letters stay as they are
      {"@[`{", "`", true},
      {"@[`{", "a", false},
      {"ÄRGER Über", "ärger über", true},
      {"ΣΟΦΙΑ", "σοφια", true},
      {"straße", "STRASSE", false},
      {"Mixed Ünïcode AND ascii", "and ASCII ünï", true},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    Vault vault;
    vault.id = "v";
    VaultItem item;
    item.id = "i";
    item.name = "item";
    item.fields.emplace_back(FieldType::Text, "Text", cases[k].value);
    vault.items = VaultItemCollection(std::vector<VaultItem>{item});
    // Replaces all vaults, with the same vault and item ids each time, so search text kept from
    // the previous case would give a wrong result.
    app->setState([&](AppState& s) { s.vaults = {std::move(vault)}; });
    ItemQuery query;
    query.search = cases[k].search;
    EXPECT_EQ(app->queryItems(query).size(), cases[k].found ? 1u : 0u)
        << cases[k].value << " / " << cases[k].search;
  }
}

TEST_F(AppFixture, SearchSeesEveryChangeAndNeverMatchesAcrossItems) {
  run(loop, app->load());
  Vault vault;
  vault.id = "v";
  VaultItem first;
  first.id = "1";
  first.name = "xa";
  VaultItem second;
  second.id = "2";
  second.name = "by";
  // The first name ends in "a" and the second begins with "b", so texts joined without regard to
  // item borders could match across them.
  vault.items = VaultItemCollection(std::vector<VaultItem>{first, second});
  app->setState([&](AppState& s) { s.vaults = {std::move(vault)}; });
  auto ids = [&](const std::string& text) {
    ItemQuery query;
    query.search = text;
    std::string out;
    for (const auto& found : app->queryItems(query)) out += found.item.id;
    return out;
  };
  EXPECT_EQ(ids("xa"), "1");
  EXPECT_EQ(ids("a\nb"), "") << "the texts of two items are not one text";
  // The x is only in item 1 and the y only in item 2; all terms have to be found in one item.
  EXPECT_EQ(ids("x y"), "");
  // Every way the items change is seen by the next search.
  app->setState([](AppState& s) {
    VaultItem renamed = *s.vaults[0].items.get("2");
    renamed.name = "xyz";
    s.vaults[0].items.update(std::move(renamed));
  });
  // The new name "xyz" holds both terms. A search over the old text "by" would find nothing.
  EXPECT_EQ(ids("x y"), "2");
  app->setState([](AppState& s) { s.vaults[0].items.removeId("1"); });
  // Item 1 also contained an x, so it would still be listed if its removal had gone unnoticed.
  EXPECT_EQ(ids("x"), "2");
  app->setState([](AppState& s) {
    Vault other;
    other.id = "w";
    VaultItem item;
    item.id = "3";
    item.name = "xylophone";
    other.items = VaultItemCollection(std::vector<VaultItem>{item});
    s.vaults.push_back(std::move(other));
  });
  // "xylophone" sorts before "xyz", so item 3 comes first although its vault is the later one:
  // names decide before vault order does.
  EXPECT_EQ(ids("xy"), "32");
  // The remaining vault moves to position 0, so anything kept by position would now belong to the
  // wrong vault.
  app->setState([](AppState& s) { s.vaults.erase(s.vaults.begin()); });
  EXPECT_EQ(ids("xy"), "3");
}

// The list order is kept per vault and merged across vaults: it must equal one stable sort of every
// listed item by lower-cased name, over names that tie in their first bytes, differ only in case, are
// not ASCII (whose lower-cased form is longer) or are empty, and after a rename.
TEST_F(AppFixture, TheItemOrderIsOneStableSortByLowerCasedNameAcrossVaults) {
  run(loop, app->load());
  const std::vector<std::string> names = {
      "Alpha", "alpha", "ALPHA beta", "alpha bet", "alphabetical order 1", "alphabetical order 10",
      "alphabetical ORDER 2", "", "Ärger", "ärger", "İstanbul", "istanbul", "Zulu", "zulu\x7f", "0", " a",
      "a", "ab", "alpha", "Ωmega", "ωmega", "alphabetical order 1"};
  std::vector<Vault> vaults(3);
  for (std::size_t v = 0; v < vaults.size(); ++v) vaults[v].id = "v" + std::to_string(v);
  std::vector<std::vector<VaultItem>> items(vaults.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    VaultItem item;
    item.id = "i" + std::to_string(k);
    item.name = names[k];
    // Tags every second item, so the filtered list has gaps in every vault and still has to merge
    // in the right order.
    if (k % 2 == 0) item.tags = {"even"};
    // Since 7 leaves 1 when divided by 3, item k goes to vault k % 3. Equal names are thereby
    // spread: "Alpha" (i0) and the second "alpha" (i18) are in v0, the first "alpha" (i1) in v1,
    // so the tie must come out as i0, i18, i1.
    items[(k * 7) % vaults.size()].push_back(item);
  }
  for (std::size_t v = 0; v < vaults.size(); ++v) vaults[v].items = VaultItemCollection(items[v]);
  app->setState([&](AppState& s) { s.vaults = std::move(vaults); });

  // The reference result, computed from the current state on each call, so it also holds after the
  // rename. It collects keys in vault and item order, and the stable sort keeps that order among
  // equal keys.
  auto expected = [&](const std::function<bool(const VaultItem&)>& listed) {
    std::vector<std::pair<std::string, std::string>> all;  // (key, id) in vault, then item order
    for (const Vault& vault : app->state().vaults)
      for (const VaultItem& item : vault.items)
        if (listed(item)) all.emplace_back(toLowerCase(item.name), item.id);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [key, id] : all) out += id + ",";
    return out;
  };
  auto listed = [&](const ItemQuery& query) {
    std::string out;
    // The comma keeps ids apart, as "i1" followed by "0" would otherwise read like "i10".
    for (const auto& found : app->queryItems(query)) out += found.item.id + ",";
    return out;
  };
  ItemQuery every;
  ItemQuery tagged;
  tagged.tag = "even";
  ItemQuery search;
  search.search = "A";
  EXPECT_EQ(listed(every), expected([](const VaultItem&) { return true; }));
  EXPECT_EQ(listed(tagged), expected([](const VaultItem& i) { return !i.tags.empty(); }));
  // Looking at names alone is enough: these items have no fields, and the only tag, "even",
  // contains no "a".
  EXPECT_EQ(listed(search), expected([](const VaultItem& i) { return toLowerCase(i.name).find('a') != std::string::npos; }));
  app->setState([](AppState& s) {
    VaultItem renamed = *s.vaults[1].items.begin();
    // The key becomes "aaa first now", which belongs after "a" and before "ab", so the item's
    // place in its vault's order has to be worked out again.
    renamed.name = "AAA first now";
    s.vaults[1].items.update(std::move(renamed));
  });
  EXPECT_EQ(listed(every), expected([](const VaultItem&) { return true; })) << "after a rename";
}

TEST_F(AppFixture, AutoSyncRunsEveryIntervalOnlyWhileUnlocked) {
  run(loop, app->load());
  app->startAutoSync();
  // One minute, which is the default syncInterval of 1.
  clock->advance(60'000);
  loop.restart();
  // poll() runs what is ready and returns, whereas run() would go on for as long as there is work.
  loop.poll();
  EXPECT_TRUE(sender->requests.empty());  // logged out: nothing to do, but the timer goes on
  app->setState([](AppState& s) {
    s.session = test::testSession();
    Account account;
    // The presence of a private key is what makes the state unlocked. Any bytes do, because only
    // the first request is looked at.
    account.privateKey = SecretBytes(Bytes(8, 1));
    s.account = std::move(account);
  });
  // The timer was started once, before the login, so this second interval shows that it went on
  // after finding nothing to do.
  clock->advance(60'000);
  loop.restart();
  loop.poll();
  ASSERT_FALSE(sender->requests.empty());
  EXPECT_EQ(sender->requests.front().method, "getAuthInfo");
  app->stopAutoSync();
}

TEST(HostnameVariants, ParentDomainsAndTheWwwForm) {
  EXPECT_EQ(getHostnameVariants("login.accounts.example.com"),
            (std::vector<std::string>{"login.accounts.example.com", "*.example.com", "*.accounts.example.com",
                                      "*.login.accounts.example.com", "www.login.accounts.example.com"}));
  EXPECT_EQ(
      getHostnameVariants("www.example.com"),
      (std::vector<std::string>{"www.example.com", "*.example.com", "*.www.example.com", "example.com"}));
  EXPECT_EQ(getHostnameVariants("example.com"), (std::vector<std::string>{"example.com", "*.example.com"}));
}

TEST_F(AppFixture, ItemsAreFoundByTheHostsOfTheirUrlFields) {
  run(loop, app->load());
  Vault vault;
  vault.id = "v1";
  std::vector<VaultItem> items;
  auto item = [&](std::string id, std::string url) {
    VaultItem i;
    i.id = std::move(id);
    i.fields.emplace_back(FieldType::Url, "URL", std::move(url));
    items.push_back(std::move(i));
  };
  // Stored as they stand, wildcards are hosts like any other; they are found because the host
  // asked for has the same text among its variants.
  item("wildcard", "*.example.com");
  item("shop", "*.shop.example.com");
  item("plain", "https://example.com/login");
  item("www", "https://www.example.com");
  // Without a scheme the whole value counts as the host, path included, so this item is found by
  // none of the lookups below.
  item("path", "example.com/login");
  item("port", "https://example.com:8080/");
  vault.items = VaultItemCollection(std::move(items));
  app->setState([&](AppState& s) { s.vaults.push_back(std::move(vault)); });

  auto ids = [&](std::string_view host) {
    std::vector<std::string> out;
    for (const auto& found : app->getItemsForHost(host)) out.push_back(found.item.id);
    return out;
  };
  // The variants are "example.com" and "*.example.com". The item for www is missing, since a
  // two-part host has no www variant.
  EXPECT_EQ(ids("example.com"), (std::vector<std::string>{"wildcard", "plain"}));
  // Results come in the order of the items, not of the variants: the exact match is listed last.
  EXPECT_EQ(ids("www.example.com"), (std::vector<std::string>{"wildcard", "plain", "www"}));
  // Parent domains are tried only as wildcards, so the item for plain "example.com" is not offered
  // to a subdomain.
  EXPECT_EQ(ids("a.shop.example.com"), (std::vector<std::string>{"wildcard", "shop"}));
  // The port is part of the host, so neither the item without a port nor the wildcard matches.
  EXPECT_EQ(ids("example.com:8080"), (std::vector<std::string>{"port"}));
  // The host taken from a URL is lower-cased and keeps its port, which leads to the item above.
  EXPECT_EQ(app->getItemsForUrl("https://EXAMPLE.com:8080/x").size(), 1u);
  EXPECT_TRUE(app->getItemsForUrl("not a url").empty());
}

}  // namespace
}  // namespace qv
