// The client state record: defaults, the stored form of last-use times, and the host index.

#include <gtest/gtest.h>

#include <random>

#include "quorvane/app/app_state.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/util.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/model/item.hpp"
#include "memory_key_protector.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

// The settings are compared as one exact text, so a changed default or a renamed member fails
// here. Stored states depend on both.
TEST(AppState, DefaultsAreLoggedOutAndLocked) {
  AppState state;
  EXPECT_TRUE(state.locked());
  EXPECT_FALSE(state.loggedIn());
  EXPECT_EQ(state.storageKey(), "appstate_app-state");
  const Json raw = state.toRaw();
  EXPECT_EQ(marshal(*raw.find("settings")),
            R"({"autoLock":true,"autoLockDelay":5,"syncInterval":1,"recentLimit":7,"theme":"auto","favicons":true,)"
            R"("extensionBadge":true,"unmaskFieldsOnHover":true,"kind":"settings","version":"4.0.0"})");
  // An unset session and an empty error list are left out of the raw form altogether, while an
  // empty lastUsed is still written, as an empty array.
  EXPECT_EQ(raw.find("session"), nullptr);
  EXPECT_EQ(raw.find("_errors"), nullptr);
  EXPECT_EQ(marshal(*raw.find("lastUsed")), "[]");
}

TEST(AppState, LastUseTimesAreStoredAsPairsInOrder) {
  AppState state;
  // Set as "b" then "a", so ascending order by key or by time would give a different result than
  // the insertion order expected below.
  state.lastUsed.set("b", Timestamp(2000));
  state.lastUsed.set("a", Timestamp(1000));
  state.errors.push_back(Err(ErrorCode::FAILED_CONNECTION));
  const Json raw = state.toRaw();
  // A Timestamp counts milliseconds from 1970, so 2000 is written as 00:00:02.000Z.
  EXPECT_EQ(marshal(*raw.find("lastUsed")), R"([["b","1970-01-01T00:00:02.000Z"],["a","1970-01-01T00:00:01.000Z"]])");
  AppState read = fromRaw<AppState>(raw);
  ASSERT_EQ(read.lastUsed.size(), 2u);
  EXPECT_EQ(read.lastUsed.begin()->key, "b");
  EXPECT_EQ(*read.lastUsed.find("a"), Timestamp(1000));
  // The error pushed above does not come back: errors belong to the running state and do not
  // survive a round trip.
  EXPECT_TRUE(read.errors.empty());
  // A pair with a key but no time fails the whole read instead of being skipped.
  test::expectErr(ErrorCode::ENCODING_ERROR, [] { (void)fromJSON<AppState>(R"({"lastUsed":[["a"]]})"); });
}

// Each item gets its own id, so items with equal addresses still count separately. The user name
// looks like a host on purpose: an index that took hosts from other field types would count too
// many matches.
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
  // Four items give three entries, because the item with only a mailto address and an empty value
  // adds none.
  EXPECT_EQ(index.items.size(), 3u);
  // matchHost returns the number of matching items. The second and fourth items match here; the
  // first is listed only under its host with the port, in lower case although its URL has a
  // capital.
  EXPECT_EQ(index.matchHost("example.org"), 2u);
  EXPECT_EQ(index.matchHost("example.org:8443"), 1u);
  EXPECT_EQ(index.matchHost("other.example.org"), 1u);
  EXPECT_EQ(index.matchHost("nowhere.org"), 0u);

  // A copy, since the next build works on the same index object. Keeping the salt is what lets
  // hashes from separate builds be compared.
  const Bytes salt = index.hashParams.salt;
  VaultItemCollection fewer(std::vector<VaultItem>{itemWithUrls({"https://example.org"})});
  index.fromItems({&fewer});
  EXPECT_EQ(index.hashParams.salt, salt);
  // A build replaces the earlier entries and does not add to them: three become one.
  EXPECT_EQ(index.items.size(), 1u);
  // The stored index carries only hashes.
  const std::string text = index.toJSON();
  EXPECT_EQ(text.find("example"), std::string::npos);
}

// An index kept up to date across edits, new items, removals, merges, copies and reads of its stored
// form holds exactly what a fresh build from the same items holds.
TEST(Index, KeptUpToDateItEqualsAFreshBuild) {
  // The fixed seed gives the same draws on every run, so a failing step can be reached again.
  std::mt19937 random(7);
  // The pool has one host under two paths, one without a scheme, one with a port and two values
  // without a usable host, so edits also add, double and remove an item's last host.
  const std::vector<std::string> urls = {"https://a.example.org", "b.example.org", "mailto:x@example.org",
                                         "https://c.example.org:8443/x", "", "https://a.example.org/other"};
  auto someUrls = [&] {
    std::vector<std::string> out;
    // Draws zero, one or two addresses, possibly the same one twice.
    for (std::size_t n = random() % 3; n > 0; --n) out.push_back(urls[random() % urls.size()]);
    return out;
  };
  std::vector<VaultItemCollection> vaults(2);
  for (auto& vault : vaults)
    for (int i = 0; i < 20; ++i) vault.update(itemWithUrls(someUrls()));
  // The vault must not be empty, as the remainder by its size would be undefined; both callers
  // check this. The id is returned as a copy, so it stays valid while the vault changes.
  auto anyId = [&](const VaultItemCollection& vault) {
    auto it = vault.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % vault.size()));
    return it->id;
  };

  Index index;
  for (int step = 0; step < 600; ++step) {
    VaultItemCollection& vault = vaults[random() % 2];
    // The ranges below are shares of 100. A branch whose size check fails falls through to the
    // next one that fits: an edit on an empty vault becomes an insertion, and a removal from a
    // vault of one item becomes a copy.
    const unsigned op = random() % 100;
    if (op < 60 && vault.size() > 0) {
      VaultItem edited = itemWithUrls(someUrls());
      // Taking over an existing id makes this a change of that item, with new addresses, and not a
      // new item.
      edited.id = anyId(vault);
      if (op % 2 == 0) vault.update(std::move(edited));
      else vault.store(std::move(edited));
    } else if (op < 75) {
      vault.update(itemWithUrls(someUrls()));
    } else if (op < 82 && vault.size() > 1) {
      vault.removeId(anyId(vault));
    } else if (op < 86) {
      VaultItemCollection copy = vault;
      vault = copy;
    } else if (op < 90) {
      VaultItemCollection moved = std::move(vault);
      // The vault is filled again at once, because a moved-from collection may not be relied on to
      // hold anything.
      vault = std::move(moved);
    } else if (op < 94) {
      vault.merge(VaultItemCollection(vault));
    } else if (op < 97) {
      // The next build then starts from what the stored text carries, without anything the old
      // object held beside it.
      Index read;
      read.fromJSON(index.toJSON());
      index = read;
    } else {
      continue;  // several changes before the next build
    }
    // A quarter of the remaining steps also go without a build, so a build often has to take in
    // several changes at once.
    if (random() % 4 == 0) continue;
    index.fromItems({&vaults[0], &vaults[1]});
    Index fresh;
    // Has to be set before the build: with a different salt the same hosts give different hashes
    // and the texts could not be equal.
    fresh.hashParams.salt = index.hashParams.salt;
    fresh.fromItems({&vaults[0], &vaults[1]});
    ASSERT_EQ(index.toJSON(), fresh.toJSON()) << "step " << step;
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

Session sessionWithKey() {
  Session session;
  session.id = "s1";
  session.account = "acc";
  // Known bytes, so that the tests can look for their base64 form in the written text.
  session.key = SecretBytes(Bytes(32, 0x5a));
  return session;
}

TEST(AppState, SessionKeyIsStoredSealedAndReadBack) {
  auto protector = std::make_shared<test::MemoryKeyProtector>();
  AppState state;
  state.keyProtector = protector;
  state.session = sessionWithKey();
  const std::string text = state.toJSON();
  EXPECT_EQ(text.find(bytesToBase64(Bytes(32, 0x5a))), std::string::npos);
  const Json stored = unmarshal(text);
  const Json* sessionRaw = stored.find("session");
  ASSERT_NE(sessionRaw, nullptr);
  EXPECT_EQ(sessionRaw->find("key"), nullptr);
  EXPECT_EQ(marshal(*sessionRaw->find("protectedKey")->find("protector")), R"("memory")");

  AppState read;
  // Set before fromJSON, because the sealed key is opened during the read: without the right
  // protector the session is already gone when the call returns.
  read.keyProtector = protector;
  read.fromJSON(text);
  ASSERT_TRUE(read.session && read.session->key);
  EXPECT_TRUE(*read.session->key == SecretBytes(Bytes(32, 0x5a)));

  // Another machine's key cannot open it: the session is dropped, the rest of the state kept.
  AppState elsewhere;
  // Each MemoryKeyProtector holds its own key, so a second instance plays the other machine.
  elsewhere.keyProtector = std::make_shared<test::MemoryKeyProtector>();
  elsewhere.fromJSON(text);
  EXPECT_FALSE(elsewhere.session.has_value());
  EXPECT_EQ(elsewhere.id, "app-state");
}

TEST(AppState, APlainSessionKeyIsReadAndSealedOnTheNextWrite) {
  AppState plain;
  plain.session = sessionWithKey();
  const std::string older = plain.toJSON();  // no protector: the key in plain
  ASSERT_NE(plain.toRaw().find("session")->find("key"), nullptr);

  AppState read;
  // Reading accepts a plain key even with a protector set; the next toRaw then writes only the
  // sealed form.
  read.keyProtector = std::make_shared<test::MemoryKeyProtector>();
  read.fromJSON(older);
  ASSERT_TRUE(read.session && read.session->key);
  const Json rewritten = read.toRaw();
  EXPECT_EQ(rewritten.find("session")->find("key"), nullptr);
  EXPECT_NE(rewritten.find("session")->find("protectedKey"), nullptr);
}

// The state's text as its save writes it: straight into a writer, the vaults' data encoded piece by piece.
std::string streamed(const AppState& state) {
  JsonWriter out;
  state.writeJSON(out);
  return out.str();
}

TEST(AppState, TheStreamedTextIsTheCanonicalText) {
  AppState state;
  state.session = sessionWithKey();
  state.lastUsed.set("a", Timestamp(1000));
  // Data lengths around the encoder's piece size (12,288 bytes), and a vault without data.
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{12287},
                             std::size_t{12288}, std::size_t{12289}, std::size_t{40000}}) {
    // 12,288 is divisible by three, so a full piece ends without base64 padding and the next can
    // follow directly. 12,287 and 12,289 leave two bytes and one byte over, which covers both
    // kinds of padding.
    Vault vault;
    vault.id = uuid();
    // The quotation marks make the writer escape the name.
    vault.name = "Vault \"" + std::to_string(length) + "\"";
    vault.encryptedData = getCryptoProvider().randomBytes(length);
    state.vaults.push_back(std::move(vault));
  }
  state.vaults.emplace_back();
  VaultItemCollection items(
      std::vector<VaultItem>{itemWithUrls({"https://example.org", "https://a.example.org"}),
                             itemWithUrls({"example.org"}), itemWithUrls({})});
  state.index.fromItems({&items});
  // Compared before a protector is set, since only then are two writes of one state equal to the
  // byte.
  EXPECT_EQ(streamed(state), state.toJSON());
  EXPECT_EQ(streamed(AppState()), AppState().toJSON());

  // With a protector the sealed key differs on every write (fresh nonce); everything else is the same,
  // and the key reads back.
  state.keyProtector = std::make_shared<test::MemoryKeyProtector>();
  const std::string text = streamed(state);
  EXPECT_EQ(text.find(bytesToBase64(Bytes(32, 0x5a))), std::string::npos);
  auto withoutSealedData = [](const std::string& json) {
    Json raw = unmarshal(json);
    // Only the sealed bytes are taken out; the other members of protectedKey are still compared.
    raw.find("session")->find("protectedKey")->asObject().erase("data");
    return marshal(raw);
  };
  EXPECT_EQ(withoutSealedData(text), withoutSealedData(state.toJSON()));
  AppState read;
  read.keyProtector = state.keyProtector;
  read.fromJSON(text);
  ASSERT_TRUE(read.session && read.session->key);
  EXPECT_TRUE(*read.session->key == SecretBytes(Bytes(32, 0x5a)));
  ASSERT_EQ(read.vaults.size(), state.vaults.size());
  // Vault 6 is the one with 40,000 bytes: three full pieces (36,864 bytes) and a rest of 3,136.
  EXPECT_EQ(read.vaults[6].encryptedData, state.vaults[6].encryptedData);
}

}  // namespace
}  // namespace qv
