#pragma once
// What the item list reads, kept per vault while the vault's items stay the same: the items sorted by
// name (any case), and for the search the lower-cased searchable texts (name, tags, field names and
// values) in one buffer, so that a search is a scan of contiguous memory and a query never sorts. An
// edit of a vault rebuilds that vault's part on the next query. The buffers hold item data and are wiped
// when the index is cleared or rebuilt.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvane/model/vault.hpp"

namespace qv::detail {

/// An item's searchable text: name, tags, field names and values, joined with spaces, lower-cased.
[[nodiscard]] std::string searchText(const VaultItem& item);

class ItemIndex {
 public:
  /// Which items a query without search terms lists (none: every item).
  using Keep = std::function<bool(const VaultItem&, const Vault&)>;
  using Found = std::pair<const VaultItem*, const Vault*>;

  ItemIndex() = default;
  ItemIndex(const ItemIndex&) = delete;
  ItemIndex& operator=(const ItemIndex&) = delete;
  ~ItemIndex() { clear(); }

  /// The items of `vaults` that hold every term (lower-case, without spaces), or with no terms those
  /// that `keep` accepts, sorted by lower-cased name; equal names keep the order of `vaults` and then
  /// of the items within a vault.
  [[nodiscard]] std::vector<Found> find(std::span<const Vault* const> vaults,
                                        const std::vector<std::string>& terms, const Keep& keep);
  /// Wipes and drops everything kept.
  void clear() noexcept;

 private:
  struct Entry {
    std::string vaultId;
    std::uint64_t history = 0;
    std::uint64_t stamp = 0;
    // The items in the vault's order; an item is named by its position here.
    std::vector<const VaultItem*> items;
    // The lower-cased names one after another, where each ends, and the first eight bytes of each as
    // a big-endian number (zeros behind a shorter name), which decides most comparisons.
    std::string names;
    std::vector<std::uint32_t> nameEnds;
    std::vector<std::uint64_t> prefixes;
    // The items' positions sorted by name, then position.
    std::vector<std::uint32_t> order;
    // The searchable texts, built on the first search: one after another in item order, each followed
    // by a line break, and where each ends (its line break).
    bool hasTexts = false;
    std::string text;
    std::vector<std::size_t> ends;

    [[nodiscard]] std::string_view name(std::uint32_t k) const {
      const std::uint32_t start = k == 0 ? 0 : nameEnds[k - 1];
      return std::string_view(names).substr(start, nameEnds[k] - start);
    }
    // True when item a sorts before item b.
    [[nodiscard]] bool before(std::uint32_t a, std::uint32_t b) const {
      if (prefixes[a] != prefixes[b]) return prefixes[a] < prefixes[b];
      const int c = name(a).compare(name(b));
      return c != 0 ? c < 0 : a < b;
    }
  };

  Entry& entryOf(const Vault& vault);
  static void buildOrder(Entry& entry, const Vault& vault);
  static void buildTexts(Entry& entry);
  static void wipe(Entry& entry) noexcept;
  // Sets found[k] for each item k whose text holds every term.
  static void match(const Entry& entry, const std::vector<std::string>& terms, std::vector<std::uint8_t>& found);

  std::vector<std::unique_ptr<Entry>> kept_;
};

}  // namespace qv::detail
