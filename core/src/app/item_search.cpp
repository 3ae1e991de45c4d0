#include "item_search.hpp"

#include <algorithm>
#include <cstring>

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

}  // namespace

std::string searchText(const VaultItem& item) {
  std::string text = item.name;
  for (const std::string& tag : item.tags) text += " " + tag;
  for (const Field& field : item.fields) text += " " + field.name + " " + field.value;
  std::string lowered = toLowerCase(text);
  wipeText(text);
  return lowered;
}

void ItemSearch::wipe(Texts& texts) noexcept { wipeText(texts.text); }

void ItemSearch::clear() noexcept {
  for (Texts& texts : kept_) wipe(texts);
  kept_.clear();
}

const ItemSearch::Texts& ItemSearch::textsOf(const Vault& vault) {
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const Texts& t) { return t.vaultId == vault.id; });
  if (it != kept_.end() && it->stamp == vault.items.contentStamp()) return *it;
  if (it == kept_.end()) {
    kept_.emplace_back();
    it = std::prev(kept_.end());
    it->vaultId = vault.id;
  }
  Texts& texts = *it;
  wipeText(texts.text);
  texts.ends.clear();
  texts.ends.reserve(vault.items.size());
  texts.ids.clear();
  texts.ids.reserve(vault.items.size());
  texts.stamp = vault.items.contentStamp();
  for (const VaultItem& item : vault.items) {
    appendSearchText(texts.text, item);
    texts.ends.push_back(texts.text.size());
    texts.ids.push_back(item.id);
    texts.text.push_back('\n');
  }
  return texts;
}

std::vector<std::size_t> ItemSearch::matches(const Texts& texts, const std::vector<std::string>& terms) {
  const std::size_t n = texts.ends.size();
  // How many of the terms so far each item holds.
  std::vector<std::uint32_t> held(n, 0);
  const std::string_view text = texts.text;
  for (std::uint32_t t = 0; t < terms.size(); ++t) {
    const std::string& term = terms[t];
    std::size_t pos = 0;
    const auto next = [&](std::size_t from) { return findTerm(text, term, from); };
    std::size_t k = 0;  // the item whose text holds `pos` (occurrences come in order)
    while (pos < text.size() && (pos = next(pos)) != std::string_view::npos) {
      if (k < n && texts.ends[k] < pos) {
        // A short hop is walked; a long one is searched.
        if (k + 8 < n && texts.ends[k + 8] < pos)
          k = static_cast<std::size_t>(std::lower_bound(texts.ends.begin() + static_cast<std::ptrdiff_t>(k), texts.ends.end(), pos) - texts.ends.begin());
        else
          while (k < n && texts.ends[k] < pos) ++k;
      }
      if (k >= n) break;
      if (pos + term.size() <= texts.ends[k]) {
        // Found inside item k: its other occurrences do not matter.
        if (held[k] == t) held[k] = t + 1;
        pos = texts.ends[k] + 1;
      } else {
        ++pos;  // runs across the end of item k
      }
    }
  }
  std::vector<std::size_t> hit;
  for (std::size_t k = 0; k < n; ++k)
    if (held[k] == terms.size()) hit.push_back(k);
  return hit;
}

}  // namespace qv::detail
