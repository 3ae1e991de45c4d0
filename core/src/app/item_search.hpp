#pragma once
// The item search: every search term must occur in an item's searchable text (name, tags, field names
// and values, lower-cased). The lower-cased texts of each vault are kept in one buffer while the vault's
// items stay the same, so that a search is a scan of contiguous memory; the buffers hold item data and
// are wiped when the search is cleared or rebuilt.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/model/vault.hpp"

namespace qv::detail {

/// An item's searchable text: name, tags, field names and values, joined with spaces, lower-cased.
[[nodiscard]] std::string searchText(const VaultItem& item);

class ItemSearch {
 public:
  ItemSearch() = default;
  ItemSearch(const ItemSearch&) = delete;
  ItemSearch& operator=(const ItemSearch&) = delete;
  ~ItemSearch() { clear(); }

  /// Calls `found` with each item of the vaults that holds every term (lower-case, without spaces).
  template <class Found>
  void find(const std::vector<Vault>& vaults, const std::vector<std::string>& terms, Found&& found) {
    // Texts of vaults that are gone are not kept.
    std::erase_if(kept_, [&](Texts& t) {
      const bool gone = std::none_of(vaults.begin(), vaults.end(), [&](const Vault& v) { return v.id == t.vaultId; });
      if (gone) wipe(t);
      return gone;
    });
    for (const Vault& vault : vaults) {
      const Texts& texts = textsOf(vault);
      // Only the items found are looked up: walking every item would cost more than the scan.
      for (const std::size_t k : matches(texts, terms))
        if (const VaultItem* item = vault.items.get(texts.ids[k])) found(*item, vault);
    }
  }
  /// Wipes and drops every kept text.
  void clear() noexcept;

 private:
  struct Texts {
    std::string vaultId;
    std::uint64_t stamp = 0;
    // The items' texts one after another, each followed by a line break.
    std::string text;
    // Where each item's text ends (its line break).
    std::vector<std::size_t> ends;
    // Each item's id.
    std::vector<std::string> ids;
  };

  const Texts& textsOf(const Vault& vault);
  static void wipe(Texts& texts) noexcept;
  static std::vector<std::size_t> matches(const Texts& texts, const std::vector<std::string>& terms);

  std::vector<Texts> kept_;
};

}  // namespace qv::detail
