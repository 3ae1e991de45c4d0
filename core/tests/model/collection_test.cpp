/*
 * Exercises the item collection from outside: local edits and removals leave change records, and a
 * merge with a second collection standing for the server's copy uses those records, item times and
 * item histories to decide what survives. Small helpers build collections from "id:name" strings
 * and flatten results back to strings, so each expectation reads as a list. Collections built from
 * a vector start without change records, while update and removeId add them, and many cases turn
 * on that difference. Explicit timestamps fix which side is later. The last test runs random
 * sequences of operations against a simple model of the expected state.
 */
#include "quorvane/model/collection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/model/item.hpp"

namespace qv {
namespace {

// Stored long ago, so that an edit or removal made here during the test is always the later change,
// however slowly the test runs.
VaultItem item(const std::string& id, const std::string& name) {
  VaultItem i;
  i.id = id;
  i.name = name;
  i.updated = Timestamp(1);
  return i;
}

// "id:name" per item, in iteration order.
std::vector<std::string> contents(const VaultItemCollection& c) {
  std::vector<std::string> out;
  for (const auto& i : c) out.push_back(i.id + ":" + i.name);
  return out;
}

// Builds a collection whose items count as already synchronized, because the constructor records
// no changes. The id ends at the first colon, so a name may itself contain colons. An entry
// without a colon would become both id and name, since npos + 1 wraps to 0.
VaultItemCollection make(const std::vector<std::string>& entries) {
  std::vector<VaultItem> items;
  for (const auto& e : entries) {
    auto colon = e.find(':');
    items.push_back(item(e.substr(0, colon), e.substr(colon + 1)));
  }
  return VaultItemCollection(std::move(items));
}

// A step applied after the starting collection is built, so unlike the starting items it leaves a
// change record for its id.
struct LocalOp {
  bool remove;
  std::string entry;  // "id:name" to update, or "id" to remove
};

// One row of the merge table: the starting items, the local steps, the server's items, and the
// expected "id:name" list, in which order matters as well as content.
struct MergeCase {
  std::string what;
  std::vector<std::string> local;
  std::vector<LocalOp> ops;
  std::vector<std::string> server;
  std::vector<std::string> expected;
};

// The starting and server items are stamped 1 and the local steps take the default time, so a
// local step is the later change. For example, with "a:A", "b:B" here and only "a:A" on the
// server, "b" disappears if it was untouched but stays as "b:Blocal" if it was edited, because
// only then does it have a change record.
TEST(VaultItemCollection, MergeRules) {
  const std::vector<MergeCase> cases = {
      {"server edit replaces in place",
       {"a:A", "b:B", "c:C"},
       {},
       {"a:A", "b:B2", "c:C"},
       {"a:A", "b:B2", "c:C"}},
      {"item only on the server is appended", {"a:A"}, {}, {"b:B", "a:A"}, {"a:A", "b:B"}},
      {"removed on the server, edited locally, survives",
       {"a:A", "b:B"},
       {{false, "b:Blocal"}},
       {"a:A"},
       {"a:A", "b:Blocal"}},
      {"removed on the server, unchanged locally, goes", {"a:A", "b:B"}, {}, {"a:A"}, {"a:A"}},
      {"removed locally stays removed", {"a:A", "b:B"}, {{true, "b"}}, {"a:A", "b:B"}, {"a:A"}},
      {"removing an unknown id keeps it out", {"a:A"}, {{true, "x"}}, {"a:A", "x:X"}, {"a:A"}},
      {"empty copy empties a collection without changes", {"a:A", "b:B"}, {}, {}, {}},
      {"both edited: the local version wins", {"a:A"}, {{false, "a:Alocal"}}, {"a:Aserver"}, {"a:Alocal"}},
      {"new local item survives an empty copy", {}, {{false, "n:N"}}, {}, {"n:N"}},
      {"order of unchanged items follows local positions",
       {"a:A", "b:B", "c:C"},
       {},
       {"c:C2", "b:B2", "a:A2"},
       {"a:A2", "b:B2", "c:C2"}},
  };
  for (const auto& c : cases) {
    // Both ways of passing the server's collection must give the same result. Everything is
    // rebuilt for each pass, since the merge alters the local side and may consume a moved
    // argument.
    for (bool byMove : {false, true}) {
      VaultItemCollection local = make(c.local);
      for (const auto& op : c.ops) {
        if (op.remove) {
          local.removeId(op.entry);
        } else {
          auto colon = op.entry.find(':');
          local.update(item(op.entry.substr(0, colon), op.entry.substr(colon + 1)));
        }
      }
      std::size_t changesBefore = local.changes().size();
      VaultItemCollection server = make(c.server);
      if (byMove)
        local.merge(std::move(server));
      else
        local.merge(server);
      EXPECT_EQ(contents(local), c.expected) << c.what << (byMove ? " (moved)" : "");
      // Merging neither adds nor drops change records: local changes stay pending until they are
      // cleared separately.
      EXPECT_EQ(local.changes().size(), changesBefore) << c.what;
      // Lookup by id must return the very element met in iteration, not merely an equal one. This
      // catches an index left pointing at old positions after items were replaced, appended or
      // dropped.
      for (const auto& i : local) EXPECT_EQ(local.get(i.id), &i) << c.what;
    }
  }
}

// An id has one change record, placed where it first changed and carrying its latest time. Here
// "a" changes at 100 and again at 300, so the list is a=300, b=200 and is not sorted by time. The
// item likewise keeps its place and takes the time given to update.
TEST(VaultItemCollection, UpdateStampsAndRecordsChanges) {
  VaultItemCollection c;
  c.update(item("a", "A"), Timestamp(100));
  c.update(item("b", "B"), Timestamp(200));
  c.update(item("a", "A2"), Timestamp(300));
  EXPECT_EQ(contents(c), (std::vector<std::string>{"a:A2", "b:B"}));
  EXPECT_EQ(c.get("a")->updated, Timestamp(300));
  std::vector<std::pair<std::string, std::int64_t>> changes;
  for (const auto& e : c.changes()) changes.emplace_back(e.key, e.value.millis());
  EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 300}, {"b", 200}}));
  // The argument refers to the element being removed, inside the collection itself. The change
  // record outlives the item, with the removal time 400 in place of 300, so that a later merge can
  // tell a deletion from an item it has not seen.
  c.remove(*c.get("a"), Timestamp(400));
  EXPECT_EQ(c.get("a"), nullptr);
  EXPECT_EQ(c.changeTime("a"), Timestamp(400));
  EXPECT_EQ(c.size(), 1u);
}

// The time limit is inclusive: clearing up to 200 drops the records at 100 and 200 and keeps the
// one at 300. That last record belongs to "x", which was never in the collection, so removing an
// unknown id is recorded too. Clearing affects records only, and both items remain.
TEST(VaultItemCollection, ClearChanges) {
  VaultItemCollection c;
  c.update(item("a", "A"), Timestamp(100));
  c.update(item("b", "B"), Timestamp(200));
  c.removeId("x", Timestamp(300));
  c.clearChanges(Timestamp(200));
  EXPECT_FALSE(c.changeTime("a"));
  EXPECT_FALSE(c.changeTime("b"));
  EXPECT_EQ(c.changeTime("x"), Timestamp(300));
  EXPECT_TRUE(c.hasChanges());
  c.clearChanges();
  EXPECT_FALSE(c.hasChanges());
  EXPECT_EQ(c.size(), 2u);
}

// A time alone cannot tell what was uploaded when edits share a millisecond. Clearing everything
// up to 100 would also drop the second edit of "b" and the new "c", both stamped 100 and neither
// of them sent. The snapshot must be taken before those edits, and clearing against it removes
// just "a" and "gone".
TEST(VaultItemCollection, ClearingWhatWasSentKeepsEveryChangeMadeAfterTheCopy) {
  // The copy that was uploaded: "a" changed at 100, "gone" deleted at 100, "b" changed at 100.
  VaultItemCollection local;
  local.update(item("a", "A"), Timestamp(100));
  local.update(item("b", "B"), Timestamp(100));
  local.update(item("gone", "G"), Timestamp(50));
  local.removeId("gone", Timestamp(100));
  const SentChanges sent(local);
  // After the copy: "b" edited again within the same millisecond, "c" added, "a" untouched.
  local.update(item("b", "B2"), Timestamp(100));
  local.update(item("c", "C"), Timestamp(100));
  local.clearChangesSentIn(sent);
  std::vector<std::string> kept;
  for (const auto& e : local.changes()) kept.push_back(e.key);
  EXPECT_EQ(kept, (std::vector<std::string>{"b", "c"}));
}

// Both sides start from the same item (fields a=1 and b=1, tag "t", stored at 100); this side changes it
// at 200, the other side at 300, each recording the start as history, as an edit does.
struct TwoSides {
  VaultItem base;
  TwoSides() {
    base = item("x", "X");
    base.fields = {Field(FieldType::Text, "a", "1"), Field(FieldType::Text, "b", "1")};
    base.tags = {"t"};
    base.updated = Timestamp(100);
  }
  // Runs one two-sided edit and returns the number of conflicts reported by the merge. Each
  // callback changes its own copy of the base item, and recordHistory then compares that copy with
  // the base, so it has to run after the callback and before the item is stored.
  std::size_t merge(const std::function<void(VaultItem&)>& mine,
                    const std::function<void(VaultItem&)>& theirs, VaultItem& result) {
    VaultItemCollection local(std::vector<VaultItem>{base});
    VaultItem changed = base;
    mine(changed);
    recordHistory(base, changed, Timestamp(200));
    local.update(changed, Timestamp(200));
    VaultItem other = base;
    theirs(other);
    recordHistory(base, other, Timestamp(300));
    // The other side enters its collection through the constructor, not through update, so its
    // time is set by hand to match its history step at 300.
    other.updated = Timestamp(300);
    const std::size_t conflicts = local.merge(VaultItemCollection(std::vector<VaultItem>{other}));
    // The item is copied out because the pointer refers into the local collection, which ends with
    // this function.
    result = *local.get("x");
    return conflicts;
  }
};

AttachmentInfo file(const char* id) {
  AttachmentInfo info;
  info.id = id;
  info.name = id;
  return info;
}

// Flattens fields, tags and attachments in their stored order, for example "a=1 b=1 #t ". Every
// part ends in a space, so the expected strings need the trailing space as well.
std::string values(const VaultItem& i) {
  std::string out;
  for (const Field& f : i.fields) out += f.name + "=" + f.value + " ";
  for (const std::string& t : i.tags) out += "#" + t + " ";
  for (const AttachmentInfo& a : i.attachments) out += "@" + a.id + " ";
  return out;
}

// The shared base in both histories allows a three-way comparison: a member changed on one side
// takes that side's value, and only differing changes to the same member count as a conflict. For
// tags, the base has "t", this side has only "mine" and the other has "t" and "theirs", so "t"
// goes as removed and both additions stay, the later side's first.
TEST(VaultItemCollection, BothSidesEditsMergeMemberByMember) {
  struct Case {
    const char* what;
    std::function<void(VaultItem&)> mine;
    std::function<void(VaultItem&)> theirs;
    const char* merged;
    std::size_t conflicts;
  };
  const std::vector<Case> cases{
      {"different fields", [](VaultItem& i) { i.fields[0].value = "mine"; },
       [](VaultItem& i) { i.fields[1].value = "theirs"; }, "a=mine b=theirs #t ", 0},
      {"the same field: the later edit wins", [](VaultItem& i) { i.fields[0].value = "mine"; },
       [](VaultItem& i) { i.fields[0].value = "theirs"; }, "a=theirs b=1 #t ", 1},
      {"a field added here, one removed there",
       [](VaultItem& i) { i.fields.push_back(Field(FieldType::Text, "c", "new")); },
       [](VaultItem& i) { i.fields.erase(i.fields.begin()); }, "b=1 c=new #t ", 0},
      {"tags added and removed on both sides", [](VaultItem& i) { i.tags = {"mine"}; },
       [](VaultItem& i) { i.tags.push_back("theirs"); }, "a=1 b=1 #theirs #mine ", 0},
      {"the same change on both sides", [](VaultItem& i) { i.fields[1].value = "same"; },
       [](VaultItem& i) { i.fields[1].value = "same"; }, "a=1 b=same #t ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSides sides;
    VaultItem merged;
    EXPECT_EQ(sides.merge(c.mine, c.theirs, merged), c.conflicts);
    EXPECT_EQ(values(merged), c.merged);
    // The start stays in the history; what lost a conflict is the newest entry.
    ASSERT_FALSE(merged.history.empty());
    if (c.conflicts > 0) {
      // The other side's edit at 300 beats this one at 200, so the losing value "mine" must be
      // found at the front of the history, where the newest entry stands.
      EXPECT_EQ(merged.history.front().fields.at(0).value, "mine");
    }
    // The base version, stamped 100, has to survive the merge because later merges need it as the
    // common starting point.
    EXPECT_TRUE(std::any_of(merged.history.begin(), merged.history.end(),
                            [](const ItemHistoryEntry& e) { return e.updated == Timestamp(100); }));
  }
}

// The same field changed on both sides: the side that changed that field later wins, even when the
// other side's item was edited again afterwards (in another field).
TEST(VaultItemCollection, TheLaterEditOfAFieldWinsNotTheLaterItem) {
  // Field "a" changed here at 200 and there at 150, so "mine" wins although the other item as a
  // whole is newer, at 300. Field "b" changed only there, so "x" is taken without a conflict.
  const TwoSides sides;
  // Here: "a" changed at 200.
  VaultItemCollection local(std::vector<VaultItem>{sides.base});
  VaultItem mine = sides.base;
  mine.fields[0].value = "mine";
  recordHistory(sides.base, mine, Timestamp(200));
  local.update(mine, Timestamp(200));
  // There: "a" changed at 150, then "b" at 300.
  VaultItem first = sides.base;
  first.fields[0].value = "theirs";
  recordHistory(sides.base, first, Timestamp(150));
  first.updated = Timestamp(150);
  VaultItem theirs = first;
  theirs.fields[1].value = "x";
  // The second step compares against the intermediate version, not the base. The history therefore
  // shows "a" already changed at 150; a single step from the base would date both fields at 300
  // and reverse the outcome.
  recordHistory(first, theirs, Timestamp(300));
  theirs.updated = Timestamp(300);

  // Only "a" is a conflict, hence a count of 1.
  EXPECT_EQ(local.merge(VaultItemCollection(std::vector<VaultItem>{theirs})), 1U);
  const VaultItem& merged = *local.get("x");
  EXPECT_EQ(values(merged), "a=mine b=x #t ");
  // The version that lost the field is kept.
  EXPECT_TRUE(std::any_of(merged.history.begin(), merged.history.end(), [](const ItemHistoryEntry& e) {
    return e.fields.at(0).value == "theirs" && e.fields.at(1).value == "x";
  }));
}

// Here "a" changed at 200, then the item was renamed so often that its history forgot the shared
// version; there "a" changed at 205. Every version this side kept holds its "a", so its change is older
// than any it remembers: the other side's later change wins.
TEST(VaultItemCollection, AFieldOlderThanTheWholeHistoryLosesToAKnownChange) {
  const TwoSides sides;
  VaultItem mine = sides.base;
  mine.fields[0].value = "mine";
  recordHistory(sides.base, mine, Timestamp(200));
  mine.updated = Timestamp(200);
  // These renames come on top of the entry recorded at 200, so the history overflows by two: the
  // base version and the first version holding "mine" both drop out. The versions that remain all
  // have a="mine" and show no moment at which it changed.
  for (int i = 1; i <= static_cast<int>(ITEM_HISTORY_ENTRIES_LIMIT) + 1; ++i) {
    VaultItem renamed = mine;
    renamed.name = "rename " + std::to_string(i);
    recordHistory(mine, renamed, Timestamp(300 + i));
    renamed.updated = Timestamp(300 + i);
    mine = renamed;
  }
  VaultItemCollection local(std::vector<VaultItem>{sides.base});
  // This side's item time is later than 300, against 205 on the other side. Comparing whole items
  // would let "mine" win, so the expected "theirs" shows that the field's own age decides.
  local.update(mine, mine.updated);
  VaultItem theirs = sides.base;
  theirs.fields[0].value = "theirs";
  recordHistory(sides.base, theirs, Timestamp(205));
  theirs.updated = Timestamp(205);

  local.merge(VaultItemCollection(std::vector<VaultItem>{theirs}));
  EXPECT_EQ(values(*local.get("x")), "a=theirs b=1 #t ");
}

// Attaching a file records no history, so the two sides share no version to merge against.
TEST(VaultItemCollection, AFileAttachedOnEitherSideOutlivesTheOthersEdit) {
  struct Case {
    const char* what;
    std::function<void(VaultItem&)> mine;
    std::function<void(VaultItem&)> theirs;
    const char* files;
  };
  // The attaching side has no history entry, so the merge cannot tell a file added on one side
  // from a file deleted on the other, and it has to keep the files of both. With f1 attached here
  // at 200 and f2 there at 300, the later side's file comes first: "@f2 @f1 ".
  const std::vector<Case> cases{
      {"attached here, edited there later", [](VaultItem& i) { i.attachments.push_back(file("f1")); },
       [](VaultItem& i) { i.fields[1].value = "theirs"; }, "@f1 "},
      {"edited here, attached there later", [](VaultItem& i) { i.fields[1].value = "mine"; },
       [](VaultItem& i) { i.attachments.push_back(file("f2")); }, "@f2 "},
      {"attached on both sides", [](VaultItem& i) { i.attachments.push_back(file("f1")); },
       [](VaultItem& i) { i.attachments.push_back(file("f2")); }, "@f2 @f1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoSides sides;
    VaultItem merged;
    sides.merge(c.mine, c.theirs, merged);
    std::string files;
    for (const AttachmentInfo& a : merged.attachments) files += "@" + a.id + " ";
    EXPECT_EQ(files, c.files);
  }
}

// A deletion is weighed against the time of the other side's item. An edit at 300 brings the item
// back after a deletion at 200 but not after one at 400.
TEST(VaultItemCollection, AnEditOutlivesADeletionMadeBeforeIt) {
  VaultItem edited = item("x", "X");
  edited.updated = Timestamp(300);
  struct Case {
    std::int64_t deletedAt;
    bool kept;
  };
  for (const Case& c : {Case{200, true}, Case{400, false}}) {
    SCOPED_TRACE(c.deletedAt);
    VaultItemCollection local(std::vector<VaultItem>{item("x", "X")});
    local.removeId("x", Timestamp(c.deletedAt));
    local.merge(VaultItemCollection(std::vector<VaultItem>{edited}));
    EXPECT_EQ(local.get("x") != nullptr, c.kept);
  }
  // An edit here outlives a deletion there.
  VaultItemCollection local(std::vector<VaultItem>{item("x", "X")});
  // The server's copy carries no deletion time, only the absence of the item. The local change
  // record is what keeps the item, even with a time as early as 100.
  local.update(item("x", "X2"), Timestamp(100));
  local.merge(VaultItemCollection(std::vector<VaultItem>{}));
  ASSERT_NE(local.get("x"), nullptr);
  EXPECT_EQ(local.get("x")->name, "X2");
}

// Tags are listed once each, in order of first appearance across the items: "a" gives work and
// mail, and "b" then adds only bank. The result is neither sorted nor grouped by item.
TEST(VaultItemCollection, Tags) {
  VaultItemCollection c = make({"a:A", "b:B", "c:C"});
  VaultItem a = *c.get("a"), b = *c.get("b");
  a.tags = {"work", "mail"};
  b.tags = {"mail", "bank", "work"};
  c.update(a);
  c.update(b);
  EXPECT_EQ(c.tags(), (std::vector<std::string>{"work", "mail", "bank"}));
}

// The serialized form has a fixed member order, which the comparisons of JSON text depend on.
// Changes are written as pairs of id and time rather than as an object, which preserves their
// order, and they include removed ids that have no item.
TEST(VaultItemCollection, RawForm) {
  VaultItemCollection c;
  c.update(item("a", "A"), Timestamp::parse("2024-01-01T00:00:00.000Z"));
  c.removeId("gone", Timestamp::parse("2024-01-02T00:00:00.000Z"));
  Json raw = c.toRaw();
  std::vector<std::string> names;
  for (const auto& [n, v] : raw.asObject()) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"items", "changes", "kind", "version"}));
  EXPECT_EQ(marshal(*raw.find("changes")),
            R"([["a","2024-01-01T00:00:00.000Z"],["gone","2024-01-02T00:00:00.000Z"]])");
  EXPECT_EQ(raw.find("items")->asArray()[0].find("kind")->asString(), "vaultitem");

  auto back = fromJSON<VaultItemCollection>(c.toJSON());
  EXPECT_EQ(back.toJSON(), c.toJSON());
  auto copy = clone(c);
  EXPECT_EQ(copy.changeTime("gone"), c.changeTime("gone"));

  // A document without "changes" reads as having none and is written back with an empty list. The
  // missing version and item times are accepted as well, so the failures below come from the wrong
  // shapes alone.
  auto noChanges =
      fromJSON<VaultItemCollection>(R"({"items":[{"id":"x","name":"X"},{"id":"y","name":"Y"}]})");
  EXPECT_FALSE(noChanges.hasChanges());
  EXPECT_EQ(contents(noChanges), (std::vector<std::string>{"x:X", "y:Y"}));
  EXPECT_EQ(marshal(*noChanges.toRaw().find("changes")), "[]");

  // A change time may be given as a number of milliseconds instead of ISO text.
  auto millis = fromJSON<VaultItemCollection>(R"({"items":[],"changes":[["a",1000]]})");
  EXPECT_EQ(millis.changeTime("a"), Timestamp(1000));

  // In turn: items that are no array, an item that is no object, a change without its time, a
  // change whose id is no string, and changes that are no array. Each must throw instead of being
  // skipped, since a silently lost change record could let a merge undo a local edit.
  for (const char* bad :
       {R"({"items":{}})", R"({"items":[5]})", R"({"items":[],"changes":[["a"]]})",
        R"({"items":[],"changes":[[1,"2024-01-01T00:00:00.000Z"]]})", R"({"items":[],"changes":{}})"})
    EXPECT_THROW((void)fromJSON<VaultItemCollection>(bad), Err) << bad;
}

// Edits on either side of a copy must not show on the other, both after copy construction and
// after assignment. Lookups are checked along with contents, because an id index copied without
// being rebuilt could still lead to the source's items.
TEST(VaultItemCollection, CopiesAreIndependent) {
  VaultItemCollection original = make({"a:A", "b:B"});
  VaultItemCollection copy = original;
  copy.update(item("a", "changed"));
  copy.removeId("b");
  EXPECT_EQ(contents(original), (std::vector<std::string>{"a:A", "b:B"}));
  EXPECT_EQ(original.get("a")->name, "A");
  EXPECT_NE(original.get("b"), nullptr);
  VaultItemCollection assigned;
  assigned = original;
  original.removeId("a");
  EXPECT_EQ(assigned.get("a")->name, "A");
  VaultItemCollection moved = std::move(assigned);
  EXPECT_EQ(moved.get("b")->name, "B");
}

// Copies the views into strings for comparison and gives an absent result its own marker. An empty
// list means that nothing was stored since the stamp, whereas absence means the collection cannot
// tell, and a caller must not confuse the two.
std::vector<std::string> viewed(const std::optional<std::vector<std::string_view>>& ids) {
  return ids ? std::vector<std::string>(ids->begin(), ids->end()) : std::vector<std::string>{"(unknown)"};
}

TEST(VaultItemCollection, KnowsWhichItemsWereStoredSinceAStamp) {
  VaultItemCollection c = make({"a:A", "b:B"});
  const std::uint64_t start = c.contentStamp();
  EXPECT_EQ(viewed(c.storedSince(start)), std::vector<std::string>{});
  c.update(item("b", "B2"));
  const std::uint64_t afterB = c.contentStamp();
  c.store(item("c", "C"));
  c.update(item("b", "B3"));
  // Stores are listed in order with repeats, so "b" appears twice. Both update and store count,
  // although the collection was built with "b" already in it.
  EXPECT_EQ(viewed(c.storedSince(start)), (std::vector<std::string>{"b", "c", "b"}));
  EXPECT_EQ(viewed(c.storedSince(afterB)), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(viewed(c.storedSince(12345)), std::vector<std::string>{"(unknown)"});

  // Copies and moves start their own history; the moved-from one too.
  const std::uint64_t history = c.historyId();
  VaultItemCollection copy = c;
  EXPECT_NE(copy.historyId(), history);
  // A copy has the same content stamp but a different history id. Equal stamps therefore do not
  // show that two collections can answer for each other's past; the history id has to be compared
  // too.
  EXPECT_EQ(copy.contentStamp(), c.contentStamp());
  EXPECT_EQ(viewed(copy.storedSince(start)), std::vector<std::string>{"(unknown)"});
  EXPECT_EQ(c.historyId(), history);
  VaultItemCollection moved = std::move(c);
  EXPECT_NE(moved.historyId(), history);
  EXPECT_EQ(viewed(moved.storedSince(start)), std::vector<std::string>{"(unknown)"});

  // Any other change forgets what came before it.
  const std::uint64_t beforeRemove = moved.contentStamp();
  // On its own this update would be listed as "a". The removal after it cannot be expressed as a
  // stored item, so the whole answer becomes unknown instead of a misleading partial list.
  moved.update(item("a", "A2"));
  moved.removeId("c");
  EXPECT_EQ(viewed(moved.storedSince(beforeRemove)), std::vector<std::string>{"(unknown)"});
  const std::uint64_t beforeMerge = moved.contentStamp();
  moved.merge(make({"a:A"}));
  EXPECT_EQ(viewed(moved.storedSince(beforeMerge)), std::vector<std::string>{"(unknown)"});

  // Only the later ones of many changes are kept.
  const std::uint64_t longAgo = moved.contentStamp();
  // The record of stores is bounded, and 100 of them push out the start of the range, although
  // only one id is involved.
  for (int i = 0; i < 100; ++i) moved.update(item("a", std::to_string(i)));
  EXPECT_EQ(viewed(moved.storedSince(longAgo)), std::vector<std::string>{"(unknown)"});
}

// Random interleavings of local edits, removals, merges of server copies and partial clearing never
// lose the local state of an id that has a change record, and every other id follows the server.
TEST(VaultItemCollection, MergeNeverLosesLocalChanges) {
  // The fixed seed makes the sequence repeatable, so the round and id in a failure message point
  // to the same state on the next run.
  std::mt19937 rng(20240611);
  const std::vector<std::string> ids = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // Gives an index from 0 to n - 1. The argument must be at least 1, since 0 - 1 wraps around in
  // an unsigned type.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int round = 0; round < 300; ++round) {
    VaultItemCollection local;
    std::map<std::string, std::optional<std::string>> localState;  // per changed id: name, or removed
    // Advances by one for each local change, so local times are distinct, start at 1 and lie far
    // before the current time used for the server's items.
    std::int64_t clock = 1;
    int steps = 5 + static_cast<int>(pick(20));
    for (int step = 0; step < steps; ++step) {
      std::string id = ids[pick(ids.size())];
      switch (pick(4)) {
        case 0: {
          std::string name = "local-" + std::to_string(round) + "-" + std::to_string(step);
          local.update(item(id, name), Timestamp(clock++));
          localState[id] = name;
          break;
        }
        case 1:
          local.removeId(id, Timestamp(clock++));
          localState[id] = std::nullopt;
          break;
        case 2: {
          std::vector<VaultItem> serverItems;
          std::map<std::string, std::string> server;
          for (const auto& sid : ids) {
            // About a third of the ids are left out of each server copy, which stands for items
            // deleted or unknown there.
            if (pick(3) == 0) continue;
            std::string name = "server-" + std::to_string(step) + sid;
            serverItems.push_back(item(sid, name));
            serverItems.back().updated = Timestamp::now();
            server[sid] = name;
          }
          // The server's order must have no effect on which versions survive.
          std::shuffle(serverItems.begin(), serverItems.end(), rng);
          local.merge(VaultItemCollection(std::move(serverItems)));
          // The server's items are newer than every local change here (stamped now): a local version
          // that differs loses to it but stays as the newest history entry, and a local deletion gives
          // way to the server's later version.
          for (const auto& sid : ids) {
            const VaultItem* got = local.get(sid);
            if (local.changeTime(sid)) {
              // The lookup throws if the collection holds a change record that the model does not
              // know, so it also checks that the two agree on which ids have changed.
              const auto& expected = localState.at(sid);
              const bool onServer = server.contains(sid);
              // A changed id is present if it was edited here or exists on the server. It is
              // absent only when it was deleted here and is missing there too.
              ASSERT_EQ(got != nullptr, expected.has_value() || onServer)
                  << "round " << round << " id " << sid;
              if (got && expected) {
                const bool kept = got->name == *expected ||
                                  (!got->history.empty() && got->history.front().name == *expected);
                ASSERT_TRUE(kept) << "round " << round << " id " << sid << ": " << *expected << " lost";
              }
              // The model takes over what the merge left, because the change record stays and the
              // next merge will start from this version. Without this step, the next check would
              // look for a name that has already been moved into the history.
              localState[sid] = got ? std::optional<std::string>(got->name) : std::nullopt;
            } else {
              // Without a change record the server decides alone: the item exists exactly when the
              // server has it, under the server's name.
              auto it = server.find(sid);
              ASSERT_EQ(got != nullptr, it != server.end()) << "round " << round << " id " << sid;
              if (got) {
                ASSERT_EQ(got->name, it->second) << "round " << round;
              }
            }
          }
          break;
        }
        default: {
          // The limit runs from 0, which clears nothing, to the time of the latest local change,
          // which clears everything.
          Timestamp before(static_cast<std::int64_t>(pick(static_cast<std::size_t>(clock))));
          local.clearChanges(before);
          // Ids whose record was cleared leave the model, so the next merge expects them to follow
          // the server. Erasing returns the next iterator, which keeps the loop valid.
          for (auto it = localState.begin(); it != localState.end();)
            it = local.changeTime(it->first) ? std::next(it) : localState.erase(it);
          break;
        }
      }
      // Checked after every step, so that reading and writing back is also tried on states with
      // merged histories, deletions and partly cleared changes.
      ASSERT_EQ(fromJSON<VaultItemCollection>(local.toJSON()).toJSON(), local.toJSON());
    }
  }
}

}  // namespace
}  // namespace qv
