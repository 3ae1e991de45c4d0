// The client state record: defaults, the stored form of last-use times, and the host index.

#include <gtest/gtest.h>

#include "quorvane/app_state.hpp"
#include "quorvane/item.hpp"
#include "quorvane/util.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// Checks what the client state writes to its raw form and what it restores from it, then how the
// host index is built and queried. A new state serialises with full default settings, while the
// session is left out when there is none and errors are left out even when present. The index
// takes items, hashes the hosts of their URL fields under a salt it creates on first use, and
// answers matchHost with the number of matching items.
TEST(AppState, DefaultsAreLoggedOutAndLocked) {
  AppState state;
  EXPECT_TRUE(state.locked());
  EXPECT_FALSE(state.loggedIn());
  EXPECT_EQ(state.storageKey(), "appstate_app-state");
  const Json raw = state.toRaw();
  // Compares the marshalled text, so the order of the members counts as well as their values.
  EXPECT_EQ(marshal(*raw.find("settings")),
            R"({"autoLock":true,"autoLockDelay":5,"syncInterval":1,"recentLimit":7,"theme":"auto","favicons":true,)"
            R"("extensionBadge":true,"unmaskFieldsOnHover":true,"kind":"settings","version":"4.0.0"})");
  EXPECT_EQ(raw.find("session"), nullptr);
  EXPECT_EQ(raw.find("_errors"), nullptr);
  EXPECT_EQ(marshal(*raw.find("lastUsed")), "[]");
}

// Inserts b before a, so sorting by key or by time would swap the pairs; both the stored array and
// the map read back must start with b. The error added to the state must not survive the round
// trip.
TEST(AppState, LastUseTimesAreStoredAsPairsInOrder) {
  AppState state;
  state.lastUsed.set("b", Timestamp(2000));
  state.lastUsed.set("a", Timestamp(1000));
  state.errors.push_back(Err(ErrorCode::FAILED_CONNECTION));
  const Json raw = state.toRaw();
  EXPECT_EQ(marshal(*raw.find("lastUsed")), R"([["b","1970-01-01T00:00:02.000Z"],["a","1970-01-01T00:00:01.000Z"]])");
  AppState read = fromRaw<AppState>(raw);
  ASSERT_EQ(read.lastUsed.size(), 2u);
  EXPECT_EQ(read.lastUsed.begin()->key, "b");
  EXPECT_EQ(*read.lastUsed.find("a"), Timestamp(1000));
  EXPECT_TRUE(read.errors.empty());
  // A pair without its time is rejected as an encoding error, not filled with a default.
  test::expectErr(ErrorCode::ENCODING_ERROR, [] { (void)fromJSON<AppState>(R"({"lastUsed":[["a"]]})"); });
}

// Gives each item a username that looks like a host. If the index read fields of other types, the
// match counts in the test below would rise.
VaultItem itemWithUrls(std::vector<std::string> urls) {
  VaultItem item;
  item.id = uuid();
  for (auto& url : urls) item.fields.emplace_back(FieldType::Url, "URL", std::move(url));
  item.fields.emplace_back(FieldType::Username, "User", "example.org");  // not a URL field
  return item;
}

TEST(Index, HashesTheHostsOfUrlFieldsAndKeepsItsSalt) {
  VaultItemCollection items(std::vector<VaultItem>{
      itemWithUrls({"https://Example.org:8443/login"}),
      itemWithUrls({"example.org"}),  // no scheme: the whole value is the host
      itemWithUrls({"mailto:someone@example.org", ""}),  // no usable host: no entry
      itemWithUrls({"https://example.org/", "https://other.example.org"}),
  });
  Index index;
  EXPECT_EQ(index.matchHost("example.org"), 0u);  // never built
  index.fromItems({&items});
  ASSERT_EQ(index.hashParams.salt.size(), 16u);
  EXPECT_EQ(index.hashParams.iterations, 1);
  // Four items give three entries: the third has no usable host, and the two hosts of the fourth
  // share one entry.
  EXPECT_EQ(index.items.size(), 3u);
  // The second and fourth items match. The first does not, because its port is part of the host.
  EXPECT_EQ(index.matchHost("example.org"), 2u);
  // The stored URL has a capital E, so this also shows that the host is lower-cased before
  // hashing.
  EXPECT_EQ(index.matchHost("example.org:8443"), 1u);
  EXPECT_EQ(index.matchHost("other.example.org"), 1u);
  EXPECT_EQ(index.matchHost("nowhere.org"), 0u);

  // Copied before the rebuild, because fromItems works on the same index object. The rebuild
  // replaces the entries (three become one) but must keep this salt.
  const Bytes salt = index.hashParams.salt;
  VaultItemCollection fewer(std::vector<VaultItem>{itemWithUrls({"https://example.org"})});
  index.fromItems({&fewer});
  EXPECT_EQ(index.hashParams.salt, salt);
  EXPECT_EQ(index.items.size(), 1u);
  // The stored index carries only hashes.
  const std::string text = index.toJSON();
  EXPECT_EQ(text.find("example"), std::string::npos);
}

}  // namespace
}  // namespace qv
