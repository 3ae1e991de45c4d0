#include "item_index.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::detail {
namespace {

// Writes a text lower-cased to `o` (up to 7 bytes past its end may be written) as long as it is ASCII;
// the bytes from 0x80 it holds are or-ed into `high`. Eight bytes at a time: a byte from 'A' to 'Z'
// gets 0x20 added.
char* writeAsciiLower(char* o, std::string_view text, std::uint64_t& high) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::size_t n = text.size();
  const char* p = text.data();
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, p + i, n - i >= 8 ? 8 : n - i);
    const std::uint64_t low7 = w & ~kHigh;
    const std::uint64_t atLeastA = low7 + kOnes * (0x80 - 'A');
    const std::uint64_t aboveZ = low7 + kOnes * (0x80 - 'Z' - 1);
    const std::uint64_t upper = atLeastA & ~aboveZ & ~w & kHigh;
    high |= w & kHigh;
    w |= upper >> 2;
    std::memcpy(o + i, &w, 8);
  }
  return o + n;
}

// The first occurrence of a term in a text from a position. Sixteen positions at a time: where the
// term's first and last bytes both match, the rest is compared (so a common first byte costs little).
std::size_t findTerm(std::string_view text, std::string_view term, std::size_t from) {
#ifdef __SSE2__
  const std::size_t m = term.size();
  if (m >= 2 && text.size() >= from + m) {
    const __m128i first = _mm_set1_epi8(term.front());
    const __m128i last = _mm_set1_epi8(term.back());
    const char* base = text.data();
    const std::size_t stop = text.size() - m + 1;  // candidate starts are below this
    std::size_t i = from;
    for (; i + 16 <= stop; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + m - 1));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      while (mask != 0) {
        const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(base + i + bit + 1, term.data() + 1, m - 2) == 0) return i + bit;
        mask &= mask - 1;
      }
    }
    return text.find(term, i);
  }
#endif
  return text.find(term, from);
}

void wipeText(std::string& text) noexcept {
  secureWipe(text.data(), text.size());
  text.clear();
}

// Appends an item's searchable text: ASCII texts lower-cased directly, any other through the full
// Unicode lower-casing.
void appendSearchText(std::string& out, const VaultItem& item) {
  std::size_t total = item.name.size();
  for (const std::string& tag : item.tags) total += 1 + tag.size();
  for (const Field& field : item.fields) total += 2 + field.name.size() + field.value.size();
  const std::size_t start = out.size();
  out.resize(start + total + 8);
  char* o = out.data() + start;
  std::uint64_t high = 0;
  o = writeAsciiLower(o, item.name, high);
  for (const std::string& tag : item.tags) {
    *o++ = ' ';
    o = writeAsciiLower(o, tag, high);
  }
  for (const Field& field : item.fields) {
    *o++ = ' ';
    o = writeAsciiLower(o, field.name, high);
    *o++ = ' ';
    o = writeAsciiLower(o, field.value, high);
  }
  out.resize(start + total);
  if (high != 0) {
    std::string full = searchText(item);
    out.replace(start, total, full);
    wipeText(full);
  }
}

// Eight bytes of a text as a big-endian number (zeros behind a shorter text): numbers compare as the
// texts' first eight bytes do.
std::uint64_t prefixOf(std::string_view text) {
  std::uint64_t v = 0;
  const std::size_t n = std::min<std::size_t>(8, text.size());
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < n ? static_cast<unsigned char>(text[i]) : 0U);
  return v;
}

}  // namespace

std::string searchText(const VaultItem& item) {
  std::string text = item.name;
  for (const std::string& tag : item.tags) text += " " + tag;
  for (const Field& field : item.fields) text += " " + field.name + " " + field.value;
  std::string lowered = toLowerCase(text);
  wipeText(text);
  return lowered;
}

void ItemIndex::wipe(Entry& entry) noexcept {
  wipeText(entry.names);
  wipeText(entry.text);
  entry.nameEnds.clear();
  entry.prefixes.clear();
  entry.order.clear();
  entry.items.clear();
  entry.ends.clear();
  entry.hasTexts = false;
}

void ItemIndex::clear() noexcept {
  for (auto& entry : kept_) wipe(*entry);
  kept_.clear();
}

ItemIndex::Entry& ItemIndex::entryOf(const Vault& vault) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& e) { return e->vaultId == vault.id; });
  if (it != kept_.end() && (*it)->stamp == vault.items.contentStamp() && (*it)->history == vault.items.historyId())
    return **it;
  if (it == kept_.end()) {
    kept_.push_back(std::make_unique<Entry>());
    it = std::prev(kept_.end());
    (*it)->vaultId = vault.id;
  }
  Entry& entry = **it;
  wipe(entry);
  buildOrder(entry, vault);
  return entry;
}

void ItemIndex::buildOrder(Entry& entry, const Vault& vault) {
  entry.stamp = vault.items.contentStamp();
  entry.history = vault.items.historyId();
  const std::size_t n = vault.items.size();
  if (n >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many items");
  entry.items.reserve(n);
  entry.nameEnds.reserve(n);
  entry.prefixes.reserve(n);
  std::size_t total = 0;
  for (const VaultItem& item : vault.items) {
    entry.items.push_back(&item);
    total += item.name.size();
  }
  // Lower-casing makes a text at most half as long again, so the buffer never moves (and leaves no
  // unwiped copy behind).
  entry.names.reserve(total + total / 2 + 16);
  std::size_t end = 0;
  for (const VaultItem* item : entry.items) {
    if (entry.names.size() < end + item->name.size() + 8) entry.names.resize(end + item->name.size() + 8);
    std::uint64_t high = 0;
    writeAsciiLower(entry.names.data() + end, item->name, high);
    if (high == 0) {
      end += item->name.size();
    } else {
      // Not ASCII: the full lower-casing, whose text may be longer than the name.
      std::string lowered = toLowerCase(item->name);
      entry.names.resize(end);
      entry.names += lowered;
      wipeText(lowered);
      end = entry.names.size();
    }
    if (end > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("item names too long");
    entry.nameEnds.push_back(static_cast<std::uint32_t>(end));
  }
  entry.names.resize(end);
  for (std::uint32_t k = 0; k < n; ++k) entry.prefixes.push_back(prefixOf(entry.name(k)));
  entry.order.resize(n);
  for (std::uint32_t k = 0; k < n; ++k) entry.order[k] = k;
  std::sort(entry.order.begin(), entry.order.end(), [&](std::uint32_t a, std::uint32_t b) { return entry.before(a, b); });
}

void ItemIndex::buildTexts(Entry& entry) {
  wipeText(entry.text);
  entry.ends.clear();
  entry.ends.reserve(entry.items.size());
  for (const VaultItem* item : entry.items) {
    appendSearchText(entry.text, *item);
    entry.ends.push_back(entry.text.size());
    entry.text.push_back('\n');
  }
  entry.hasTexts = true;
}

std::vector<ItemIndex::Found> ItemIndex::find(std::span<const Vault* const> vaults,
                                              const std::vector<std::string>& terms, const Keep& keep) {
  // Entries of vaults that are gone are not kept.
  std::erase_if(kept_, [&](const auto& e) {
    const bool gone = std::none_of(vaults.begin(), vaults.end(), [&](const Vault* v) { return v->id == e->vaultId; });
    if (gone) wipe(*e);
    return gone;
  });
  // Each vault's items listed, in name order.
  std::vector<const Entry*> entries;
  std::vector<std::vector<std::uint32_t>> lists(vaults.size());
  std::vector<std::uint8_t> found;
  for (std::size_t v = 0; v < vaults.size(); ++v) {
    Entry& entry = entryOf(*vaults[v]);
    entries.push_back(&entry);
    std::vector<std::uint32_t>& list = lists[v];
    if (!terms.empty()) {
      if (!entry.hasTexts) buildTexts(entry);
      found.assign(entry.items.size(), 0);
      match(entry, terms, found);
      for (const std::uint32_t k : entry.order)
        if (found[k] != 0) list.push_back(k);
    } else if (keep) {
      for (const std::uint32_t k : entry.order)
        if (keep(*entry.items[k], *vaults[v])) list.push_back(k);
    } else {
      list = entry.order;
    }
  }
  // Merged: the first name of the lists; on equal names, the earlier vault's.
  std::size_t total = 0;
  for (const auto& list : lists) total += list.size();
  std::vector<Found> out;
  out.reserve(total);
  std::vector<std::size_t> at(lists.size(), 0);
  std::vector<std::size_t> open;
  for (std::size_t v = 0; v < lists.size(); ++v)
    if (!lists[v].empty()) open.push_back(v);
  while (!open.empty()) {
    if (open.size() == 1) {
      const std::size_t v = open.front();
      for (std::size_t i = at[v]; i < lists[v].size(); ++i) out.emplace_back(entries[v]->items[lists[v][i]], vaults[v]);
      break;
    }
    std::size_t best = 0;
    for (std::size_t j = 1; j < open.size(); ++j) {
      const Entry& a = *entries[open[j]];
      const Entry& b = *entries[open[best]];
      const std::uint32_t ka = lists[open[j]][at[open[j]]];
      const std::uint32_t kb = lists[open[best]][at[open[best]]];
      if (a.prefixes[ka] != b.prefixes[kb] ? a.prefixes[ka] < b.prefixes[kb] : a.name(ka) < b.name(kb)) best = j;
    }
    const std::size_t v = open[best];
    out.emplace_back(entries[v]->items[lists[v][at[v]]], vaults[v]);
    if (++at[v] == lists[v].size()) open.erase(open.begin() + static_cast<std::ptrdiff_t>(best));
  }
  return out;
}

void ItemIndex::match(const Entry& entry, const std::vector<std::string>& terms, std::vector<std::uint8_t>& found) {
  const std::size_t n = entry.ends.size();
  // How many of the terms so far each item holds.
  std::vector<std::uint32_t> held(n, 0);
  const std::string_view text = entry.text;
  for (std::uint32_t t = 0; t < terms.size(); ++t) {
    const std::string& term = terms[t];
    std::size_t pos = 0;
    std::size_t k = 0;  // the item whose text holds `pos` (occurrences come in order)
    while (pos < text.size() && (pos = findTerm(text, term, pos)) != std::string_view::npos) {
      if (k < n && entry.ends[k] < pos) {
        // A short hop is walked; a long one is searched.
        if (k + 8 < n && entry.ends[k + 8] < pos)
          k = static_cast<std::size_t>(std::lower_bound(entry.ends.begin() + static_cast<std::ptrdiff_t>(k), entry.ends.end(), pos) - entry.ends.begin());
        else
          while (k < n && entry.ends[k] < pos) ++k;
      }
      if (k >= n) break;
      if (pos + term.size() <= entry.ends[k]) {
        // Found inside item k: its other occurrences do not matter.
        if (held[k] == t) held[k] = t + 1;
        pos = entry.ends[k] + 1;
      } else {
        ++pos;  // runs across the end of item k
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k)
    if (held[k] == terms.size()) found[k] = 1;
}

}  // namespace qv::detail
