// Local storage: keys, reading in place, listing with queries, the SQLite store's durability and mode.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "quorvane/containers/key_store.hpp"
#include "quorvane/app/sqlite_store.hpp"
#include "quorvane/app/storage.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

KeyStoreEntry entry(std::string id, std::string account, std::int64_t createdMillis) {
  KeyStoreEntry e;
  e.id = std::move(id);
  e.accountId = std::move(account);
  e.created = Timestamp(createdMillis);
  return e;
}

std::vector<std::string> ids(const std::vector<KeyStoreEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

struct StoreCase {
  const char* name;
  std::function<std::unique_ptr<Storage>(const std::filesystem::path&)> make;
};

class StoreTest : public ::testing::TestWithParam<StoreCase> {
 protected:
  test::TempDir dir;
  std::unique_ptr<Storage> store = GetParam().make(dir.path());
};

TEST_P(StoreTest, SavesUnderKindAndIdAndReadsInPlace) {
  runSync(store->save(entry("k1", "acc", 1000)));
  KeyStoreEntry read = runSync(store->get<KeyStoreEntry>("k1"));
  EXPECT_EQ(read.accountId, "acc");
  EXPECT_EQ(read.storageKey(), "keystoreentry_k1");

  runSync(store->save(entry("k1", "changed", 1000)));
  KeyStoreEntry inPlace;
  runSync(store->get(inPlace, "k1"));
  EXPECT_EQ(inPlace.accountId, "changed");

  runSync(store->remove(inPlace));
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(store->get<KeyStoreEntry>("k1")); });
}

TEST_P(StoreTest, ListsInInsertionOrderWithQueryLimitSortAndOffset) {
  runSync(store->save(entry("b", "x", 3000)));
  runSync(store->save(entry("a", "y", 1000)));
  runSync(store->save(entry("c", "x", 2000)));
  runSync(store->save(entry("b", "x", 3000)));  // replacing keeps the place

  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>())), (std::vector<std::string>{"b", "a", "c"}));
  StorageListOptions byTime;
  byTime.orderBy = "created";
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(byTime))), (std::vector<std::string>{"a", "c", "b"}));
  byTime.orderByDirection = "desc";
  byTime.offset = 1;
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(byTime))), (std::vector<std::string>{"c", "a"}));

  StorageListOptions onlyX;
  onlyX.query = unmarshal(R"({"path":"accountId","value":"x"})");
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(onlyX))), (std::vector<std::string>{"b", "c"}));
  // The limit applies while filtering, before sorting.
  onlyX.limit = 1;
  onlyX.orderBy = "created";
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(onlyX))), (std::vector<std::string>{"b"}));
  EXPECT_EQ(runSync(store->count<KeyStoreEntry>(unmarshal(R"({"op":"ne","path":"accountId","value":"x"})"))), 1u);

  runSync(store->clear());
  EXPECT_EQ(runSync(store->count<KeyStoreEntry>()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         ::testing::Values(StoreCase{"Memory", [](const std::filesystem::path&) -> std::unique_ptr<Storage> {
                                             return std::make_unique<MemoryStorage>();
                                           }},
                                           StoreCase{"Sqlite", [](const std::filesystem::path& dir) -> std::unique_ptr<Storage> {
                                             return std::make_unique<SqliteStore>(dir / "sub" / "quorvane.db");
                                           }},
                                           // Every text in a value file of its own.
                                           StoreCase{"SqliteValueFiles", [](const std::filesystem::path& dir) -> std::unique_ptr<Storage> {
                                             return std::make_unique<SqliteStore>(dir / "sub" / "quorvane.db", 1);
                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterByQuery, Operators) {
  const Json raw = unmarshal(R"({"name":"Alpha","n":5,"zero":0,"tags":{"main":"work"},"flag":true})");
  struct Case {
    const char* query;
    bool expected;
  };
  const Case cases[] = {
      {R"({"path":"name","value":"Alpha"})", true},
      {R"({"op":"eq","path":"name","value":"alpha"})", false},
      {R"({"op":"ne","path":"name","value":"alpha"})", true},
      {R"({"path":"tags.main","value":"work"})", true},
      {R"({"path":"missing","value":"x"})", false},
      {R"({"op":"regex","path":"name","value":"^Al"})", true},
      {R"({"op":"negex","path":"name","value":"^Al"})", false},
      {R"({"op":"regex","path":"n","value":"^5$"})", true},
      {R"({"op":"gt","path":"n","value":4})", true},
      {R"({"op":"gte","path":"n","value":5})", true},
      {R"({"op":"lt","path":"n","value":5})", false},
      {R"({"op":"lte","path":"n","value":5})", true},
      {R"({"op":"lt","path":"n","value":0})", false},     // a zero operand never compares
      {R"({"op":"gt","path":"name","value":""})", false},  // nor an empty one
      {R"({"op":"gt","path":"name","value":"Aa"})", true},
      {R"({"op":"and","queries":[{"path":"flag","value":true},{"op":"gt","path":"n","value":1}]})", true},
      {R"({"op":"and","queries":[{"path":"flag","value":false},{"op":"gt","path":"n","value":1}]})", false},
      {R"({"op":"or","queries":[{"path":"flag","value":false},{"op":"gt","path":"n","value":1}]})", true},
      {R"({"op":"or","queries":[]})", false},
      {R"({"op":"not","query":{"path":"name","value":"Alpha"}})", false},
      {R"({"path":"tags","value":{"main":"work"}})", false},  // objects are never equal
  };
  for (const auto& c : cases) EXPECT_EQ(filterByQuery(raw, unmarshal(c.query)), c.expected) << c.query;
  test::expectFailure([&] { (void)filterByQuery(raw, unmarshal(R"({"op":"regex","path":"name","value":"("})")); },
                      "Invalid pattern in query: (");
}

TEST(VoidStorage, KeepsNothing) {
  VoidStorage store;
  runSync(store.save(entry("k", "a", 1)));
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(store.get<KeyStoreEntry>("k")); });
  EXPECT_TRUE(runSync(store.list<KeyStoreEntry>()).empty());
  EXPECT_EQ(runSync(store.count<KeyStoreEntry>()), 0u);
}

TEST(SqliteStore, SurvivesReopeningAndIsReadableByTheUserOnly) {
  test::TempDir dir;
  const auto file = dir.path() / "data" / "quorvane.db";
  {
    SqliteStore store(file);
    runSync(store.save(entry("k", "acc", 1)));
  }
  SqliteStore reopened(file);
  EXPECT_EQ(runSync(reopened.get<KeyStoreEntry>("k")).accountId, "acc");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(reopened.get<KeyStoreEntry>("other")); });
}

TEST(SqliteStore, AFileThatCannotBeOpenedIsAClearFailure) {
  test::TempDir dir;
  test::writeFile(dir.path() / "blocker", "x");
  EXPECT_THROW(SqliteStore(dir.path() / "blocker" / "quorvane.db"), Failure);
}

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs statements on the database behind the store's back.
void execDirect(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
}

constexpr std::size_t kLarge = 256;
const std::string kLongAccount(400, 'a');

TEST(SqliteStore, LargeTextsLiveInOneFileEachThatFollowsTheirRecord) {
  test::TempDir dir;
  SqliteStore store(dir.path() / "quorvane.db", kLarge);
  const auto values = store.valuesDirectory();
  EXPECT_EQ(values, dir.path() / "quorvane.db-values");

  runSync(store.save(entry("k", kLongAccount, 1)));
  auto files = filesIn(values);
  ASSERT_EQ(files.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(values.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((values / files[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::readFile(values / files[0]), entry("k", kLongAccount, 1).toJSON());

  // A new text is a new file; the replaced one goes.
  runSync(store.save(entry("k", kLongAccount + "b", 2)));
  const auto replaced = filesIn(values);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_NE(replaced[0], files[0]);
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, kLongAccount + "b");
  EXPECT_EQ(ids(runSync(store.list<KeyStoreEntry>())), std::vector<std::string>{"k"});

  // Small texts stay in the database.
  runSync(store.save(entry("k", "short", 3)));
  EXPECT_TRUE(filesIn(values).empty());
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, "short");

  runSync(store.save(entry("k", kLongAccount, 4)));
  runSync(store.remove(entry("k", "", 0)));
  EXPECT_TRUE(filesIn(values).empty());
  runSync(store.save(entry("k", kLongAccount, 5)));
  runSync(store.save(entry("l", kLongAccount, 6)));
  EXPECT_EQ(filesIn(values).size(), 2u);
  runSync(store.clear());
  EXPECT_TRUE(filesIn(values).empty());
}

TEST(SqliteStore, OpeningRemovesValueFilesNoRecordNamesAndNothingElse) {
  test::TempDir dir;
  const auto file = dir.path() / "quorvane.db";
  std::filesystem::path values;
  {
    SqliteStore store(file, kLarge);
    runSync(store.save(entry("k", kLongAccount, 1)));
    values = store.valuesDirectory();
  }
  const auto named = filesIn(values);
  test::writeFile(values / "v0123456789abcdef", "left by a crash");
  test::writeFile(values / "notes.txt", "not ours");

  SqliteStore reopened(file, kLarge);
  auto expected = named;
  expected.push_back("notes.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(values), expected);
  EXPECT_EQ(runSync(reopened.get<KeyStoreEntry>("k")).accountId, kLongAccount);
}

TEST(SqliteStore, ARecordNamingAnInvalidOrMissingValueFileIsAFailure) {
  test::TempDir dir;
  const auto file = dir.path() / "quorvane.db";
  test::writeFile(dir.path() / "secret", "outside the store");
  {
    SqliteStore store(file, kLarge);
    runSync(store.save(entry("k", kLongAccount, 1)));
  }
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"../secret", "Local database error: a record names an invalid value file"},
      {"/etc/passwd", "Local database error: a record names an invalid value file"},
      {"v0123456789abcdef", "Local database error: the value file of keystoreentry_k is missing"},
  };
  for (const Case& c : cases) {
    execDirect(file, std::string("UPDATE entries SET file = '") + c.name + "'");
    SqliteStore store(file, kLarge);
    test::expectFailure([&] { (void)runSync(store.get<KeyStoreEntry>("k")); }, c.message);
  }
}

TEST(SqliteStore, ADatabaseFromBeforeValueFilesKeepsItsRecords) {
  test::TempDir dir;
  const auto file = dir.path() / "quorvane.db";
  execDirect(file,
             "CREATE TABLE entries (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL UNIQUE, value TEXT NOT NULL);"
             "INSERT INTO entries (key, value) VALUES ('keystoreentry_k', '" + entry("k", "old", 1).toJSON() + "');");
  SqliteStore store(file, kLarge);
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, "old");
  runSync(store.save(entry("k", kLongAccount, 2)));
  EXPECT_EQ(filesIn(store.valuesDirectory()).size(), 1u);
  EXPECT_EQ(runSync(store.get<KeyStoreEntry>("k")).accountId, kLongAccount);
}

}  // namespace
}  // namespace qv
