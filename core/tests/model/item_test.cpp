/*
 * Tests the life of a vault item: creation, the raw JSON form and back, expiry dates, history
 * entries and the template table. The raw form and history tests start from sampleItem, whose
 * update time is fixed so that expected values can be written out or compared. Reading is checked
 * from both sides, with text the model wrote itself and with hand-written JSON holding unknown or
 * malformed members. Two tests change process-wide state, the time zone and the translation hook,
 * and each puts it back before it ends.
 */
#include "quorvane/model/item.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/translate.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using qv::test::expectErr;
using qv::test::memberNames;


// Runs the test body with a time zone that switches to summer time on the last Sunday of March.
class ScopedTimeZone {
 public:
  // The old value is copied into a string first, because setenv may invalidate the pointer that
  // getenv returned. old_ stays empty when TZ was not set at all.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // The C library keeps its own parsed copy of the zone, so a changed TZ is only sure to take
    // effect after tzset.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was unset must be removed again, since an empty TZ is not the same as none.
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The password sits at field index 1, which the audit results and the history cases refer to. The
// update time has a non-zero millisecond part, so a round trip that dropped it would show.
VaultItem sampleItem() {
  VaultItem item = createVaultItem("Bank", {Field(FieldType::Username, "User", "jane"),
                                            Field(FieldType::Password, "Password", "pw")},
                                   {"money"}, "bank");
  item.updated = Timestamp::parse("2024-01-02T03:04:05.678Z");
  item.updatedBy = "account-1";
  return item;
}

TEST(VaultItem, RawFormMemberOrderAndRoundTrip) {
  VaultItem item = sampleItem();
  item.favorited = {"account-1"};
  AttachmentInfo info;
  info.id = "att";
  info.vault = "vault";
  info.name = "a.txt";
  info.size = 3;
  info.type = "text/plain";
  info.key = SecretBytes{1, 2, 3};
  item.attachments.push_back(info);
  item.auditResults = {{AuditType::WeakPassword, 1}, {AuditType::ExpiredItem, -1}};
  item.lastAudited = Timestamp::parse("2024-01-03T00:00:00.000Z");
  item.expiresAfter = 30;
  // The entry is a snapshot of the item at this point. Its raw form, checked below, has no id,
  // icon or attachments.
  item.history.emplace_back(item, Timestamp::parse("2024-01-04T00:00:00.000Z"));

  Json raw = item.toRaw();
  // Comparing vectors fixes the order of the members as well as their presence.
  EXPECT_EQ(memberNames(raw),
            (std::vector<std::string>{"id", "name", "icon", "fields", "tags", "updated", "updatedBy", "favorited",
                                      "attachments", "auditResults", "lastAudited", "expiresAfter", "history", "kind",
                                      "version"}));
  EXPECT_EQ(marshal(*raw.find("auditResults")),
            R"([{"type":"weak_password","fieldIndex":1},{"type":"expired_item","fieldIndex":-1}])");
  EXPECT_EQ(memberNames(raw.find("history")->asArray()[0]),
            (std::vector<std::string>{"created", "updatedBy", "updated", "name", "fields", "tags", "kind", "version"}));

  auto back = fromJSON<VaultItem>(item.toJSON());
  // The second text is made purely from what was parsed, so a member lost on reading shows up as a
  // difference.
  EXPECT_EQ(back.toJSON(), item.toJSON());
  EXPECT_EQ(back.history[0].created, Timestamp::parse("2024-01-04T00:00:00.000Z"));
  EXPECT_EQ(back.history[0].updated, item.updated);
  ASSERT_EQ(back.attachments.size(), 1u);
  EXPECT_TRUE(back.attachments[0].key == (SecretBytes{1, 2, 3}));
}

TEST(VaultItem, AbsentOptionalMembersAreLeftOut) {
  VaultItem item = createVaultItem("x");
  Json raw = item.toRaw();
  for (const char* member : {"icon", "lastAudited", "expiresAfter"}) EXPECT_EQ(raw.find(member), nullptr) << member;
}

TEST(VaultItem, UnknownAuditTypesAreDroppedOnReading) {
  // The unknown finding comes first, which shows that reading goes on after dropping it. The
  // remaining entry keeps its fieldIndex 2.
  auto item = fromJSON<VaultItem>(
      R"({"id":"a","auditResults":[{"type":"future_finding","fieldIndex":0},{"type":"reused_password","fieldIndex":2}]})");
  ASSERT_EQ(item.auditResults.size(), 1u);
  EXPECT_EQ(item.auditResults[0], (AuditResult{AuditType::ReusedPassword, 2}));
  // Tolerance ends at unknown types: a fractional index on a known type, or an entry that is no
  // object, fails the whole read.
  EXPECT_THROW((void)fromJSON<VaultItem>(R"({"id":"a","auditResults":[{"type":"weak_password","fieldIndex":0.5}]})"),
               Err);
  EXPECT_THROW((void)fromJSON<VaultItem>(R"({"id":"a","auditResults":[5]})"), Err);
}

TEST(VaultItem, FieldsWithoutTypeAreGuessedInsideItems) {
  // The field carries a masked flag but no type. It is read as a password, and the flag is not
  // written back.
  auto item = fromJSON<VaultItem>(R"({"id":"a","fields":[{"name":"Secret","value":"x","masked":true}]})");
  ASSERT_EQ(item.fields.size(), 1u);
  EXPECT_EQ(item.fields[0].type, "password");
  EXPECT_EQ(item.toJSON().find("masked"), std::string::npos);
}

TEST(VaultItem, ExpiresAtCountsCalendarDaysInLocalTime) {
  // The rule is spelled out in POSIX form, so the test does not depend on an installed time zone
  // database. Summer time starts on 2024-03-31, inside the 30 days counted below.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  VaultItem item;
  item.updated = Timestamp::parse("2024-03-20T09:00:00.250Z");  // 10:00 local, winter time
  EXPECT_FALSE(item.expiresAt().has_value());
  // Zero means no expiry, just like an absent value.
  item.expiresAfter = 0;
  EXPECT_FALSE(item.expiresAt().has_value());
  item.expiresAfter = 30;
  // 2024-04-19 10:00 local is summer time: 08:00 UTC, one hour less than 30 × 24 hours.
  ASSERT_TRUE(item.expiresAt().has_value());
  EXPECT_EQ(item.expiresAt()->toISOString(), "2024-04-19T08:00:00.250Z");
  // Negative values count backwards. Both dates lie in winter time, so the UTC hour stays at
  // 09:00.
  item.expiresAfter = -1;
  EXPECT_EQ(item.expiresAt()->toISOString(), "2024-03-19T09:00:00.250Z");
  // This many days is about 7.8e20 milliseconds, beyond a 64-bit count, and must give no date
  // instead of a wrapped one.
  item.expiresAfter = 9'000'000'000'000LL;
  EXPECT_FALSE(item.expiresAt().has_value());
}

TEST(VaultItem, CreateVaultItem) {
  VaultItem unnamed = createVaultItem();
  EXPECT_EQ(unnamed.name, "Unnamed");
  EXPECT_FALSE(unnamed.icon.has_value());
  EXPECT_TRUE(unnamed.fields.empty());
  EXPECT_EQ(unnamed.id.size(), 36u);
  // The default name replaces a missing argument, not an empty one.
  EXPECT_EQ(createVaultItem("").name, "");
  std::set<std::string> ids;
  // The set swallows duplicates, so a size of 50 means that no id was repeated.
  for (int i = 0; i < 50; ++i) ids.insert(createVaultItem().id);
  EXPECT_EQ(ids.size(), 50u);
}

// One edit to an item and whether recordHistory must add an entry for it. The change is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct HistoryCase {
  std::string what;
  void (*change)(VaultItem&);
  bool records;
};

TEST(ItemHistory, OnlyNameTagsAndFieldsRecordAnEntry) {
  const std::vector<HistoryCase> cases = {
      {"rename", [](VaultItem& i) { i.name = "Renamed"; }, true},
      {"tag added", [](VaultItem& i) { i.tags.push_back("new"); }, true},
      {"tags reordered", [](VaultItem& i) { i.tags = {"b", "a"}; }, true},
      {"field value", [](VaultItem& i) { i.fields[1].value = "new"; }, true},
      {"field type only", [](VaultItem& i) { i.fields[1].type = "text"; }, true},
      {"field removed", [](VaultItem& i) { i.fields.pop_back(); }, true},
      {"expiry", [](VaultItem& i) { i.expiresAfter = 30; }, false},
      {"icon", [](VaultItem& i) { i.icon = "web"; }, false},
      {"audit results", [](VaultItem& i) { i.auditResults = {{AuditType::WeakPassword, 1}}; }, false},
      {"attachments", [](VaultItem& i) { i.attachments.emplace_back(); }, false},
  };
  for (const auto& c : cases) {
    VaultItem current = sampleItem();
    current.tags = {"a", "b"};
    // With one entry already present, a recorded change gives two entries and an ignored one
    // leaves one.
    current.history.emplace_back(current);
    VaultItem next = current;
    c.change(next);
    // Emptying the history of the new version shows that recordHistory takes the earlier entries
    // from current and not from next.
    next.history.clear();
    recordHistory(current, next, Timestamp(1000));
    if (c.records) {
      ASSERT_EQ(next.history.size(), 2u) << c.what;
      // The newest entry is at the front and holds the state before the change.
      EXPECT_EQ(next.history[0].name, current.name) << c.what;
      EXPECT_EQ(next.history[0].fields, current.fields) << c.what;
      EXPECT_EQ(next.history[0].updated, current.updated) << c.what;
      EXPECT_EQ(next.history[0].updatedBy, current.updatedBy) << c.what;
      EXPECT_EQ(next.history[0].created, Timestamp(1000)) << c.what;
    } else {
      EXPECT_EQ(next.history.size(), 1u) << c.what;
    }
  }
}

TEST(ItemHistory, KeepsTheTenMostRecentEntries) {
  VaultItem item = sampleItem();
  // Each round stores the name from before the rename: round 1 stores "Bank", round 11 stores
  // "v10". That makes eleven entries for ten places.
  for (int i = 1; i <= 11; ++i) {
    VaultItem next = item;
    next.name = "v" + std::to_string(i);
    recordHistory(item, next, Timestamp(i));
    item = std::move(next);
  }
  ASSERT_EQ(item.history.size(), ITEM_HISTORY_ENTRIES_LIMIT);
  EXPECT_EQ(item.history.front().name, "v10");
  EXPECT_EQ(item.history.back().name, "v1");  // the original "Bank" entry was dropped
}

TEST(ItemTemplates, TableAndTranslatedFieldNames) {
  const auto& templates = ITEM_TEMPLATES();
  ASSERT_EQ(templates.size(), 10u);
  EXPECT_EQ(templates[0].label, "Website / App");
  std::vector<std::string> icons;
  for (const auto& t : templates) icons.emplace_back(t.icon);
  EXPECT_EQ(icons, (std::vector<std::string>{"web", "desktop", "credit", "bank", "wifi", "passport", "note", "totp",
                                             "attachment", "custom"}));
  // Index 8 is the "attachment" template, the single one with the flag set.
  for (std::size_t i = 0; i < templates.size(); ++i) EXPECT_EQ(templates[i].attachment, i == 8) << i;

  // The table was fetched before the hook was set, so the prefixed names below show that
  // translation happens when fields() is called.
  setTranslationHook([](std::string_view s) { return "de:" + std::string(s); });
  auto fields = templates[2].fields();
  // The hook is cleared ahead of the assertions, because a failing ASSERT leaves the test at once
  // and would keep the hook for later tests.
  setTranslationHook({});
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].name, "de:Card Number");
  EXPECT_EQ(fields[0].type, "credit");
  EXPECT_EQ(fields[2].type, "month");
  EXPECT_EQ(fields[4].type, "pin");
  EXPECT_EQ(fields[4].value, "");
  EXPECT_EQ(templates[5].fields()[3].type, "date");
  EXPECT_TRUE(templates[9].fields().empty());
}

}  // namespace
}  // namespace qv
