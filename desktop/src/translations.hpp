#pragma once
// The native side's texts in the page's language: the same tables the page loads, read from the embedded
// files.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qv::desktop {

/// A translation table: source text → translation (empty translations left out).
using TranslationTable = std::map<std::string, std::string, std::less<>>;

/// Reads a table's text: a JSON list of [source, translation] pairs. ENCODING_ERROR when malformed.
[[nodiscard]] TranslationTable parseTranslationTable(std::string_view text);

/// The table for a locale: the lower-cased key, then the key without its last "-" part, and so on; nothing
/// when no table matches. `read` gives a table's text by key, or nothing.
[[nodiscard]] std::optional<TranslationTable> loadTranslationTable(
    std::string_view locale, const std::function<std::optional<std::string>(std::string_view key)>& read);

}  // namespace qv::desktop
