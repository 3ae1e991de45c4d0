#pragma once
// A map from text keys to values that keeps insertion order and finds keys in constant time.

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace qv {

/// Keys in the order of their first insertion; storing under a present key replaces the value in
/// place. Look-up, insertion and removal take constant time (a hash index over a linked list).
template <class V>
class OrderedMap {
 public:
  /// One key with its value.
  struct Entry {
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
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  /// The value under the key, or null.
  [[nodiscard]] const V* find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->value;
  }
  [[nodiscard]] V* find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->value;
  }
  [[nodiscard]] bool contains(std::string_view key) const { return index_.find(key) != index_.end(); }

  /// Stores the value: replaces it in place when the key is present, else appends it.
  V& set(std::string key, V value) {
    auto it = index_.find(std::string_view(key));
    if (it != index_.end()) {
      it->second->value = std::move(value);
      return it->second->value;
    }
    entries_.push_back(Entry{std::move(key), std::move(value)});
    auto last = std::prev(entries_.end());
    index_.emplace(std::string_view(last->key), last);
    return last->value;
  }

  /// Removes the key; false when it was not there.
  bool erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    auto node = it->second;
    index_.erase(it);
    entries_.erase(node);
    return true;
  }

  /// Removes every entry for which `pred(entry)` holds, keeping the order of the others.
  template <class Pred>
  void eraseIf(Pred pred) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (pred(std::as_const(*it))) {
        index_.erase(std::string_view(it->key));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  /// Makes room in the index for `n` keys, so that inserting that many does not rehash.
  void reserve(std::size_t n) { index_.reserve(n); }

  void clear() noexcept {
    index_.clear();
    entries_.clear();
  }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };

  void reindex() {
    index_.clear();
    index_.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it) index_.emplace(std::string_view(it->key), it);
  }

  std::list<Entry> entries_;
  // Keys are views of the entries' own keys, which list nodes keep in place.
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator, Hash, std::equal_to<>> index_;
};

}  // namespace qv
