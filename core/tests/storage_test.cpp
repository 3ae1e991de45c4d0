// Local storage: keys, reading in place, listing with queries, the SQLite store's durability and mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "quorvane/key_store.hpp"
#include "quorvane/sqlite_store.hpp"
#include "quorvane/storage.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// Builds a record from the three fields these tests look at and leaves the others at their
// defaults. The time is in milliseconds.
KeyStoreEntry entry(std::string id, std::string account, std::int64_t createdMillis) {
  KeyStoreEntry e;
  e.id = std::move(id);
  e.accountId = std::move(account);
  e.created = Timestamp(createdMillis);
  return e;
}

// Reduces a listing to its ids, so that one comparison checks both which entries came back and in
// what order.
std::vector<std::string> ids(const std::vector<KeyStoreEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.id);
  return out;
}

// One store to run the shared tests against. The name becomes the suffix of each test's name, and
// make receives the path of a temporary directory.
struct StoreCase {
  const char* name;
  std::function<std::unique_ptr<Storage>(const std::filesystem::path&)> make;
};

class StoreTest : public ::testing::TestWithParam<StoreCase> {
 protected:
  // Must stay above store: members are built in declaration order and the initialiser of store
  // reads dir.path(). Destruction runs the other way round, so the store goes first.
  test::TempDir dir;
  std::unique_ptr<Storage> store = GetParam().make(dir.path());
};

TEST_P(StoreTest, SavesUnderKindAndIdAndReadsInPlace) {
  runSync(store->save(entry("k1", "acc", 1000)));
  KeyStoreEntry read = runSync(store->get<KeyStoreEntry>("k1"));
  EXPECT_EQ(read.accountId, "acc");
  EXPECT_EQ(read.storageKey(), "keystoreentry_k1");

  // The id is the same as before, so this replaces the first record instead of adding a second
  // one.
  runSync(store->save(entry("k1", "changed", 1000)));
  KeyStoreEntry inPlace;
  runSync(store->get(inPlace, "k1"));
  EXPECT_EQ(inPlace.accountId, "changed");

  runSync(store->remove(inPlace));
  // A removed entry is reported by an exception with NOT_FOUND, not by an empty record.
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(store->get<KeyStoreEntry>("k1")); });
}

// The times are chosen so that the possible orders differ: insertion gives b, a, c, sorting by id
// would give a, b, c, and sorting by time gives a, c, b.
TEST_P(StoreTest, ListsInInsertionOrderWithQueryLimitSortAndOffset) {
  runSync(store->save(entry("b", "x", 3000)));
  runSync(store->save(entry("a", "y", 1000)));
  runSync(store->save(entry("c", "x", 2000)));
  runSync(store->save(entry("b", "x", 3000)));  // replacing keeps the place

  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>())), (std::vector<std::string>{"b", "a", "c"}));
  StorageListOptions byTime;
  byTime.orderBy = "created";
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(byTime))), (std::vector<std::string>{"a", "c", "b"}));
  // Descending order is b (3000), c (2000), a (1000). The offset of 1 counts in the sorted list,
  // so it drops b and leaves c, a.
  byTime.orderByDirection = "desc";
  byTime.offset = 1;
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(byTime))), (std::vector<std::string>{"c", "a"}));

  StorageListOptions onlyX;
  // A query without "op" tests for equality, which b and c meet.
  onlyX.query = unmarshal(R"({"path":"accountId","value":"x"})");
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(onlyX))), (std::vector<std::string>{"b", "c"}));
  // The limit applies while filtering, before sorting.
  onlyX.limit = 1;
  onlyX.orderBy = "created";
  // Filtering in insertion order meets b first and stops there. Sorting before limiting would have
  // given c, whose time of 2000 is earlier than 3000.
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(onlyX))), (std::vector<std::string>{"b"}));
  EXPECT_EQ(runSync(store->count<KeyStoreEntry>(unmarshal(R"({"op":"ne","path":"accountId","value":"x"})"))), 1u);

  runSync(store->clear());
  EXPECT_EQ(runSync(store->count<KeyStoreEntry>()), 0u);
}

// Runs every StoreTest case once per store, so both must behave alike. The last argument names the
// runs; the test framework needs these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         ::testing::Values(StoreCase{"Memory", [](const std::filesystem::path&) -> std::unique_ptr<Storage> {
                                             return std::make_unique<MemoryStorage>();
                                           }},
                                           StoreCase{"Sqlite", [](const std::filesystem::path& dir) -> std::unique_ptr<Storage> {
                                             // Nothing here creates "sub", so the store has to
                                             // make the missing parent directory itself.
                                             return std::make_unique<SqliteStore>(dir / "sub" / "quorvane.db");
                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FilterByQuery, Operators) {
  const Json raw = unmarshal(R"({"name":"Alpha","n":5,"zero":0,"tags":{"main":"work"},"flag":true})");
  struct Case {
    const char* query;
    bool expected;
  };
  // A dotted path walks into nested objects, text comparison respects case, and a pattern is
  // matched against the text form of a number, so 5 matches ^5$. An "or" without branches has
  // nothing that could be true.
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
  // The lone parenthesis is not a valid regular expression. That must surface as a failure quoting
  // the pattern, not as a record that simply doesn't match.
  test::expectFailure([&] { (void)filterByQuery(raw, unmarshal(R"({"op":"regex","path":"name","value":"("})")); },
                      "Invalid pattern in query: (");
}

// Saving succeeds but drops the entry, so a later get fails just as for an unknown id, while list
// and count report an empty store.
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
    // The inner block ends this store's life before the file is opened again, so the entry read
    // below can only come from disk.
    SqliteStore store(file);
    runSync(store.save(entry("k", "acc", 1)));
  }
  SqliteStore reopened(file);
  EXPECT_EQ(runSync(reopened.get<KeyStoreEntry>("k")).accountId, "acc");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that stat also puts into st_mode. What remains must be read
  // and write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  test::expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(reopened.get<KeyStoreEntry>("other")); });
}

TEST(SqliteStore, AFileThatCannotBeOpenedIsAClearFailure) {
  test::TempDir dir;
  // A regular file stands where the database's parent directory would have to be, so neither the
  // directory nor the database can be created.
  test::writeFile(dir.path() / "blocker", "x");
  EXPECT_THROW(SqliteStore(dir.path() / "blocker" / "quorvane.db"), Failure);
}

}  // namespace
}  // namespace qv
