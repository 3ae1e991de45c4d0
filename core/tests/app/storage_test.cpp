// Local storage: keys, reading in place, listing with queries, and the stores that keep nothing on disk.

#include <gtest/gtest.h>

#include <memory>

#include "quorvane/app/storage.hpp"
#include "quorvane/containers/key_store.hpp"
#include "store_contract.hpp"
#include "test_support.hpp"

namespace qv::test {

// Runs one contract against a store made by the fixture, then checks the query filter and the void
// store on their own. Entries go in through save, which files them by kind and id, and come back
// by id, in place or as a filtered list. Storage calls are asynchronous, so runSync drives each
// one to its end before the next begins. The contract tests reach the store only through the
// Storage interface, so another store needs just a StoreCase to be held to them.
TEST_P(StoreTest, SavesUnderKindAndIdAndReadsInPlace) {
  runSync(store->save(entry("k1", "acc", 1000)));
  KeyStoreEntry read = runSync(store->get<KeyStoreEntry>("k1"));
  EXPECT_EQ(read.accountId, "acc");
  EXPECT_EQ(read.storageKey(), "keystoreentry_k1");

  // Saving under an id already in use replaces the record, so the account read back is the new
  // one.
  runSync(store->save(entry("k1", "changed", 1000)));
  KeyStoreEntry inPlace;
  runSync(store->get(inPlace, "k1"));
  EXPECT_EQ(inPlace.accountId, "changed");

  // Removal takes the record, not an id: inPlace was filled by the read above, so it carries the
  // id that names what to delete.
  runSync(store->remove(inPlace));
  expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(store->get<KeyStoreEntry>("k1")); });
}

// Four saves leave three records, since b is saved twice. The ids, times and accounts are chosen
// so that insertion order (b, a, c), time order (a, c, b) and id order (a, b, c) all differ, and a
// list in the wrong order cannot pass by chance.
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
  // The offset counts after sorting: descending by time gives b, c, a, and skipping one leaves c,
  // a. Skipping in insertion order would also drop b, but the sort direction would still show in
  // the result.
  byTime.offset = 1;
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(byTime))), (std::vector<std::string>{"c", "a"}));

  // A query without an op tests for equality; accountId is looked up in the raw form of the
  // record.
  StorageListOptions onlyX;
  onlyX.query = unmarshal(R"({"path":"accountId","value":"x"})");
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(onlyX))), (std::vector<std::string>{"b", "c"}));
  // The limit applies while filtering, before sorting.
  onlyX.limit = 1;
  // Filtering meets b (3000) first and stops at the limit of one, so sorting has only b left.
  // Sorting before limiting would give c (2000).
  onlyX.orderBy = "created";
  EXPECT_EQ(ids(runSync(store->list<KeyStoreEntry>(onlyX))), (std::vector<std::string>{"b"}));
  // Only a has an account other than x, so the count is 1.
  EXPECT_EQ(runSync(store->count<KeyStoreEntry>(unmarshal(R"({"op":"ne","path":"accountId","value":"x"})"))), 1u);

  runSync(store->clear());
  EXPECT_EQ(runSync(store->count<KeyStoreEntry>()), 0u);
}

// The factory ignores the directory because this store needs no files. The last argument turns the
// case name into the test's suffix, which googletest requires to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         ::testing::Values(StoreCase{"Memory", [](const std::filesystem::path&) -> std::unique_ptr<Storage> {
                                             return std::make_unique<MemoryStorage>();
                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs each query against one raw record. The cases fix the less obvious rules: a missing op means
// eq, dots in a path descend into nested objects, comparison is case-sensitive, regex sees the
// number 5 as the text "5", and an empty "or" matches nothing.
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
  // An unclosed group cannot be compiled as a pattern, and the failure names the pattern instead
  // of counting as no match.
  expectFailure([&] { (void)filterByQuery(raw, unmarshal(R"({"op":"regex","path":"name","value":"("})")); },
                      "Invalid pattern in query: (");
}

// Saving succeeds but drops the record, so a later get fails with NOT_FOUND, while list and count
// report an empty store without an error.
TEST(VoidStorage, KeepsNothing) {
  VoidStorage store;
  runSync(store.save(entry("k", "a", 1)));
  expectErr(ErrorCode::NOT_FOUND, [&] { (void)runSync(store.get<KeyStoreEntry>("k")); });
  EXPECT_TRUE(runSync(store.list<KeyStoreEntry>()).empty());
  EXPECT_EQ(runSync(store.count<KeyStoreEntry>()), 0u);
}

}  // namespace qv::test
