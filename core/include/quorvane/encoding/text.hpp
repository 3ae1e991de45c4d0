#pragma once
// Text helpers: Unicode-aware trimming, case conversion, truncation and capitalisation, regular
// expression escaping, and member paths into JSON values.
//
// Texts are UTF-8. Characters are Unicode code points; a byte that does not start a well-formed
// UTF-8 sequence counts as one character of its own and is kept as it is.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/json.hpp"

namespace qv {

/// Length of the well-formed UTF-8 sequence that starts at `p` (1 to 4), or 0 when none does there: no
/// overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off by `end`. The one check of
/// UTF-8 every reader and writer of text here uses.
[[nodiscard]] inline std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) noexcept {
  const unsigned char c = p[0];
  const auto avail = static_cast<std::size_t>(end - p);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0;  // overlong, above U+10FFFF
    return 4;
  }
  return 0;
}

/// The length of a text in UTF-16 code units, as JavaScript counts it (name, e-mail and password limits):
/// characters from U+10000 count two, a byte that starts no well-formed sequence one.
[[nodiscard]] std::size_t utf16Length(std::string_view text) noexcept;

/// The text's characters in order, each a view of its UTF-8 bytes.
[[nodiscard]] std::vector<std::string_view> splitCodePoints(std::string_view text);
/// The text without leading and trailing white space and line terminators (the set that
/// JavaScript's String.prototype.trim removes: tab, VT, FF, space, NBSP, BOM, the Zs spaces, LF, CR,
/// U+2028 and U+2029).
[[nodiscard]] std::string_view trim(std::string_view text) noexcept;
/// The text in lower case: ASCII always; other letters by Unicode's one-to-one case mappings, plus
/// U+0130 (capital I with dot) to "i" followed by U+0307 as Unicode's special casing asks.
[[nodiscard]] std::string toLowerCase(std::string_view text);
/// The text in upper case: ASCII always; other letters by Unicode's one-to-one case mappings.
[[nodiscard]] std::string toUpperCase(std::string_view text);
/// The text cut to `length` characters followed by "…" (U+2026) when it has more than `length`
/// characters; otherwise the text as it is.
[[nodiscard]] std::string truncate(std::string_view text, std::size_t length);
/// The text with a backslash before each of . * + ? ^ $ { } ( ) | [ ] \ so that it matches itself
/// literally in a regular expression.
[[nodiscard]] std::string escapeRegex(std::string_view text);
/// Words (split at single spaces, empty ones dropped) joined by single spaces, each with its first
/// character in upper case; a word whose lower-case form is "url" becomes "URL".
[[nodiscard]] std::string capitalize(std::string_view text);
/// Follows a dot-separated path of member names (and, in lists, decimal indices) from `value`; the
/// value found, or null as soon as a step is missing. The empty path names the member "".
[[nodiscard]] const Json* getPath(const Json& value, std::string_view path) noexcept;
/// As above, for changing the value found.
[[nodiscard]] Json* getPath(Json& value, std::string_view path) noexcept;

}  // namespace qv
