// The direct reader and writer of item collections against the generic record path: the same records
// (or the same failure) from the same text, and byte-identical text from the same records.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/collection.hpp"

namespace qv {
namespace {

// What a read gives: the generic text of the records read, or the failure code.
std::string outcome(const std::function<void(VaultItemCollection&)>& read) {
  VaultItemCollection c;
  try {
    read(c);
  } catch (const Err& e) {
    return "failure " + e.codeText() + ": " + e.message();
  }
  return c.Serializable::toJSON();
}

std::string genericRead(const std::string& text) {
  return outcome([&](VaultItemCollection& c) { c.Serializable::fromJSON(text); });
}
std::string fastRead(const std::string& text) {
  return outcome([&](VaultItemCollection& c) { c.fromJSON(text); });
}
std::string genericReadBytes(const Bytes& bytes) {
  return outcome([&](VaultItemCollection& c) { c.Serializable::fromBytes(bytes); });
}
std::string fastReadBytes(const Bytes& bytes) {
  return outcome([&](VaultItemCollection& c) { c.fromBytes(bytes); });
}
// A plaintext taken over by the reader, with or without the spare capacity that decryption leaves.
std::string plaintextRead(const Bytes& bytes, bool spare) {
  return outcome([&](VaultItemCollection& c) {
    SecretBytes plaintext(bytes.size() + (spare ? VaultItemCollection::kReadPadding : 0));
    if (spare) plaintext.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), plaintext.data());
    c.fromPlaintext(std::move(plaintext));
  });
}

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Random raw collections: mostly the common form, with every kind of unusual member mixed in.
class RawGenerator {
 public:
  explicit RawGenerator(unsigned seed) : rng_(seed) {}

  // A collection of up to 5 items, or of `count` items.
  std::string collectionText(int count = -1) {
    JsonObject root;
    Json::Array items;
    int n = count < 0 ? pick(6) : count;
    for (int i = 0; i < n; ++i) items.push_back(item());
    if (rare()) items.push_back(Json(5));  // an item that is no object
    if (rare()) root.append("items", Json());
    else root.append("items", Json(std::move(items)));
    Json::Array changes;
    for (int i = 0, m = pick(3); i < m; ++i) changes.push_back(Json(Json::Array{Json(text()), timestamp()}));
    if (rare()) changes.push_back(Json(Json::Array{Json(1), Json()}));
    root.append("changes", Json(std::move(changes)));
    if (rare()) root.append("extra", Json(text()));
    root.append("kind", Json("vaultitemcollection"));
    addVersion(root);
    return marshal(Json(std::move(root)));
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool rare() { return pick(40) == 0; }
  bool sometimes() { return pick(4) == 0; }

  std::string text() {
    static const char* pieces[] = {"a",  "Zed", " ",       "\xC3\xBC", "\xF0\x9F\x98\x80", "\"", "\\",
                                   "\n", "\x01", "\xE2\x80\xA8", "/",  "<>",              "0",  "\x7F"};
    std::string s;
    for (int i = 0, n = pick(8); i < n; ++i) s += pieces[pick(static_cast<int>(std::size(pieces)))];
    return s;
  }

  Json timestamp() {
    switch (pick(12)) {
      case 0: return Json();
      case 1: return Json(1.7e12 + pick(1000));
      case 2: return Json("not a date");
      case 3: return Json("2024-02-30");
      default: return Json(Timestamp(1'700'000'000'000LL + pick(1'000'000'000)).toISOString());
    }
  }

  // Usually "4.0.0"; sometimes older, missing, newer or of the wrong type.
  void addVersion(JsonObject& o) {
    if (!rare()) {
      o.append("version", Json("4.0.0"));
      return;
    }
    switch (pick(5)) {
      case 0: o.append("version", Json("3.1.0")); break;
      case 1: o.append("version", Json("3.0.14")); break;
      case 2: break;
      case 3: o.append("version", Json("9.0.0")); break;
      default: o.append("version", Json(4)); break;
    }
  }

  // A text member, now and then null or of the wrong type.
  Json textValue() {
    if (rare()) return pick(2) ? Json() : Json(7);
    return Json(text());
  }

  Json textList() {
    Json::Array list;
    for (int i = 0, n = pick(3); i < n; ++i) list.push_back(Json(text()));
    if (rare()) list.push_back(Json(false));
    return Json(std::move(list));
  }

  Json field() {
    static const char* types[] = {"username", "password", "url", "email", "note", "totp", "text", "custom", ""};
    JsonObject f;
    if (!rare()) f.append("type", pick(30) == 0 ? Json(3) : Json(types[pick(9)]));
    if (!rare()) f.append("name", textValue());
    if (!rare()) f.append("value", textValue());
    if (rare()) f.append("masked", Json(pick(2) == 0));
    if (rare()) f.append("unknownMember", Json(text()));
    f.append("kind", Json("field"));
    addVersion(f);
    if (rare()) return Json("not a field");
    return Json(std::move(f));
  }

  Json fields() {
    Json::Array list;
    for (int i = 0, n = pick(5); i < n; ++i) list.push_back(field());
    return Json(std::move(list));
  }

  Json attachment() {
    JsonObject a;
    a.append("id", Json(text()));
    a.append("vault", Json("v1"));
    a.append("name", Json(text()));
    a.append("size", Json(pick(5000)));
    a.append("type", Json("text/plain"));
    a.append("key", Json(rare() ? "%%%not base64" : "AAECAwQFBgcICQoLDA0ODw"));
    a.append("kind", Json("attachmentinfo"));
    addVersion(a);
    return Json(std::move(a));
  }

  Json auditResult() {
    static const char* types[] = {"weak_password", "reused_password", "compromised_password", "expired_item",
                                  "future_finding"};
    JsonObject r;
    r.append("type", Json(types[pick(5)]));
    r.append("fieldIndex", rare() ? Json(0.5) : Json(pick(4) - 1));
    return Json(std::move(r));
  }

  Json historyEntry() {
    JsonObject h;
    h.append("created", timestamp());
    h.append("updatedBy", textValue());
    h.append("updated", timestamp());
    h.append("name", textValue());
    h.append("fields", fields());
    h.append("tags", textList());
    h.append("kind", Json("itemhistoryentry"));
    addVersion(h);
    return Json(std::move(h));
  }

  Json item() {
    JsonObject o;
    o.append("id", rare() ? Json(12) : Json("id-" + std::to_string(pick(8)) + text()));
    o.append("name", textValue());
    if (sometimes()) o.append("icon", rare() ? Json() : Json(text()));
    o.append("fields", rare() ? Json("fields") : fields());
    o.append("tags", textList());
    o.append("updated", timestamp());
    o.append("updatedBy", textValue());
    o.append("favorited", textList());
    Json::Array attachments;
    if (sometimes()) attachments.push_back(attachment());
    o.append("attachments", Json(std::move(attachments)));
    Json::Array audit;
    if (sometimes())
      for (int i = 0, n = pick(3); i < n; ++i) audit.push_back(auditResult());
    o.append("auditResults", Json(std::move(audit)));
    if (sometimes()) o.append("lastAudited", timestamp());
    if (sometimes()) o.append("expiresAfter", rare() ? Json(1.5) : (pick(3) == 0 ? Json() : Json(pick(400))));
    Json::Array history;
    if (sometimes())
      for (int i = 0, n = pick(3); i < n; ++i) history.push_back(historyEntry());
    o.append("history", Json(std::move(history)));
    if (rare()) o.append("futureMember", Json(Json::Array{Json(1), Json(text())}));
    if (rare()) o.append("name", Json());  // a null member (replaces the name in place)
    o.append("kind", Json("vaultitem"));
    addVersion(o);
    return Json(std::move(o));
  }

  std::mt19937 rng_;
};

TEST(CollectionFastPath, ReadsGeneratedCollectionsLikeTheGenericReader) {
  int failures = 0;
  for (unsigned seed = 1; seed <= 600; ++seed) {
    RawGenerator gen(seed);
    std::string text = gen.collectionText();
    std::string expected = genericRead(text);
    if (expected.starts_with("failure")) ++failures;
    ASSERT_EQ(fastRead(text), expected) << "seed " << seed << "\n" << text;
    ASSERT_EQ(fastReadBytes(bytesOf(text)), genericReadBytes(bytesOf(text))) << "seed " << seed;
    ASSERT_EQ(plaintextRead(bytesOf(text), seed % 2 == 0), genericReadBytes(bytesOf(text))) << "seed " << seed;
  }
  // The generator must exercise both outcomes for the comparison to mean anything.
  EXPECT_GT(failures, 10);
  EXPECT_LT(failures, 400);
}

TEST(CollectionFastPath, WritesGeneratedCollectionsLikeTheGenericWriter) {
  for (unsigned seed = 1; seed <= 600; ++seed) {
    RawGenerator gen(seed);
    VaultItemCollection c;
    try {
      c.Serializable::fromJSON(gen.collectionText());
    } catch (const Err&) {
      continue;
    }
    ASSERT_EQ(c.toJSON(), c.Serializable::toJSON()) << "seed " << seed;
    Bytes bytes = c.toBytes();
    SecretBytes secret = c.toSecretBytes();
    ASSERT_EQ(std::string(bytes.begin(), bytes.end()), c.Serializable::toJSON());
    ASSERT_EQ(std::string(secret.begin(), secret.end()), c.Serializable::toJSON());
  }
}

TEST(CollectionFastPath, WritesRecordsBuiltInMemoryLikeTheGenericWriter) {
  VaultItemCollection c;
  VaultItem a = createVaultItem("Bank \"main\"\n", {Field(FieldType::Password, "PIN", "12\\34")}, {"t\x01"});
  a.icon = "credit";
  a.expiresAfter = -3;
  a.lastAudited = Timestamp();  // present but invalid: written as null
  a.auditResults = {{AuditType::ReusedPassword, 0}};
  AttachmentInfo att;
  att.id = "att";
  att.size = 12.5;
  att.key = SecretBytes({1, 2, 3});
  a.attachments.push_back(att);
  a.history.emplace_back(a, Timestamp());
  a.favorited = {"acc"};
  c.update(a, Timestamp(1'700'000'000'000LL));
  VaultItem b = createVaultItem(std::string());
  b.updated = Timestamp();
  c.update(std::move(b), Timestamp(-62'198'755'200'000LL));  // a year before 0: the extended ISO form
  c.removeId("gone\xFF", Timestamp());
  EXPECT_EQ(c.toJSON(), c.Serializable::toJSON());
  EXPECT_EQ(VaultItemCollection().toJSON(), VaultItemCollection().Serializable::toJSON());
}

TEST(CollectionFastPath, ReadsUnusualDocumentsLikeTheGenericReader) {
  const std::string item =
      R"({"id":"x","name":"n","fields":[],"tags":[],"updated":null,"updatedBy":"","favorited":[],)"
      R"("attachments":[],"auditResults":[],"history":[],"kind":"vaultitem","version":"4.0.0"})";
  const std::vector<std::string> texts = {
      "",
      "   ",
      "[]",
      "null",
      "{}",
      R"({"items":null,"changes":null,"version":"4.0.0"})",
      R"({"items":{},"version":"4.0.0"})",
      R"({"items":[],"changes":{},"version":"4.0.0"})",
      R"({"items":[],"changes":[["a"]],"version":"4.0.0"})",
      R"({"items":[],"changes":[["a",1700000000000],["a",null],["b","2024-01-01"]],"version":"4.0.0"})",
      // Repeated keys: the last value counts, at the place of the first.
      R"({"items":[],"items":[)" + item + R"(],"version":"4.0.0"})",
      R"({"items":[)" + item + R"(],"version":"3.0.14","version":"4.0.0"})",
      R"({"items":[{"id":"x","name":"a","name":"b","updated":null,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"x","updated":null,"fields":[{"type":"url","type":"","value":"https://a.b","version":"4.0.0"}],"version":"4.0.0"}],"version":"4.0.0"})",
      // Two items with one id: the second replaces the first in its place.
      R"({"items":[)" + item + "," + item + R"(],"version":"4.0.0"})",
      // Escaped member names read as their plain names.
      R"({"\u0069tems":[{"\u0069d":"y","updated":null,"version":"4.0.0"}],"version":"4.0.0"})",
      // Integers beyond 64 bits and numbers beyond a double.
      R"({"items":[{"id":"y","updated":null,"expiresAfter":123456789012345678901234567890,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":1e400,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":-1.5e3,"expiresAfter":7.0,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":null,"version":"4.0.0"}],"version":"4.0.0"} trailing)",
      R"({"items":[{"id":"y","updated":null,"version":"4.0.0"}],"version":"4.0.0")",
      R"({"items":[{"id":"y","updated":null,"lastAudited":true,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":null,"icon":5,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":null,"history":[{"created":null,"updated":null,"fields":[{"name":"Password","value":"x","version":"4.0.0"}],"version":"4.0.0"}],"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":null,"history":[{"created":null,"updated":null,"tags":[1],"version":"4.0.0"}],"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":null,"fields":[{"name":"Secret","value":"x","masked":true,"version":"4.0.0"}],"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"id":"y","updated":null,"fields":[{"type":"note","value":"x","version":"5.0.0"}],"version":"4.0.0"}],"name":1,"version":"4.0.0"})",
      R"({"items":[{"fields":[{"type":"note","version":"5.0.0"}],"name":1,"updated":null,"version":"4.0.0"}],"version":"4.0.0"})",
      R"({"items":[{"name":1,"fields":[{"type":"note","version":"5.0.0"}],"updated":null,"version":"4.0.0"}],"version":"4.0.0"})",
  };
  for (const auto& text : texts) {
    EXPECT_EQ(fastRead(text), genericRead(text)) << text;
    EXPECT_EQ(fastReadBytes(bytesOf(text)), genericReadBytes(bytesOf(text))) << text;
    for (bool spare : {false, true}) EXPECT_EQ(plaintextRead(bytesOf(text), spare), genericReadBytes(bytesOf(text))) << text;
  }
}

TEST(CollectionFastPath, ReadsBytesThatAreNotPlainUtf8LikeTheGenericReader) {
  // The generic byte reader drops a byte-order mark and turns invalid sequences into U+FFFD; the direct
  // reader must end up with the same records.
  const std::string head = R"({"items":[{"id":"a)";
  const std::string tail = R"(","updated":null,"version":"4.0.0"}],"version":"4.0.0"})";
  const std::vector<std::string> middles = {
      "plain", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF",
  };
  for (const auto& middle : middles) {
    for (const std::string& prefix : {std::string(), std::string("\xEF\xBB\xBF")}) {
      Bytes bytes = bytesOf(prefix + head + middle + tail);
      std::string expected = genericReadBytes(bytes);
      EXPECT_FALSE(expected.starts_with("failure")) << expected;
      EXPECT_EQ(fastReadBytes(bytes), expected) << middle;
    }
  }
  // As text (not bytes), invalid UTF-8 is a failure in both readers.
  std::string text = head + "\xFF" + tail;
  EXPECT_EQ(fastRead(text), genericRead(text));
  EXPECT_TRUE(fastRead(text).starts_with("failure"));
}

// Large collections are read and written by two threads; the result (and the first failure, in list
// order) must be what one thread gives. Generated collections of 3000 items take the writer's split;
// plain ones of 40,000 items the reader's.
TEST(CollectionFastPath, LargeCollectionsSplitAcrossThreadsMatchTheGenericPath) {
  for (unsigned seed : {7u, 8u, 9u}) {
    RawGenerator gen(seed);
    std::string text = gen.collectionText(3000);
    std::string expected = genericRead(text);
    ASSERT_EQ(fastRead(text), expected) << "seed " << seed;
    ASSERT_EQ(plaintextRead(bytesOf(text), true), genericReadBytes(bytesOf(text))) << "seed " << seed;
    if (expected.starts_with("failure")) continue;
    VaultItemCollection c;
    c.fromJSON(text);
    JsonWriter first, second;
    c.writeJSONParts(first, second);
    EXPECT_FALSE(second.view().empty());
    EXPECT_EQ(std::string(first.view()) + std::string(second.view()), c.Serializable::toJSON());
  }

  // Items that fail in the first part, in the second, or in both: the earliest failure is reported.
  const std::string good = R"({"id":"g","updated":null,"version":"4.0.0"})";
  const std::string early = R"({"id":"e","fields":"f","updated":null,"version":"4.0.0"})";
  const std::string late = "7";
  struct Case {
    std::size_t earlyAt, lateAt;  // positions of the failing items (past the end: none)
  };
  constexpr std::size_t n = 40000;  // enough for the reader's two threads
  const Case cases[] = {{10, n + 1}, {n + 1, n - 100}, {100, n - 5}, {n + 1, n + 1}};
  for (const auto& k : cases) {
    std::string text = R"({"items":[)";
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) text += ',';
      if (i == k.earlyAt) text += early;
      else if (i == k.lateAt) text += late;
      else text += R"({"id":")" + std::to_string(i) + good.substr(8);
    }
    text += R"(],"version":"4.0.0"})";
    std::string expected = genericRead(text);
    EXPECT_EQ(expected.starts_with("failure"), k.earlyAt < n || k.lateAt < n) << expected;
    EXPECT_EQ(fastRead(text), expected) << k.earlyAt << " " << k.lateAt;
    EXPECT_EQ(plaintextRead(bytesOf(text), true), genericReadBytes(bytesOf(text)));
  }
  // The two failing items fail differently, so the cases above tell which one was reported.
  EXPECT_NE(genericRead(R"({"items":[)" + early + R"(],"version":"4.0.0"})"),
            genericRead(R"({"items":[)" + late + R"(],"version":"4.0.0"})"));
}

// Times are written by the collection writer itself; every form must be the one toISOString gives.
TEST(CollectionFastPath, WritesTimesLikeTheGenericWriter) {
  const std::int64_t times[] = {
      0, 1, -1, 999, -86'400'000, 951'782'400'000 /* 2000-02-29 */, 1'709'164'800'000 /* 2024-02-29 */,
      4'107'542'400'000 /* 2100-02-28 */, 253'402'300'799'999 /* 9999-12-31T23:59:59.999 */,
      253'402'300'800'000 /* year 10000 */, -62'167'219'200'000 /* year 0 */, -62'167'219'200'001,
      8'640'000'000'000'000, -8'640'000'000'000'000};
  VaultItemCollection c;
  int i = 0;
  for (std::int64_t t : times) {
    VaultItem item = createVaultItem("t" + std::to_string(i++));
    item.lastAudited = Timestamp(t);
    c.update(std::move(item), Timestamp(t));
  }
  EXPECT_EQ(c.toJSON(), c.Serializable::toJSON());
}

TEST(CollectionFastPath, ReadingReplacesPreviousContents) {
  VaultItemCollection c;
  c.update(createVaultItem("old"), Timestamp(1));
  std::string text = R"({"items":[{"id":"n","name":"new","updated":null,"version":"4.0.0"}],"version":"4.0.0"})";
  c.fromJSON(text);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c.get("n")->name, "new");
  EXPECT_FALSE(c.hasChanges());
}

}  // namespace
}  // namespace qv
