/*
 * Reads translation tables from JSON and picks the one for a locale. loadTranslationTable fetches
 * texts through the caller's `read` and hands the first hit to parseTranslationTable.
 */
#include "translations.hpp"

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv::desktop {

TranslationTable parseTranslationTable(std::string_view text) {
  const Json pairs = unmarshal(text);
  if (pairs.type() != Json::Type::Array) throw Err(ErrorCode::ENCODING_ERROR, "A translation table is a list of pairs.");
  TranslationTable table;
  for (const Json& pair : pairs.asArray()) {
    if (pair.type() != Json::Type::Array || pair.asArray().size() != 2 || !pair.asArray()[0].isString() ||
        !pair.asArray()[1].isString())
      throw Err(ErrorCode::ENCODING_ERROR, "A translation table is a list of pairs of texts.");
    // emplace keeps the first translation when a source text occurs twice.
    if (!pair.asArray()[1].asString().empty()) table.emplace(pair.asArray()[0].asString(), pair.asArray()[1].asString());
  }
  return table;
}

std::optional<TranslationTable> loadTranslationTable(
    std::string_view locale, const std::function<std::optional<std::string>(std::string_view key)>& read) {
  std::string key = toLowerCase(locale);
  for (;;) {
    // A malformed table throws here; the search does not go on to a more general key.
    if (const std::optional<std::string> text = read(key)) return parseTranslationTable(*text);
    const std::size_t dash = key.rfind('-');
    if (dash == std::string::npos) return std::nullopt;
    // "zh-Hant-TW" is tried as "zh-hant-tw", "zh-hant" and "zh". The key gets shorter each round,
    // so the loop ends.
    key.erase(dash);
  }
}

}  // namespace qv::desktop
