#pragma once
// A set of texts that remembers insertion order (tags, favourites, ...).

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// Set of texts in insertion order; look-up is linear, which suits the small sets records hold.
class OrderedSet {
 public:
  OrderedSet() = default;
  OrderedSet(std::initializer_list<std::string> items) {
    for (const auto& i : items) insert(i);
  }
  /// Adds a member at the end; false when it was already there.
  bool insert(std::string value) {
    if (contains(value)) return false;
    items_.push_back(std::move(value));
    return true;
  }
  /// Removes a member; false when it was not there.
  bool erase(std::string_view value) {
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  [[nodiscard]] bool contains(std::string_view value) const {
    return std::find(items_.begin(), items_.end(), value) != items_.end();
  }
  [[nodiscard]] std::size_t size() const noexcept { return items_.size(); }
  [[nodiscard]] bool empty() const noexcept { return items_.empty(); }
  void clear() noexcept { items_.clear(); }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }
  /// The members in insertion order.
  [[nodiscard]] const std::vector<std::string>& items() const noexcept { return items_; }
  friend bool operator==(const OrderedSet&, const OrderedSet&) = default;

 private:
  std::vector<std::string> items_;
};

}  // namespace qv
