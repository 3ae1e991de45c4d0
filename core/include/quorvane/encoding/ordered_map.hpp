#pragma once
// A map from text keys to values that keeps insertion order and finds keys in constant time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

/// Keys in the order of their first insertion; storing under a present key replaces the value in
/// place. Look-up, insertion and removal take constant time (a hash index over a linked list).
///
/// The index is one flat array probed linearly, each slot holding a key's hash beside its node: a
/// look-up touches one or two neighbouring slots and reads a key only when the full hash matches,
/// and the index costs no allocation per key.
template <class V>
class OrderedMap {
 public:
  /// One key with its value.
  struct Entry {
    // A constructor rather than parenthesised aggregate initialisation, which clang 14 lacks.
    template <class Value>
    Entry(std::string k, Value&& v) : key(std::move(k)), value(std::forward<Value>(v)) {}
    std::string key;
    V value;
  };
  using const_iterator = typename std::list<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(const OrderedMap& other) : entries_(other.entries_) { reindex(); }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      entries_ = other.entries_;
      reindex();
    }
    return *this;
  }
  // Moving a list keeps its nodes, so the index stays valid.
  OrderedMap(OrderedMap&& other) noexcept
      : entries_(std::move(other.entries_)), slots_(std::move(other.slots_)) {
    other.clear();
  }
  OrderedMap& operator=(OrderedMap&& other) noexcept {
    if (this != &other) {
      entries_ = std::move(other.entries_);
      slots_ = std::move(other.slots_);
      other.clear();
    }
    return *this;
  }

  /// The value under the key, or null.
  [[nodiscard]] const V* find(std::string_view key) const {
    const Slot* slot = findSlot(key, hashOf(key));
    return slot ? &slot->node->value : nullptr;
  }
  [[nodiscard]] V* find(std::string_view key) {
    Slot* slot = findSlot(key, hashOf(key));
    return slot ? &slot->node->value : nullptr;
  }
  [[nodiscard]] bool contains(std::string_view key) const { return findSlot(key, hashOf(key)) != nullptr; }

  /// Stores the value: replaces it in place when the key is present, else appends it.
  V& set(std::string key, const V& value) { return store(std::move(key), value); }
  V& set(std::string key, V&& value) { return store(std::move(key), std::move(value)); }

  /// Removes the key; false when it was not there.
  bool erase(std::string_view key) {
    Slot* slot = findSlot(key, hashOf(key));
    if (slot == nullptr) return false;
    Node node = slot->node;
    removeSlot(static_cast<std::size_t>(slot - slots_.data()));
    entries_.erase(node);
    return true;
  }

  /// Removes every entry for which `pred(entry)` holds, keeping the order of the others.
  template <class Pred>
  void eraseIf(Pred pred) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (pred(std::as_const(*it))) {
        Slot* slot = findSlot(it->key, hashOf(it->key));
        removeSlot(static_cast<std::size_t>(slot - slots_.data()));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  /// Calls `fn(value)` on every value in order, which it may change in place (but not its key).
  template <class Fn>
  void forEachValue(Fn fn) {
    for (Entry& entry : entries_) fn(entry.value);
  }

  /// Makes room in the index for `n` keys, so that inserting that many does not rehash.
  void reserve(std::size_t n) { growFor(n); }

  void clear() noexcept {
    entries_.clear();
    slots_.clear();
  }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

 private:
  using Node = typename std::list<Entry>::iterator;

  // A used slot's tag is its key's hash with the lowest bit set; an empty slot's tag is 0.
  struct Slot {
    std::size_t tag = 0;
    Node node{};
  };

  // The value is moved or copied once, straight into its place.
  template <class Value>
  V& store(std::string&& key, Value&& value) {
    const std::size_t hash = hashOf(key);
    if (Slot* slot = findSlot(key, hash)) {
      slot->node->value = std::forward<Value>(value);
      return slot->node->value;
    }
    growFor(entries_.size() + 1);
    entries_.emplace_back(std::move(key), std::forward<Value>(value));
    Node last = std::prev(entries_.end());
    place(hash, last);
    return last->value;
  }

  static std::size_t hashOf(std::string_view key) noexcept { return std::hash<std::string_view>{}(key) | 1; }

  [[nodiscard]] std::size_t mask() const noexcept { return slots_.size() - 1; }

  // The slot holding the key, or null (`hash` is hashOf(key)).
  const Slot* findSlot(std::string_view key, std::size_t hash) const noexcept {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = (hash >> 1) & mask();; i = (i + 1) & mask()) {
      const Slot& slot = slots_[i];
      if (slot.tag == 0) return nullptr;
      if (slot.tag == hash && slot.node->key == key) return &slot;
    }
  }
  Slot* findSlot(std::string_view key, std::size_t hash) noexcept {
    return const_cast<Slot*>(std::as_const(*this).findSlot(key, hash));
  }

  // Puts a key known to be absent into the first free slot of its run (room is made beforehand).
  void place(std::size_t hash, Node node) noexcept {
    std::size_t i = (hash >> 1) & mask();
    while (slots_[i].tag != 0) i = (i + 1) & mask();
    slots_[i] = Slot{hash, node};
  }

  // Empties slot i and moves later members of its run back, so that no run has a gap before its keys.
  void removeSlot(std::size_t i) noexcept {
    for (std::size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
      Slot& next = slots_[j];
      if (next.tag == 0) break;
      const std::size_t home = (next.tag >> 1) & mask();
      // `next` may fill the gap at i unless its home lies cyclically in (i, j].
      const bool homeBetween = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (!homeBetween) {
        slots_[i] = next;
        i = j;
      }
    }
    slots_[i] = Slot{};
  }

  // Keeps the index at most half full for `n` keys.
  void growFor(std::size_t n) {
    std::size_t want = 16;
    while (want < 2 * n) want *= 2;
    if (want <= slots_.size()) return;
    slots_.assign(want, Slot{});
    for (auto it = entries_.begin(); it != entries_.end(); ++it) place(hashOf(it->key), it);
  }

  void reindex() {
    slots_.clear();
    growFor(entries_.size());
  }

  std::list<Entry> entries_;
  std::vector<Slot> slots_;  // size 0 or a power of two
};

}  // namespace qv
