/*
 * Holds vault items by id with a change time for each id edited or removed here, and merges
 * another copy of the collection into this one. The change times let a merge tell an item deleted
 * here from one added there, and they stay until they are cleared. Changes to the items renew a
 * stamp, and a journal ties earlier stamps to the ids stored since, so that data derived from the
 * items can catch up without a full pass.
 */
#include "quorvane/model/collection.hpp"

#include "item_merge.hpp"

#include <atomic>
#include <type_traits>
#include <unordered_set>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {

std::uint64_t VaultItemCollection::Stamp::next() noexcept {
  // One counter serves all collections and threads, so stamps drawn in different collections
  // differ too. The first value given is 1.
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

VaultItemCollection::VaultItemCollection(std::vector<VaultItem> items) {
  // (a fresh collection has a fresh stamp)
  for (auto& item : items) {
    // The id is copied first because the item, with its own id, is moved in the same call. No
    // change times are recorded, so a merge treats these items as unchanged.
    std::string id = item.id;
    items_.set(std::move(id), std::move(item));
  }
}

void VaultItemCollection::update(std::span<const VaultItem> items, Timestamp now) {
  for (const auto& item : items) update(VaultItem(item), now);
}

void VaultItemCollection::Journal::record(std::uint64_t before, std::string id) {
  // The older half goes when it is full: what was derived that long ago is brought up to date whole.
  if (entries.size() == kKept) entries.erase(entries.begin(), entries.begin() + kKept / 2);
  entries.push_back(Entry{before, std::move(id)});
}

// With entries (5, a) and (6, b) and the current stamp 7, stamp 6 gives b, stamp 5 gives a and b,
// and 7 gives an empty list. An unknown stamp gives nullopt, and the caller has to go through
// everything. An id stored twice appears twice. The views point into the journal and last only
// until it changes.
std::optional<std::vector<std::string_view>> VaultItemCollection::storedSince(std::uint64_t stamp) const {
  std::vector<std::string_view> ids;
  if (stamp == stamp_.value) return ids;
  const auto& entries = journal_.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].before != stamp) continue;
    ids.reserve(entries.size() - i);
    for (std::size_t j = i; j < entries.size(); ++j) ids.push_back(entries[j].id);
    return ids;
  }
  return std::nullopt;
}

void VaultItemCollection::update(VaultItem item, Timestamp now) {
  // The journal needs the stamp from before this change, so it is read ahead of the renewal.
  const std::uint64_t before = stamp_.value;
  stamp_.renew();
  item.updated = now;
  std::string id = item.id;
  changes_.set(id, now);
  journal_.record(before, id);
  items_.set(std::move(id), std::move(item));
}

// Differs from update() in leaving item.updated as the caller set it; `now` goes only into the
// change times.
void VaultItemCollection::store(VaultItem item, Timestamp now) {
  const std::uint64_t before = stamp_.value;
  stamp_.renew();
  std::string id = item.id;
  changes_.set(id, now);
  journal_.record(before, id);
  items_.set(std::move(id), std::move(item));
}

void VaultItemCollection::remove(std::span<const VaultItem> items, Timestamp now) {
  for (const auto& item : items) removeId(item.id, now);
}

void VaultItemCollection::remove(const VaultItem& item, Timestamp now) {
  removeId(item.id, now);
}

void VaultItemCollection::removeId(std::string_view id, Timestamp now) {
  std::string key(id);  // `id` may belong to the item being erased
  renewUnjournaled();
  items_.erase(key);
  // The change time without an item is the mark of a deletion. merge() relies on it to keep the
  // item from coming back from the other side.
  changes_.set(std::move(key), now);
}

template <class Other>
std::size_t VaultItemCollection::mergeImpl(Other&& other) {
  renewUnjournaled();
  // An item missing on the other side was deleted there, unless it has a change time here, in
  // which case it is new or edited and stays.
  items_.eraseIf([&](const OrderedMap<VaultItem>::Entry& e) {
    return !changes_.contains(e.key) && other.get(e.key) == nullptr;
  });
  std::size_t conflicts = 0;
  for (const auto& entry : other.items_) {
    if (const Timestamp* changed = changes_.find(entry.key)) {
      // Changed here as well: both versions are merged. Against a deletion here, an edit made there
      // after it wins; an edit here always wins against a deletion there (the item is kept above).
      const VaultItem* mine = items_.find(entry.key);
      if (mine == nullptr) {
        // Deleted here at 1000 and edited there at 1500, the item returns; edited there at 1000 or
        // earlier, it stays deleted, as it does when either time is not valid.
        if (entry.value.updated.valid() && changed->valid() &&
            entry.value.updated.millis() > changed->millis())
          items_.set(entry.key, entry.value);
        continue;
      }
      VaultItem merged;
      conflicts += detail::mergeItem(*mine, entry.value, merged);
      items_.set(entry.key, std::move(merged));
      continue;
    }
    // Not changed here, so the other version simply replaces this one. The entries are const while
    // iterating; the cast allows the move because the rvalue overload passes a collection it may
    // change and empties its items afterwards.
    if constexpr (std::is_rvalue_reference_v<Other&&>)
      items_.set(entry.key, std::move(const_cast<VaultItem&>(entry.value)));
    else
      items_.set(entry.key, entry.value);
  }
  return conflicts;
}

std::size_t VaultItemCollection::merge(const VaultItemCollection& other) {
  if (&other == this) return 0;
  return mergeImpl(other);
}

std::size_t VaultItemCollection::merge(VaultItemCollection&& other) {
  // Without this check a collection merged into itself would have its items cleared below.
  if (&other == this) return 0;
  const std::size_t conflicts = mergeImpl(std::move(other));
  other.items_.clear();
  other.renewUnjournaled();
  return conflicts;
}

void VaultItemCollection::clearChanges(std::optional<Timestamp> before) {
  if (!before) {
    changes_.clear();
    return;
  }
  // Only valid times compare; an unreadable change time stays until all records are cleared.
  changes_.eraseIf([&](const OrderedMap<Timestamp>::Entry& e) {
    // The bound is inclusive: a change at exactly `before` is cleared as well.
    return e.value.valid() && before->valid() && e.value.millis() <= before->millis();
  });
}

namespace {

void wipeText(std::string& text) noexcept {
  secureWipe(text.data(), text.size());
}

void wipeFields(std::vector<Field>& fields) noexcept {
  for (Field& field : fields) {
    wipeText(field.name);
    wipeText(field.value);
  }
}

void wipeTexts(std::vector<std::string>& texts) noexcept {
  for (std::string& text : texts) wipeText(text);
}

}  // namespace

void VaultItemCollection::wipe() noexcept {
  // Releasing a string does not clear its memory, so the text is overwritten in place before the
  // assignment drops the items. History entries hold earlier names, values and tags and get the
  // same pass.
  items_.forEachValue([](VaultItem& item) {
    wipeText(item.name);
    wipeFields(item.fields);
    wipeTexts(item.tags);
    for (ItemHistoryEntry& entry : item.history) {
      wipeText(entry.name);
      wipeFields(entry.fields);
      wipeTexts(entry.tags);
    }
  });
  *this = VaultItemCollection();
}

namespace {

// The SHA-256 digest of an item's JSON text: what tells whether two versions of an item are the same,
// a tenth of the text's size for a login.
Bytes itemDigest(const VaultItem& item) {
  std::string json = item.toJSON();
  Bytes digest = getCryptoProvider().hash(asBytes(json), HashParams("SHA-256"));
  wipeText(json);
  return digest;
}

}  // namespace

SentChanges::SentChanges(const VaultItemCollection& items) {
  for (const auto& e : items.changes()) {
    Entry entry{e.value, std::nullopt};
    // A change without an item is a removal and keeps an empty digest.
    if (const VaultItem* item = items.get(e.key)) entry.digest = itemDigest(*item);
    entries_.set(e.key, std::move(entry));
  }
}

void VaultItemCollection::clearChangesSentIn(const SentChanges& sent) {
  changes_.eraseIf([&](const OrderedMap<Timestamp>::Entry& e) {
    const SentChanges::Entry* then = sent.entries_.find(e.key);
    // A change time that differs from the one sent means a later change, which still has to be
    // sent, so the record stays.
    if (then == nullptr || !then->time.valid() || !e.value.valid() || then->time.millis() != e.value.millis())
      return false;
    const VaultItem* now = get(e.key);
    // When one side has no item, the record is cleared only if it was sent as a removal and the
    // item is still gone.
    if (now == nullptr || !then->digest) return now == nullptr && !then->digest;
    // Two edits in the same millisecond have equal times; the digest tells them apart, so the
    // second one is not taken as sent.
    return itemDigest(*now) == *then->digest;
  });
}

std::optional<Timestamp> VaultItemCollection::changeTime(std::string_view id) const {
  const Timestamp* t = changes_.find(id);
  return t ? std::optional<Timestamp>(*t) : std::nullopt;
}

std::vector<std::string> VaultItemCollection::tags() const {
  std::vector<std::string> out;
  // The views point to the tags inside the items, which stay put, and not into `out`, whose
  // strings move when it grows. Tags come out in order of first appearance.
  std::unordered_set<std::string_view> seen;
  for (const auto& entry : items_) {
    for (const auto& tag : entry.value.tags)
      if (seen.insert(tag).second) out.push_back(tag);
  }
  return out;
}

Json VaultItemCollection::_toRaw(std::string_view version) const {
  Json::Array items;
  items.reserve(items_.size());
  for (const auto& entry : items_) items.push_back(entry.value.toRaw(version));
  Json::Array changes;
  changes.reserve(changes_.size());
  for (const auto& entry : changes_) {
    Json::Array pair;
    pair.reserve(2);
    pair.emplace_back(entry.key);
    auto time = Codec<Timestamp>::encode(entry.value, version);
    // A time that encodes to nothing is written as null, and readChanges() turns that back into a
    // default time, so the id still counts as changed.
    pair.push_back(time ? std::move(*time) : Json());
    changes.emplace_back(std::move(pair));
  }
  JsonObject raw;
  raw.reserve(4);
  raw.append("items", Json(std::move(items)));
  raw.append("changes", Json(std::move(changes)));
  return Json(std::move(raw));
}

void VaultItemCollection::_fromRaw(Json&& raw) {
  // Old contents go first, so a missing or null list leaves that part empty. When an element is
  // refused, the items read before it remain.
  renewUnjournaled();
  items_.clear();
  changes_.clear();
  if (Json* items = raw.find("items"); items != nullptr && !items->isNull()) {
    if (!items->isArray()) badRawValue("list of items");
    for (auto& element : items->asArray()) {
      if (!element.isObject()) badRawValue("item object");
      VaultItem item;
      item.fromRaw(std::move(element));
      std::string id = item.id;
      items_.set(std::move(id), std::move(item));
    }
  }
  if (Json* changes = raw.find("changes")) readChanges(std::move(*changes));
}

void VaultItemCollection::readChanges(Json&& changes) {
  if (changes.isNull()) return;
  if (!changes.isArray()) badRawValue("list of changes");
  for (auto& element : changes.asArray()) {
    // The size is tested before the first element is touched, so an empty pair is refused without
    // being read.
    if (!element.isArray() || element.asArray().size() != 2 || !element.asArray()[0].isString())
      badRawValue("[id, time] pair");
    auto& pair = element.asArray();
    Timestamp time;
    if (!pair[1].isNull()) Codec<Timestamp>::decode(std::move(pair[1]), time);
    changes_.set(std::move(pair[0].asString()), time);
  }
}

FieldTable VaultItemCollection::makeFields() {
  // Empty because _toRaw() and _fromRaw() handle both lists themselves.
  return FieldTable{};
}

}  // namespace qv
