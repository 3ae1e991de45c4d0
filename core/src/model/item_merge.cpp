#include "item_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::detail {
namespace {

// A field's identity within an item: its name and how many fields of that name come before it.
using FieldKey = std::pair<std::string, std::size_t>;

std::vector<std::pair<FieldKey, const Field*>> keyed(const std::vector<Field>& fields) {
  std::map<std::string, std::size_t> seen;
  std::vector<std::pair<FieldKey, const Field*>> out;
  out.reserve(fields.size());
  for (const Field& field : fields) out.emplace_back(FieldKey{field.name, seen[field.name]++}, &field);
  return out;
}

const Field* find(const std::vector<std::pair<FieldKey, const Field*>>& fields, const FieldKey& key) {
  for (const auto& [k, field] : fields)
    if (k == key) return field;
  return nullptr;
}

// One member's merged value (absent: not there). A side that kept the base's value takes the other's;
// two different changes are a conflict, which the side that made its change later wins (`mineLater`
// is asked only then).
template <class T, class Later>
const T* pick(const T* base, bool hasBase, const T* mine, const T* theirs, const Later& mineLater,
              std::size_t& conflicts) {
  auto same = [](const T* a, const T* b) { return a == nullptr || b == nullptr ? a == b : *a == *b; };
  if (same(mine, theirs)) return mine;
  if (hasBase && same(mine, base)) return theirs;
  if (hasBase && same(theirs, base)) return mine;
  ++conflicts;
  return mineLater() ? mine : theirs;
}

// An item's versions, newest first: the item itself, then its history.
std::vector<ItemHistoryEntry> versions(const VaultItem& item) {
  std::vector<ItemHistoryEntry> all{ItemHistoryEntry(item)};
  all.insert(all.end(), item.history.begin(), item.history.end());
  return all;
}

// When a side gave a member the value it has now: the `updated` of the oldest of its versions, after the
// base, that already held that value. When every version it kept holds that value, the change is older
// than what the side remembers, and counts as older than any known change.
template <class Same>
std::int64_t changedAt(const std::vector<ItemHistoryEntry>& side, std::int64_t after, const Same& same) {
  std::int64_t at = side.front().updated.millis();
  for (const ItemHistoryEntry& version : side) {
    if (version.updated.millis() <= after || !same(version)) return at;
    at = version.updated.millis();
  }
  return std::numeric_limits<std::int64_t>::min();
}

// The newest version both histories hold (matched by its `updated` and name), counting each item itself
// as its own newest version.
std::optional<ItemHistoryEntry> commonBase(const std::vector<ItemHistoryEntry>& ours,
                                           const std::vector<ItemHistoryEntry>& others) {
  for (const ItemHistoryEntry& entry : ours) {
    for (const ItemHistoryEntry& other : others) {
      if (entry.updated.valid() && entry.updated.millis() == other.updated.millis() &&
          entry.name == other.name && entry.fields == other.fields && entry.tags == other.tags)
        return entry;
    }
  }
  return std::nullopt;
}

}  // namespace

std::size_t mergeItem(const VaultItem& mine, const VaultItem& theirs, VaultItem& merged) {
  const std::vector<ItemHistoryEntry> ourVersions = versions(mine);
  const std::vector<ItemHistoryEntry> theirVersions = versions(theirs);
  const std::optional<ItemHistoryEntry> base = commonBase(ourVersions, theirVersions);
  const bool hasBase = base.has_value();
  const std::int64_t after = hasBase ? base->updated.millis() : std::numeric_limits<std::int64_t>::min();
  const bool mineLater = mine.updated.millis() >= theirs.updated.millis();
  const VaultItem& later = mineLater ? mine : theirs;
  const VaultItem& earlier = mineLater ? theirs : mine;
  std::size_t conflicts = 0;
  // Which side changed a member last: by when each side set the value it has now, and by the items'
  // dates when both did so at the same time.
  auto laterChange = [&](const auto& sameAsOurs, const auto& sameAsTheirs) {
    const std::int64_t ours = changedAt(ourVersions, after, sameAsOurs);
    const std::int64_t others = changedAt(theirVersions, after, sameAsTheirs);
    return ours != others ? ours > others : mineLater;
  };

  merged = later;
  const std::string* name = pick(
      hasBase ? &base->name : nullptr, hasBase, &mine.name, &theirs.name,
      [&] {
        return laterChange([&](const ItemHistoryEntry& v) { return v.name == mine.name; },
                           [&](const ItemHistoryEntry& v) { return v.name == theirs.name; });
      },
      conflicts);
  merged.name = *name;

  // Fields: in the later side's order, then the earlier side's own, each merged on its own.
  const std::vector<Field> noFields;
  const auto baseFields = keyed(hasBase ? base->fields : noFields);
  const auto mineFields = keyed(mine.fields);
  const auto theirFields = keyed(theirs.fields);
  std::vector<FieldKey> order;
  for (const auto& [key, field] : keyed(later.fields)) order.push_back(key);
  for (const auto& [key, field] : keyed(earlier.fields))
    if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
  merged.fields.clear();
  for (const FieldKey& key : order) {
    const Field* ours = find(mineFields, key);
    const Field* others = find(theirFields, key);
    auto holds = [&key](const Field* value) {
      return [&key, value](const ItemHistoryEntry& v) {
        const Field* field = find(keyed(v.fields), key);
        return field == nullptr || value == nullptr ? field == value : *field == *value;
      };
    };
    const Field* chosen = pick(
        find(baseFields, key), hasBase, ours, others, [&] { return laterChange(holds(ours), holds(others)); },
        conflicts);
    if (chosen != nullptr) merged.fields.push_back(*chosen);
  }

  // Tags: each one's presence, in the later side's order, then the earlier side's.
  const std::vector<std::string> noTags;
  const std::vector<std::string>& baseTags = hasBase ? base->tags : noTags;
  auto has = [](const std::vector<std::string>& tags, const std::string& tag) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
  };
  std::vector<std::string> tagOrder = later.tags;
  for (const std::string& tag : earlier.tags)
    if (!has(tagOrder, tag)) tagOrder.push_back(tag);
  merged.tags.clear();
  static const bool present = true;
  for (const std::string& tag : tagOrder) {
    std::size_t ignored = 0;  // a tag added or removed on one side is no conflict
    const bool* kept =
        pick(has(baseTags, tag) ? &present : nullptr, hasBase, has(mine.tags, tag) ? &present : nullptr,
             has(theirs.tags, tag) ? &present : nullptr, [&] { return mineLater; }, ignored);
    if (kept != nullptr || !hasBase) merged.tags.push_back(tag);
  }

  // Attachments: the history keeps none, so the start's list is unknown. A side still at the start
  // (its version is the base) changed nothing, so the other side's list holds. When both sides changed,
  // a file only one side lists may have been added there or removed on the other side; it is kept, since
  // a file wrongly kept can be removed again while one wrongly dropped is lost.
  if (hasBase && mine.updated.millis() == base->updated.millis()) {
    merged.attachments = theirs.attachments;
  } else if (hasBase && theirs.updated.millis() == base->updated.millis()) {
    merged.attachments = mine.attachments;
  } else {
    merged.attachments = later.attachments;
    for (const AttachmentInfo& file : earlier.attachments) {
      const bool listed = std::any_of(merged.attachments.begin(), merged.attachments.end(),
                                      [&](const AttachmentInfo& a) { return a.id == file.id; });
      if (!listed) merged.attachments.push_back(file);
    }
  }

  // History: both sides' earlier versions, newest first, led by what the later edit replaced.
  std::vector<ItemHistoryEntry> history;
  if (conflicts > 0) {
    // Each side's version that the merge did not keep as it was, so that what lost can be restored.
    for (const VaultItem* side : {&earlier, &later}) {
      if (side->name != merged.name || side->fields != merged.fields || side->tags != merged.tags)
        history.emplace_back(*side);
    }
  }
  const std::size_t lost = history.size();
  for (const auto* source : {&later.history, &earlier.history}) {
    for (const ItemHistoryEntry& entry : *source) {
      const bool known = std::any_of(history.begin(), history.end(), [&](const ItemHistoryEntry& e) {
        return e.updated.millis() == entry.updated.millis() && e.name == entry.name &&
               e.fields == entry.fields;
      });
      if (!known) history.push_back(entry);
    }
  }
  std::stable_sort(history.begin() + static_cast<std::ptrdiff_t>(lost), history.end(),
                   [](const ItemHistoryEntry& a, const ItemHistoryEntry& b) {
                     return a.created.millis() > b.created.millis();
                   });
  if (history.size() > ITEM_HISTORY_ENTRIES_LIMIT) history.resize(ITEM_HISTORY_ENTRIES_LIMIT);
  merged.history = std::move(history);
  return conflicts;
}

}  // namespace qv::detail
